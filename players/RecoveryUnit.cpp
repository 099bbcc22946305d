#include "players/RecoveryUnit.h"

#include <QByteArray>
#include <algorithm>

TPlaylistLook LookAtPlaylist(const QByteArray& Text) {
  TPlaylistLook Look;
  if (!Text.startsWith("#EXTM3U")) return Look;
  Look.Answered = true;
  qint64 Segments = 0;
  for (const QByteArray& Line : Text.split('\n')) {
    const QByteArray Tag = Line.trimmed();
    if (Tag == "#EXT-X-ENDLIST") {
      Look.Ended = true;
    } else if (Tag.startsWith("#EXTINF:")) {
      ++Segments;
    } else if (Tag.startsWith("#EXT-X-MEDIA-SEQUENCE:")) {
      bool Ok = false;
      const qint64 Value = Tag.mid(22).trimmed().toLongLong(&Ok);
      if (Ok && Value >= 0) Look.Sequence = Value;
    } else if (Tag.startsWith("#EXT-X-TARGETDURATION:")) {
      bool Ok = false;
      const int Value = Tag.mid(22).trimmed().toInt(&Ok);
      if (Ok && Value > 0) Look.TargetSeconds = Value;
    }
  }
  // A media list without a sequence tag starts at 0.
  if (Segments > 0) Look.Next = std::max<qint64>(Look.Sequence, 0) + Segments;
  return Look;
}

int RereadDelayMs(const TPlaylistLook& First) {
  if (!First.Answered || First.Ended || First.Next < 0) return 0;
  const int Target = First.TargetSeconds > 0 ? First.TargetSeconds : 2;
  return std::min(Target + 1, TStreamRecovery::RereadMostSeconds) * 1000;
}

TPlaylistLook LookedAgain(const TPlaylistLook& First, TPlaylistLook Second) {
  if (!Second.Answered) return First;
  Second.Grew = !Second.Ended && First.Next >= 0 && Second.Next > First.Next;
  return Second;
}

// Attempt 4 waits 5 * 2 * 2 * 2 = 40 s; attempt 7 reaches 320 and is cut to 300. The loop stops at
// the limit, so a huge Attempt cannot overflow.
int TStreamRecovery::DelaySeconds(int Attempt) {
  if (Attempt <= 1) return FirstDelaySeconds;
  qint64 Delay = FirstDelaySeconds;
  for (int K = 1; K < Attempt && Delay < LongestDelaySeconds; ++K) Delay *= 2;
  return int(std::min<qint64>(Delay, LongestDelaySeconds));
}

void TStreamRecovery::Loaded(qint64 NowMs) {
  FLoadedMs = NowMs;
  FLastChangeMs = -1;
  FLastMark = 0;
  FPlayingSinceMs = -1;
  FWatching = false;
  FPaused = false;
  FDueMs = -1;
  FDueEarly = false;
  FReason.clear();
  FLastTryMs = NowMs;
  FProbing = false;
  FStallWait = false;
}

void TStreamRecovery::Clear() { *this = TStreamRecovery(); }

void TStreamRecovery::Skip(qint64 Ms) {
  if (Ms <= 0) return;
  for (qint64* At : {&FLoadedMs, &FLastChangeMs, &FPlayingSinceMs, &FDueMs, &FLastTryMs})
    if (*At >= 0) *At += Ms;
}

void TStreamRecovery::Progress(qint64 NowMs, qint64 Mark) {
  // The first mark after a load counts as progress even if it equals the reset value 0.
  if (FLastChangeMs >= 0 && Mark == FLastMark) return;
  FLastMark = Mark;
  FLastChangeMs = NowMs;
}

void TStreamRecovery::State(qint64 NowMs, TPlayerState State) {
  const bool Playing = State == TPlayerState::psPlaying;
  FPaused = State == TPlayerState::psPaused;
  // Buffering while it plays is watched; after a pause it is not.
  FWatching = Playing || (State == TPlayerState::psBuffering && FPlayingSinceMs >= 0);
  if (!Playing) {
    if (!FWatching) FPlayingSinceMs = -1;
    return;
  }
  if (FPlayingSinceMs < 0) FPlayingSinceMs = NowMs;
  // Playing again before the reload: the page got over it by itself.
  FDueMs = -1;
  FDueEarly = false;
  FReason.clear();
}

void TStreamRecovery::Failed(qint64 NowMs, const QString& Reason, bool SourceGone) {
  FReason = Reason;
  FWatching = false;
  FPlayingSinceMs = -1;
  if (FDueMs >= 0) return;
  ++FAttempt;
  FDueMs = NowMs + qint64(DelaySeconds(FAttempt)) * 1000;
  FDueEarly = false;
  FLastTryMs = NowMs;
  FStallWait = false;
  FSourceGone = SourceGone;
  FProbeSequence = -1;
  FProbeAddress.clear();
}

