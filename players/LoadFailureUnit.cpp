/*
 * Maps failure kinds, page checks and numeric codes to fixed texts; the functions keep no state
 * and can be called in any order. An outcome that is no failure, such as a cancelled read or a
 * playable page, gives a null QString instead of a text. Fetch and stream failures share one test
 * for a missing resource, so 404 and 410 are treated alike in both.
 */
#include "players/LoadFailureUnit.h"

#include <algorithm>

namespace {

// Rounded to whole seconds, at least 1.
int Seconds(int Ms) { return std::max(1, (Ms + 500) / 1000); }

bool IsNotFound(int Status) { return Status == 404 || Status == 410; }

}  // namespace

QString FetchFailureText(TFailureSite Site, const TFetchFailure& Failure) {
  const bool Video = Site == TFailureSite::fsVideoSite;
  const QString Who = Video ? QStringLiteral("Video site") : QStringLiteral("Camera site");
  switch (Failure.Kind) {
    case TFetchFailureKind::ffStatus:
      // Tested before the general answer: a camera's 404 gives "Camera not found (404)", its 500
      // "Camera site answered 500".
      if (IsNotFound(Failure.Status))
        return (Video ? QStringLiteral("Video not found (%1)") : QStringLiteral("Camera not found (%1)"))
            .arg(Failure.Status);
      return QStringLiteral("%1 answered %2").arg(Who).arg(Failure.Status);
    case TFetchFailureKind::ffTimeout:
      // The limit is shown in rounded seconds: 1500 ms reads as 2 s, 200 ms as 1 s.
      return QStringLiteral("%1 did not answer (%2 s)").arg(Who).arg(Seconds(Failure.LimitMs));
    case TFetchFailureKind::ffNoConnection:
      return QStringLiteral("%1 could not be reached").arg(Who);
    case TFetchFailureKind::ffUnreadable:
      return Video ? QStringLiteral("Video site's answer could not be read")
                   : QStringLiteral("Camera page could not be read");
    case TFetchFailureKind::ffCancelled:
    case TFetchFailureKind::ffNone:
      break;
  }
  return QString();
}

QString CameraPageText(TCameraPageCheck Check) {
  switch (Check) {
    case TCameraPageCheck::cpNoPage:
    case TCameraPageCheck::cpNoVideo:
      return QStringLiteral("Camera offline");
    case TCameraPageCheck::cpNoStream:
      return QStringLiteral("Stream not found");
    case TCameraPageCheck::cpUnreadable:
      return QStringLiteral("Camera page could not be read");
    case TCameraPageCheck::cpPlayable:
      break;
  }
  return QString();
}

QString StreamErrorText(int Code) {
  // Must come before the range test below, which would also take 404 and 410.
  if (IsNotFound(Code)) return QStringLiteral("Stream not found");
  if (Code >= 100) return QStringLiteral("Stream failed (HTTP %1)").arg(Code);
  if (Code == 1) return QStringLiteral("Stream could not be played");
  return QStringLiteral("Stream did not answer");
}

QString PlayerErrorText(int Code) { return QStringLiteral("Player error %1").arg(Code); }

QString PlayerDidNotStartText() { return QStringLiteral("Video player did not start"); }

QString NotWebAddressText() { return QStringLiteral("Not a web address"); }
