// Auto levels on one 1920 x 1080 camera-like frame, as the program runs it
// (one core) and with a second core helping, next to a memcpy of the same
// frame (the anchor) and to the straightforward way (one histogram counter at
// a time, the luminance in double precision, the mapping by table, pixel by
// pixel), taking turns in the same run.
//
// Each round times them in a rotating order; before each timed call the
// unstretched frame is copied into the working picture (not timed), so each
// starts with the same picture just written. The memcpy copies the working
// picture into a second picture of the same size. Reported: the median and
// the min-max of each, in ms, and the ratios of the medians.
// Run: build/bench/bench_autolevels [--rounds N]

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "../tests/AutoLevelsReference.h"
#include "BenchSupport.h"
#include "imaging/AutoLevelsUnit.h"

namespace {

int Rounds = 300;

// A camera-like frame: soft gradients, a few shapes, some noise; its levels
// squeezed into 40..200 so that the stretch has work to do.
QImage MakeFrame(QSize Size) {
  QImage Frame(Size, QImage::Format_ARGB32_Premultiplied);
  QPainter Painter(&Frame);
  QLinearGradient Sky(0, 0, 0, Size.height());
  Sky.setColorAt(0, QColor(70, 110, 170));
  Sky.setColorAt(1, QColor(150, 140, 110));
  Painter.fillRect(Frame.rect(), Sky);
  Painter.setRenderHint(QPainter::Antialiasing);
  for (int I = 0; I < 12; ++I) {
    Painter.setBrush(QColor::fromHsv((I * 37) % 360, 120, 90 + I * 10));
    Painter.setPen(Qt::NoPen);
    Painter.drawEllipse(QPointF(160.0 * I, Size.height() * (0.3 + 0.05 * (I % 7))), 140, 90);
  }
  Painter.end();
  QRandomGenerator Random(7);
  for (int Y = 0; Y < Size.height(); ++Y) {
    auto* Row = reinterpret_cast<QRgb*>(Frame.scanLine(Y));
    for (int X = 0; X < Size.width(); ++X) {
      const int N = Random.bounded(-6, 7);
      const auto C = [N](int V) { return 40 + std::clamp(V + N, 0, 255) * 160 / 255; };
      Row[X] = qRgb(C(qRed(Row[X])), C(qGreen(Row[X])), C(qBlue(Row[X])));
    }
  }
  return Frame;
}

void Counters(benchmark::State& State, const char* Name, const TBenchSpread& S) {
  State.counters[std::string(Name) + "_ms"] = S.Median;
  State.counters[std::string(Name) + "_min"] = S.Min;
  State.counters[std::string(Name) + "_max"] = S.Max;
}

void Print(const char* Name, const TBenchSpread& S) {
  std::printf("  %-26s median %7.3f ms  [%.3f - %.3f]\n", Name, S.Median, S.Min, S.Max);
}

void BM_AutoLevelsAgainstMemcpy(benchmark::State& State) {
  const QImage Source = MakeFrame(QSize(1920, 1080));
  QImage Picture = Source.copy();
  QImage Copy = Source.copy();
  const size_t Bytes = size_t(Source.sizeInBytes());

  // Whether the program's result is the straightforward one, byte for byte.
  QImage Expected = Source.copy();
  ReferenceAutoLevels(Expected);
  QImage Got = Source.copy();
  DoAutoLevels(Got);
  const bool Same = std::memcmp(Got.constBits(), Expected.constBits(), Bytes) == 0;
  const bool Changed = std::memcmp(Got.constBits(), Source.constBits(), Bytes) != 0;

  const auto Time = [](const std::function<void()>& Work) {
    const auto Start = std::chrono::steady_clock::now();
    Work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  };
  const std::function<void()> Runs[] = {
      [&] { std::memcpy(Copy.bits(), Picture.constBits(), Bytes); },
      [&] { DoAutoLevels(Picture); },
      [&] { ReferenceAutoLevels(Picture); },
      [&] {
        AutoLevelsSecondCore = true;
        DoAutoLevels(Picture);
        AutoLevelsSecondCore = false;
      },
  };
  std::vector<double> Ms[4];
  for (auto _ : State) {
    for (int Round = 0; Round < Rounds; ++Round)
      for (int Turn = 0; Turn < 4; ++Turn) {
        const int Which = (Round + Turn) % 4;
        if (Which == 2 && Round % 5 != 0) continue;  // the slow one every fifth round
        std::memcpy(Picture.bits(), Source.constBits(), Bytes);
        const double Took = Time(Runs[Which]);
        Ms[Which].push_back(Took);
        benchmark::DoNotOptimize(Picture.constBits());
        benchmark::DoNotOptimize(Copy.constBits());
      }
    State.SetIterationTime(BenchSpread(Ms[1]).Median / 1000.0);
  }
  const TBenchSpread Memcpy = BenchSpread(Ms[0]);
  const TBenchSpread Levels = BenchSpread(Ms[1]);
  const TBenchSpread Plain = BenchSpread(Ms[2]);
  const TBenchSpread TwoCores = BenchSpread(Ms[3]);
  Counters(State, "memcpy", Memcpy);
  Counters(State, "autolevels", Levels);
  Counters(State, "straightforward", Plain);
  Counters(State, "two_cores", TwoCores);
  State.counters["two_cores_x_memcpy"] = TwoCores.Median / Memcpy.Median;
  State.counters["x_memcpy"] = Levels.Median / Memcpy.Median;
  State.counters["x_straightforward"] = Levels.Median / Plain.Median;
  State.counters["same_result"] = Same ? 1 : 0;
  State.counters["changed"] = Changed ? 1 : 0;

  std::printf("\nAuto levels, 1920 x 1080, %d rounds taking turns (straightforward every fifth):\n", Rounds);
  Print("memcpy of the frame", Memcpy);
  Print("DoAutoLevels", Levels);
  Print("DoAutoLevels, two cores", TwoCores);
  Print("straightforward way", Plain);
  std::printf("  DoAutoLevels = %.2fx memcpy (goal <= 3; two cores %.2fx), %.3fx the straightforward way; "
              "same result: %s\n\n",
              Levels.Median / Memcpy.Median, TwoCores.Median / Memcpy.Median, Levels.Median / Plain.Median,
              Same ? "yes" : "NO");
  if (!Same) State.SkipWithError("the result differs from the straightforward way's");
}
BENCHMARK(BM_AutoLevelsAgainstMemcpy)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (int I = 1; I + 1 < argc; ++I)
    if (std::strcmp(argv[I], "--rounds") == 0) Rounds = std::max(1, std::atoi(argv[I + 1]));
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
