#pragma once
// When a player's live content is loaded again by itself: a picture that
// stops moving while the player plays, a live stream that ends, a stream the
// page gives up on, a camera page that does not come. Plain state, fed by
// the controller with the page's reports and a clock, one tick a second.
//
// - A stall: playing (or buffering while playing, not after a pause) with
//   progress reported since the load,
//   and no new progress for StallSeconds, counted from the load, the start
//   of playing or the last progress, whichever is latest. The first reload
//   of a run is at once; further ones wait as a failure does.
// - A stream that never starts: no progress and no failure within
//   StartSeconds of the load (while the watch is on) fails as "Stream did not
//   start".
// - A failure (ended, a fatal stream error, a load that failed): a reload
//   after 5 s, 10 s, 20 s, ... at most 5 minutes, attempt by attempt. The
//   page reporting playing before then cancels the wait (it recovered by
//   itself); a minute of playing with a moving picture starts the count anew.
// - A look at the source while a long wait runs: every ProbeSeconds the
//   controller may read the camera's playlist. One that answers live where
//   the failure or the last look found the source gone or ended, or (after a
//   stall) one whose playlist moves, makes the reload due at once, so a
//   source that comes back does not wait out the backoff. A playlist moves
//   when, read again a few seconds later within the same look, it has grown,
//   or when its media sequence differs from the last look's at the same
//   address. Nothing is read from sequences of different addresses: a
//   service may start a new timeline (a new address, a sequence from 0) at
//   every read of the camera page, which each look makes.
//   A playlist that answers all along (a stream the page cannot play) keeps
//   the backoff. After a stall's reload the playlist is looked at once to
//   note where it stands, and a second stall looks at once too: a playlist
//   that moves means the source is back and the page is stuck, so the
//   reload is not put off. Until the picture has played
//   steadily again, a reloaded page that shows no new picture for
//   ProbeSeconds (it stands, or it has not started; not when paused) is
//   looked at every ProbeSeconds as well: a playlist that moves reloads it
//   at once, once, so a source that returns while
//   the reloaded page starts or plays out what the frozen playlist held is
//   taken at the next look, not at the next stall or after StartSeconds.
//   A look makes a reload early only when the reload before it was not such
//   an early one, or the picture has played steadily for a minute since;
//   otherwise the backoff stands. A source the look and the page disagree
//   on (its playlist live and moving while the page fails, ends soon or
//   stands, or a look that finds it gone and live by turns) is so reloaded
//   early at most once between two backed-off reloads.

#include <QString>

#include "core/VideoTypesUnit.h"

// What a look at a stream's playlist saw.
struct TPlaylistLook {
  bool Answered = false;  // an HLS playlist came
  bool Ended = false;     // it carries its end mark
  qint64 Sequence = -1;   // its media sequence; -1: none given (a master list)
  qint64 Next = -1;       // the media sequence after its last segment; -1: it lists none
  int TargetSeconds = 0;  // its target duration; 0: none given
  QString Address;        // where it was read (the caller's to fill in)
  bool Grew = false;      // read again a few seconds later, it had gone on
};

// Reads an HLS playlist's text; Answered stays false for anything else.
TPlaylistLook LookAtPlaylist(const QByteArray& Text);

// How long after First a look reads the same address again to see whether
// it grows: a second more than its target duration (so a live playlist has
// added a segment meanwhile), at most TStreamRecovery::RereadMostSeconds. 0:
// there is nothing to wait for (no playlist, an end, no segments).
int RereadDelayMs(const TPlaylistLook& First);

// The look after reading First's address again: Second, marked Grew when
// it lists segments past First's. A second read that brought no playlist
// leaves First as it was (one failed read does not make the source gone).
TPlaylistLook LookedAgain(const TPlaylistLook& First, TPlaylistLook Second);

class TStreamRecovery {
 public:
  static constexpr int FirstDelaySeconds = 5;
  static constexpr int LongestDelaySeconds = 300;
  static constexpr int SteadySeconds = 60;
  // A load whose picture has not moved once by then counts as failed.
  static constexpr int StartSeconds = 60;
  // How often the source is looked at while a reload waits.
  static constexpr int ProbeSeconds = 10;
  // The most a look reads of a playlist: a live window is a few KiB, the
  // list of a two-hour event at 2 s a segment about 200 KiB.
  static constexpr qint64 PlaylistLimitBytes = 512 * 1024;
  // The longest a look waits between its two reads of one playlist.
  static constexpr int RereadMostSeconds = 6;

