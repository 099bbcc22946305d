/*
 * Builds program time from one wall-clock reading, a steady timer and an atomic offset.
 */
#include "core/ClockUnit.h"

TProgramClock::TProgramClock() : FStart(::Now()) { FSteady.start(); }

qint64 TProgramClock::NowMs() const { return FSteady.elapsed() + FAddedMs.load(std::memory_order_relaxed); }

TDateTime TProgramClock::Now() const { return IncMilliSecond(FStart, NowMs()); }

void TProgramClock::Advance(qint64 Ms) {
  // Ignoring negatives keeps NowMs from going back.
  if (Ms > 0) FAddedMs.fetch_add(Ms, std::memory_order_relaxed);
}
