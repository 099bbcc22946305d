#include "players/ReloadPacerUnit.h"

#include <QRandomGenerator>
#include <algorithm>

TReloadPacer::TReloadPacer(int Burst, qint64 WindowMs, qint64 JitterMs, std::function<qint64(qint64)> Random)
    : FBurst(std::max(1, Burst)),
      FWindowMs(std::max<qint64>(1, WindowMs)),
      FJitterMs(std::max<qint64>(0, JitterMs)),
      FRandom(std::move(Random)) {
  if (!FRandom) FRandom = [](qint64 N) { return qint64(QRandomGenerator::global()->bounded(quint64(N) + 1)); };
}

qint64 TReloadPacer::Wait(qint64 NowMs) {
  // Places that no longer share a window with anything to come are let go.
  while (!FStarts.empty() && FStarts.front() <= NowMs - FWindowMs) FStarts.pop_front();
  qint64 Start = NowMs + (FJitterMs > 0 ? FRandom(FJitterMs) : 0);
  // The places are handed out in order, so the Burst-th latest one decides:
  // a new one comes a whole window after it.
  if (int(FStarts.size()) >= FBurst) Start = std::max(Start, FStarts[FStarts.size() - size_t(FBurst)] + FWindowMs);
  Start = std::max(Start, FStarts.empty() ? Start : FStarts.back());
  FStarts.push_back(Start);
  return Start - NowMs;
}