qint64 TStreamRecovery::StillSince() const { return std::max({FLastChangeMs, FLoadedMs, FPlayingSinceMs}); }

bool TStreamRecovery::Stuck(qint64 NowMs) const {
  return !FPaused && NowMs - StillSince() >= qint64(ProbeSeconds) * 1000;
}

bool TStreamRecovery::ProbeDue(qint64 NowMs) const {
  const qint64 Every = qint64(ProbeSeconds) * 1000;
  if (FProbing) return false;
  if (FBaselineDue) return true;
  if (NowMs - FLastTryMs < Every) return false;
  if (FDueMs >= 0) return FDueMs - NowMs > Every / 2;
  return FAfterStall && Stuck(NowMs);
}

void TStreamRecovery::ProbeStarted(qint64 NowMs) {
  FProbing = true;
  FBaselineDue = false;
  FLastTryMs = NowMs;
}

bool TStreamRecovery::ProbeAnswered(qint64 NowMs, const TPlaylistLook& Look) {
  FProbing = false;
  FLastTryMs = NowMs;
  const bool WasGone = FSourceGone;
  const qint64 Before = FProbeSequence;
  const bool SameAddress = Look.Address == FProbeAddress;
  FSourceGone = !Look.Answered || Look.Ended;
  FProbeSequence = Look.Sequence;
  FProbeAddress = Look.Address;
  if (FSourceGone) return false;
  // A look made the last reload early and the page did not hold it: the
  // source and the page disagree, so the backoff stands this time.
  if (FEarlyReload) return false;
  // Sequences compare only at one address: another may be a new timeline.
  const bool Moved = Look.Grew || (SameAddress && Before >= 0 && Look.Sequence >= 0 && Look.Sequence != Before);
  if (FDueMs >= 0) {
    if (WasGone || (FStallWait && Moved)) {
      FDueMs = NowMs;
      FDueEarly = true;
    }
  } else if (FAfterStall && Moved && Stuck(NowMs)) {
    // The source has gone on while the reloaded page stands: reload now,
    // once (a page that is slow to start is not reloaded over and over).
    ++FAttempt;
    FDueMs = NowMs;
    FDueEarly = true;
    FAfterStall = false;
    return true;
  }
  return false;
}

bool TStreamRecovery::ReloadDue(qint64 NowMs, int StallSeconds, bool* Stalled) {
  if (Stalled != nullptr) *Stalled = false;
  if (FDueMs >= 0) {
    if (NowMs < FDueMs) return false;
    FDueMs = -1;
    FEarlyReload = FDueEarly;
    FDueEarly = false;
    ++FReloads;
    return true;
  }
  // A minute of playing with a moving picture: the next failure starts anew.
  if (FPlayingSinceMs >= 0 && FLastChangeMs >= 0 && NowMs - FPlayingSinceMs >= SteadySeconds * 1000LL &&
      NowMs - FLastChangeMs < 5000) {
    FAttempt = 0;
    FAfterStall = false;
    FEarlyReload = false;
  }
  if (StallSeconds <= 0) return false;
  // Loaded, but its picture never moved and nothing said why.
  if (FLoadedMs >= 0 && FLastChangeMs < 0 && FReason.isEmpty() && NowMs - FLoadedMs >= StartSeconds * 1000LL) {
    Failed(NowMs, QStringLiteral("Stream did not start"));
    return false;
  }
  if (!FWatching || FLastChangeMs < 0) return false;
  if (NowMs - StillSince() < qint64(StallSeconds) * 1000) return false;
  if (Stalled != nullptr) *Stalled = true;
  if (FAttempt > 0) {
    // Stalled again soon after a reload: wait as a failure does, unless a
    // look now (or ProbeSeconds after the last one) finds the playlist moved
    // on since the reload's.
    const qint64 Noted = FProbeSequence;
    const QString NotedAt = FProbeAddress;
    const qint64 LastLook = FLastTryMs;
    Failed(NowMs, QStringLiteral("No new picture for %1 s").arg(StallSeconds));
    FStallWait = true;
    FProbeSequence = Noted;
    FProbeAddress = NotedAt;
    FLastTryMs = std::max(LastLook, NowMs - qint64(ProbeSeconds) * 1000);
    return false;
  }
  ++FAttempt;
  ++FReloads;
  FWatching = false;
  FBaselineDue = true;
  FAfterStall = true;
  FProbeSequence = -1;
  FProbeAddress.clear();
  return true;
}

QString TStreamRecovery::Text(qint64 NowMs) const {
  if (FDueMs < 0) return QString();
  // Rounds up, so 4001 ms left shows 5 and 4000 shows 4.
  const qint64 Left = std::max<qint64>(0, (FDueMs - NowMs + 999) / 1000);
  return QStringLiteral("Reconnecting in %1 s (attempt %2)").arg(Left).arg(FAttempt);
}