  // The wait before attempt K (1, 2, ...): 5 s doubled each time, at most 5 minutes.
  static int DelaySeconds(int Attempt);

  // A load started (the user's, the scheduled one or a reload of this one).
  void Loaded(qint64 NowMs);
  // Everything forgotten: the user's reset or other content.
  void Clear();
  // The picture was out of sight (its window hidden or minimised, its cell
  // behind a filled one) for Ms up to now: that time does not count, for a
  // stall, a start or a reload's wait alike (a page that is not drawn may
  // stop decoding; nothing is reloaded for it).
  void Skip(qint64 Ms);
  // The page's progress mark (any change is progress).
  void Progress(qint64 NowMs, qint64 Mark);
  void State(qint64 NowMs, TPlayerState State);
  // Live content failed for Reason: a reload is due after the attempt's wait
  // (a failure while one waits only changes the reason). SourceGone: the
  // failure itself showed the source gone or ended (a page or stream that
  // did not come, an end).
  void Failed(qint64 NowMs, const QString& Reason, bool SourceGone = false);

  // A look at the source is due: no look is out, the last attempt or look
  // was ProbeSeconds ago, and a reload waits with longer to go than half of
  // that, or (after a stall's reload) the picture has not moved for
  // ProbeSeconds.
  bool ProbeDue(qint64 NowMs) const;
  // Whether the look should read the playlist a second time to see it grow:
  // only after a stall does a moving playlist count (else the answer comes
  // a few seconds sooner).
  bool ProbeWantsGrowth() const { return FAfterStall || FStallWait; }
  void ProbeStarted(qint64 NowMs);
  // The look's answer: a live playlist makes the waiting reload due now; so
  // does (after a stall's reload) one that moves while the picture stands,
  // the one case with no failure of its own: true then. Neither when the
  // last reload was made early so.
  bool ProbeAnswered(qint64 NowMs, const TPlaylistLook& Look);

  // What is due now: a reload (the wait is over, or a stall), or nothing.
  // StallSeconds 0 never finds a stall. Stalled tells which it was.
  bool ReloadDue(qint64 NowMs, int StallSeconds, bool* Stalled = nullptr);

  bool Waiting() const { return FDueMs >= 0; }
  // "Reconnecting in N s (attempt K)" while a reload waits, else empty.
  QString Text(qint64 NowMs) const;
  const QString& Reason() const { return FReason; }
  int Attempt() const { return FAttempt; }
  // Reloads made since the last Clear.
  int Reloads() const { return FReloads; }

 private:
  // Since when the picture has stood: the last progress, the load or the
  // start of playing, whichever is latest.
  qint64 StillSince() const;
  // Not paused, and no new picture for ProbeSeconds.
  bool Stuck(qint64 NowMs) const;

  qint64 FLoadedMs = -1;
  qint64 FLastChangeMs = -1;  // last progress that moved; -1: none since the load
  qint64 FLastMark = 0;
  qint64 FPlayingSinceMs = -1;  // -1: not playing
  bool FWatching = false;       // playing or buffering
  bool FPaused = false;
  qint64 FDueMs = -1;           // a reload waits until then; -1: none
  int FAttempt = 0;
  int FReloads = 0;
  QString FReason;
  qint64 FLastTryMs = -1;         // the last failure, reload or look
  bool FProbing = false;          // a look is out
  bool FStallWait = false;        // the wait is for a picture that stopped
  bool FBaselineDue = false;      // a look to note where the playlist stands
  bool FAfterStall = false;       // reloaded for a picture that stopped: a stuck page is looked at
  bool FDueEarly = false;         // a look made the waiting reload due at once
  bool FEarlyReload = false;      // so was the last reload, and nothing has played steadily since
  // What the failure or the last look saw of the source: gone (or ended),
  // or its media sequence (-1: not known) at the playlist address read.
  bool FSourceGone = false;
  qint64 FProbeSequence = -1;
  QString FProbeAddress;
};
