/*
 * Decides from time stamps when a stream should be loaded again, using no timer of its own.
 * Progress, State and Failed record what the page reports, and ReloadDue, called regularly, turns
 * that into a reload or a wait. FDueMs is the pivot: while it is set a reload waits, and probe
 * answers can bring it forward. After ReloadDue returns true the caller loads the content and
 * calls Loaded, which starts the new measurements.
 */
#include "players/RecoveryUnit.h"

#include <QByteArray>
#include <algorithm>

TPlaylistLook LookAtPlaylist(const QByteArray& Text) {
  TPlaylistLook Look;
  if (!Text.startsWith("#EXTM3U")) return Look;
  Look.Answered = true;
  for (const QByteArray& Line : Text.split('\n')) {
    // Trimming also drops the carriage return of CRLF files, which would defeat the exact
    // comparison below.
    const QByteArray Tag = Line.trimmed();
    if (Tag == "#EXT-X-ENDLIST") {
      Look.Ended = true;
    } else if (Tag.startsWith("#EXT-X-MEDIA-SEQUENCE:")) {
      bool Ok = false;
      const qint64 Value = Tag.mid(22).trimmed().toLongLong(&Ok);
      if (Ok && Value >= 0) Look.Sequence = Value;
    }
  }
  return Look;
}

// Attempt 4 waits 5 * 2 * 2 * 2 = 40 s; attempt 7 reaches 320 and is cut to 300. The loop stops at
// the limit, so a huge Attempt cannot overflow.
int TStreamRecovery::DelaySeconds(int Attempt) {
  if (Attempt <= 1) return FirstDelaySeconds;
  qint64 Delay = FirstDelaySeconds;
  for (int K = 1; K < Attempt && Delay < LongestDelaySeconds; ++K) Delay *= 2;
  return int(std::min<qint64>(Delay, LongestDelaySeconds));
}

// FAttempt and the probe fields are kept on purpose: the backoff goes on across reloads, and the
// baseline look asked for by a stall still happens.
void TStreamRecovery::Loaded(qint64 NowMs) {
  FLoadedMs = NowMs;
  FLastChangeMs = -1;
  FLastMark = 0;
  FPlayingSinceMs = -1;
  FWatching = false;
  FDueMs = -1;
  FReason.clear();
  FLastTryMs = NowMs;
  FProbing = false;
  FStallWait = false;
}

void TStreamRecovery::Clear() { *this = TStreamRecovery(); }

void TStreamRecovery::Progress(qint64 NowMs, qint64 Mark) {
  // The first mark after a load counts as progress even if it equals the reset value 0.
  if (FLastChangeMs >= 0 && Mark == FLastMark) return;
  FLastMark = Mark;
  FLastChangeMs = NowMs;
}

void TStreamRecovery::State(qint64 NowMs, TPlayerState State) {
  const bool Playing = State == TPlayerState::psPlaying;
  // Buffering while it plays is watched; after a pause it is not.
  FWatching = Playing || (State == TPlayerState::psBuffering && FPlayingSinceMs >= 0);
  if (!Playing) {
    if (!FWatching) FPlayingSinceMs = -1;
    return;
  }
  if (FPlayingSinceMs < 0) FPlayingSinceMs = NowMs;
  // Playing again before the reload: the page got over it by itself.
  FDueMs = -1;
  FReason.clear();
}

void TStreamRecovery::Failed(qint64 NowMs, const QString& Reason, bool SourceGone) {
  FReason = Reason;
  FWatching = false;
  FPlayingSinceMs = -1;
  // A repeated failure must not push the waiting reload back or use up another attempt.
  if (FDueMs >= 0) return;
  ++FAttempt;
  FDueMs = NowMs + qint64(DelaySeconds(FAttempt)) * 1000;
  FLastTryMs = NowMs;
  FStallWait = false;
  FSourceGone = SourceGone;
  FProbeSequence = -1;
}

