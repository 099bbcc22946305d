#pragma once
// The rules a player loads by: what a text typed into a player's box is (a
// camera page, a video of the site by ID or URL, another page), the quality
// asked of the player page for a view's height, the script that starts a
// video on it, the errors that mean a video does not play embedded, and the
// page a player opens for a plain page's text.
// Pure functions; nothing here fails.

#include <QString>
#include <QUrl>

// The length of a video ID: a text of this length is one.
constexpr int VideoIDLength = 11;

// What a text typed into a player's box is.
enum class TInputKind { ikEmpty, ikCamera, ikVideoID, ikDirect };
struct TInputClass {
  TInputKind Kind = TInputKind::ikEmpty;
  QString VideoID;  // for ikVideoID: the 11-character ID
};
// Classifies Text: a camera page contains CameraHost; VideoIDLength characters are a
// video ID; "//" + SiteAuthority + "/" with "=" before the last 11
// characters, or "//" + ShortAuthority + "/" with "/" there, is a video URL;
// anything else not empty is a plain page.
TInputClass ClassifyInput(const QString& Text, const QString& CameraHost, const QString& SiteAuthority,
                          const QString& ShortAuthority);

// The quality asked of the player page for a web view of this height.
QString QualityForHeight(int Height);

// The script text that starts a video on the player page.
QString LoadVideoScript(const QString& VideoID, int Volume, const QString& Quality);

// Error codes of the site's embedded player that mean "this video does not
// play embedded here" (101, 150, 152, 153); such a video goes on on the
// site's own page.
bool IsEmbeddingRefusal(int Code);

// The page a player opens for a plain page's text (ikDirect) when that is a
// web address, http or https with a host; else an empty URL, and the player
// opens nothing. Text, trimmed, is read as an address bar reads it
// (QUrl::fromUserInput: "example.com/x" is http://example.com/x,
// "localhost:8080/x" and "127.0.0.1:9/x" are a host and a port), except
// that a text starting with a name and a colon names that scheme
// ("javascript:0", "vbscript:1", "C:\Windows", "data:,x"): the name is a host
// only when it is "localhost" or has a dot and a port follows ("cam.lan:81/x";
// a bare "nas:8080" is refused, "http://nas:8080" is not).
QUrl WebPageAddress(const QString& Text);
