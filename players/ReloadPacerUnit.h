#pragma once
// How the wall spreads the reloads its players make by themselves: at most
// Burst of them start in any Window, each a little later at random (up to
// Jitter), so that an outage every camera shares does not reload every cell
// in the same moment when it ends. Plain state, main thread only; one for
// the wall, handed to every player.

#include <QtGlobal>
#include <deque>
#include <functional>

class TReloadPacer {
 public:
  // Random(N) is a number 0..N (the global generator unless given).
  explicit TReloadPacer(int Burst = 3, qint64 WindowMs = 3000, qint64 JitterMs = 1000,
                        std::function<qint64(qint64)> Random = nullptr);

  // A reload asked for at NowMs: how long it waits (ms) for its place.
  qint64 Wait(qint64 NowMs);

 private:
  int FBurst;
  qint64 FWindowMs;
  qint64 FJitterMs;
  std::function<qint64(qint64)> FRandom;
  std::deque<qint64> FStarts;  // the places given out, oldest first
};
