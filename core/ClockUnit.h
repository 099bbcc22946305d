#pragma once
// The program's clock: the time every wait of the program counts in (the
// deferred messages' delays and so the 4-second load steps and the
// staggered restore, the players' recovery, the scheduled reload, the
// embedded player's start, the search's time-out, the periodic save).
//
// Program time is the machine's steady time since the clock was made plus
// whatever has been added to it (Advance): it never goes back, and a change
// of the wall clock or of summer time moves no wait. A test adds to it to
// skip a wait while pages go on loading and playing in real time.
//
// The program object makes the one clock and hands it to each object that
// reads it; it outlives them all. Reading is safe on any thread; Advance is
// a test's, on the main thread.

#include <QElapsedTimer>
#include <atomic>

#include "core/DateTimeUnit.h"

class TProgramClock {
 public:
  TProgramClock();
  TProgramClock(const TProgramClock&) = delete;
  TProgramClock& operator=(const TProgramClock&) = delete;

  // Milliseconds of program time since the clock was made.
  qint64 NowMs() const;
  // The same moment as a local date-time: the wall time when the clock was
  // made plus NowMs. Compare it only with other readings of this clock; what
  // is written down for the user (files, the log) keeps the real Now().
  TDateTime Now() const;
  // Moves program time on by Ms (nothing for 0 or less): every wait that
  // reads this clock sees Ms more pass at its next look.
  void Advance(qint64 Ms);

 private:
  QElapsedTimer FSteady;
  TDateTime FStart;
  std::atomic<qint64> FAddedMs{0};
};