bool TStreamRecovery::ProbeDue(qint64 NowMs) const {
  const qint64 Every = qint64(ProbeSeconds) * 1000;
  if (FBaselineDue && !FProbing) return true;
  // With a 20 s wait, a look at 10 s leaves 10 s, more than the required 5, so it is made; a 10 s
  // wait normally gets none.
  return FDueMs >= 0 && !FProbing && NowMs - FLastTryMs >= Every && FDueMs - NowMs > Every / 2;
}

void TStreamRecovery::ProbeStarted(qint64 NowMs) {
  FProbing = true;
  FBaselineDue = false;
  FLastTryMs = NowMs;
}

void TStreamRecovery::ProbeAnswered(qint64 NowMs, const TPlaylistLook& Look) {
  FProbing = false;
  FLastTryMs = NowMs;
  const bool WasGone = FSourceGone;
  const qint64 Before = FProbeSequence;
  FSourceGone = !Look.Answered || Look.Ended;
  FProbeSequence = Look.Sequence;
  if (FDueMs < 0 || FSourceGone) return;
  // Sequence 120 before and 124 now means moved; an unknown sequence (-1) on either side proves
  // nothing.
  const bool Moved = FStallWait && Before >= 0 && Look.Sequence >= 0 && Look.Sequence != Before;
  if (WasGone || Moved) FDueMs = NowMs;
}

bool TStreamRecovery::ReloadDue(qint64 NowMs, int StallSeconds, bool* Stalled) {
  if (Stalled != nullptr) *Stalled = false;
  // A waiting reload is settled first, so no stall is sought meanwhile. Clearing FDueMs makes it
  // fire once.
  if (FDueMs >= 0) {
    if (NowMs < FDueMs) return false;
    FDueMs = -1;
    ++FReloads;
    return true;
  }
  // A minute of playing with a moving picture: the next failure starts anew.
  if (FPlayingSinceMs >= 0 && FLastChangeMs >= 0 && NowMs - FPlayingSinceMs >= SteadySeconds * 1000LL &&
      NowMs - FLastChangeMs < 5000)
    FAttempt = 0;
  if (StallSeconds <= 0) return false;
  // Loaded, but its picture never moved and nothing said why.
  if (FLoadedMs >= 0 && FLastChangeMs < 0 && FReason.isEmpty() && NowMs - FLoadedMs >= StartSeconds * 1000LL) {
    Failed(NowMs, QStringLiteral("Stream did not start"));
    return false;
  }
  if (!FWatching || FLastChangeMs < 0) return false;
  // With StallSeconds 20, last progress at 100 s and playing since 110 s, the stall is found at
  // 130 s.
  const qint64 Since = std::max({FLastChangeMs, FLoadedMs, FPlayingSinceMs});
  if (NowMs - Since < qint64(StallSeconds) * 1000) return false;
  if (Stalled != nullptr) *Stalled = true;
  if (FAttempt > 0) {
    // Stalled again soon after a reload: wait as a failure does, unless a
    // look now finds the playlist moved on since the reload's.
    const qint64 Noted = FProbeSequence;
    // Failed clears the noted sequence and the stall flag, so both are set again after it; the
    // backdated FLastTryMs makes a look due at once.
    Failed(NowMs, QStringLiteral("No new picture for %1 s").arg(StallSeconds));
    FStallWait = true;
    FProbeSequence = Noted;
    FLastTryMs = NowMs - qint64(ProbeSeconds) * 1000;
    return false;
  }
  ++FAttempt;
  ++FReloads;
  FWatching = false;
  FBaselineDue = true;
  FProbeSequence = -1;
  return true;
}

QString TStreamRecovery::Text(qint64 NowMs) const {
  if (FDueMs < 0) return QString();
  // Rounds up, so 4001 ms left shows 5 and 4000 shows 4.
  const qint64 Left = std::max<qint64>(0, (FDueMs - NowMs + 999) / 1000);
  return QStringLiteral("Reconnecting in %1 s (attempt %2)").arg(Left).arg(FAttempt);
}
