#pragma once
// The maker's web server: the player page, the map pages, the blank page and
// the camera list. Unless the Endpoints setting names an external server,
// the program serves them itself from its resources, on 127.0.0.1 at a free
// port, from a thread of its own (so that the main thread may fetch from it).
// Pages get the configured base addresses filled in where they name
// %VIDEO_SITE%, %CDN%, %MAP_TILES%, %MAP_IMAGERY% and %GEOCODER%.
//
// The built-in server answers one request per connection, and only a GET or
// HEAD without a body whose Host is its own "127.0.0.1:<port>" (so a web page
// of another site that re-points its name at the loopback address gets
// nothing). It never keeps a request body: it answers from the request head
// alone, then reads and drops what else the client sends (at most
// MaxMakerDiscard bytes, past which the connection is dropped) until the
// client closes. A connection costs at most a few head sizes of memory
// besides its answer (the largest: the camera list, see below).
// Refusals: 400 (malformed), 405 (another method), 413 (a body is declared),
// 421 (another Host), 431 (a head over MaxMakerRequestHead bytes); 404 for
// what the site does not hold. A connection that sends no complete head
// within MakerRequestHeadTimeMs, or is not done within MakerAnswerTimeMs of
// its answer, is dropped. While MaxMakerConnections are open, a new
// connection takes the place of the one that has waited longest for the rest
// of its head since its client last sent a part of it (so idle clients, even
// ones that keep re-opening, cannot shut out a client whose head arrives,
// quickly or slowly); when every open connection has its head, the new one
// is closed at once.
//
// The camera list ("/ukraine-livecams") is the file OwnCameraListFile in the
// program's folder (AppDir as MakerServerUrl last saw it) when there is one,
// read on every request so that edits show at once, and served as it is
// (application/json); otherwise the built-in empty list. A file over
// MaxOwnCameraList bytes, or one that is not a plain readable file (a folder
// or a pipe of that name, no permission), is not served: the
// built-in list is, with one error entry ("MakerServerUnit.CameraList") per
// request. A link to a file outside the program's folder is not followed:
// the built-in list is served, with one error entry for that link. The
// connections that send the same list share one copy of it, and a body goes
// out MakerSendChunk bytes at a time as the client takes it.

#include <QString>

#include "sources/HttpClientUnit.h"

constexpr int MaxMakerRequestHead = 16 * 1024;
constexpr int MakerRequestHeadTimeMs = 10000;
constexpr int MakerAnswerTimeMs = 30000;
constexpr int MaxMakerConnections = 64;
constexpr int MaxMakerDiscard = 1024 * 1024;
constexpr qint64 MakerSendChunk = 64 * 1024;
// The user's own camera list, and the most of it that is served: no more
// than a text read of the program takes.
constexpr const char* OwnCameraListFile = "LiveCams.json";
constexpr qint64 MaxOwnCameraList = THTTPClient::MaxTextBodySize;

// The base address of the maker's pages, without a trailing "/". Starts the
// built-in server on first use, and hands it the current AppDir (the folder
// its camera list is looked for in). Main thread.
QString MakerServerUrl();

// The port of the built-in server, or 0 when it is not running.
int BuiltInServerPort();

// Stops the built-in server (also done when the application object goes).
void StopMakerServer();
