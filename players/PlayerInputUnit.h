#pragma once
// The rules a player loads by: what a text typed into a player's box is (a
// camera page, a video of the site by ID or URL, another page), the quality
// asked of the player page for a view's height, the script that starts a
// video on it, and the errors that mean a video does not play embedded.
// Pure functions; nothing here fails.

#include <QString>

// What a text typed into a player's box is.
enum class TInputKind { ikEmpty, ikCamera, ikVideoID, ikDirect };
struct TInputClass {
  TInputKind Kind = TInputKind::ikEmpty;
  QString VideoID;  // for ikVideoID: the 11-character ID
};
// Classifies Text: a camera page contains CameraHost; 11 characters are a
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
