#pragma once
// The application-wide list of live cameras: reading the camera-list
// document into records, the marker JSON the map page draws from them, the
// start-up fetch, and the lookups on the list.
//
// The document's "cameras" array gives one record per usable camera, in
// document order. A camera of the camera service ("source" "rtspme") gets
// the embed URL <camera service>/embed/<code>/; one of the video site
// ("youtube") the video ID out of its embed code. A code or video ID that
// holds anything but letters, digits, "-" and "_" skips the camera, so the
// list can never make a player open an address of the list server's
// choosing. Members read as text must be strings or numbers and "center" an
// array; a camera holding another type is skipped. Skipped cameras are
// reported together in one log entry ("TRtspMeCamList.ParseJson"). A
// "center" with fewer than two elements ends the parse (logged); the cameras
// read before it stay. At most MaxLiveCams cameras are kept.

#include <QString>
#include <memory>
#include <vector>

#include "core/VideoTypesUnit.h"

using TLiveCamList = std::vector<std::unique_ptr<TLiveCamRec>>;

// The most cameras a list holds; the rest of a longer document is left out
// (logged once).
constexpr int MaxLiveCams = 100000;

// The cameras, once fetched; empty before that. Main thread only: workers
// take a copy of what they need (see RtspMeCamListUnit.h).
extern TLiveCamList LiveCamList;

// Resets Rec: StreamUrl and VideoType from the arguments, Title and
// ThumbnailUrl empty, the location zero, no thumbnail.
void InitLiveCamRec(PLiveCamRec Rec, const QString& StreamUrl, TVideoType VideoType);

// Appends the cameras of a camera-list document to List (no further than
// MaxLiveCams in all); CameraService is the base address of the camera
// service's embed pages. The document must be JSON as RFC 8259 has it, as a
// whole: a broken text anywhere gives no cameras. False, with nothing
// appended and one log entry, when the text is not JSON or has no "cameras"
// array (an empty text gives false silently); true otherwise, also when
// cameras were skipped or the parse ended early. Never throws.
bool ParseLiveCamJson(const QString& JsonText, TLiveCamList& List, const QString& CameraService);

// ParseLiveCamJson into LiveCamList with the configured camera service.
// Main thread.
void ParseJson(const QString& JsonText);

// The marker JSON of List for the map page: a compact array with one object
// per entry, {"index","longitude","latitude","bearing","title","videoType"}
// in this order, "{}" for an empty (null) entry; "" for an empty list.
// videoType: 0 video site, 1 camera service, 2 anything else.
QString GetMarkerJson(const TLiveCamList& List);
// The same for the Count entries from First on (as many as there are), each
// with its index in the whole List; "" when the range holds none.
QString GetMarkerJson(const TLiveCamList& List, size_t First, size_t Count);

// A number as the marker JSON writes it: up to 15 significant digits,
// trailing zeros dropped, "." as the decimal point whatever the locale;
// exponent form ("1E-5", "1.5E20") below 0.0001 and from 1E15 on. A value
// that is not finite is written 0, so the text stays JSON.
QString MarkerNumberText(double Value);

// Text as a JSON string literal: quotes, backslashes and control characters
// escaped, and U+2028/U+2029 too, so the literal is also a valid script
// string.
QString JsonStringLiteral(const QString& Text);

// The address of the camera list: the CameraList endpoint (empty: the
// maker's server) and "/ukraine-livecams"; empty when there is no server.
// Main thread (may start the built-in server).
QString LiveCamListUrl();

// Fetches the camera list and, when the answer is a camera list, makes
// LiveCamList anew from it; true then. False (LiveCamList kept) for no
// answer, an empty one or a document that is no camera list. Whatever
// refers to the old records must be refreshed by the caller (the control
// window's SetRtspMeResult). Blocks the main thread for the fetch: the program
// itself reads the list with ReadLiveCamList on a lookup thread.
bool SetUkraineLiveCamList();

// The fetch and parse of SetUkraineLiveCamList without touching LiveCamList,
// for any thread: the list at Url (LiveCamListUrl(), taken on the main
// thread) into List; false when it is no camera list.
bool ReadLiveCamList(const QString& Url, const QString& CameraService, TLiveCamList& List);

// The title of the first camera whose stream URL is Url exactly, or empty.
QString GetVideoLocation(const QString& Url);
