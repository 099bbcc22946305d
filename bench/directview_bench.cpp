// The direct view's per-frame work on a worker: the crop and rotate of one
// captured 1920 x 1080 frame into a 960 x 540 destination, composed in one
// drawing against the step-by-step rendering, at several angles (the quarter
// turns also without their one-pass rendering); and auto levels on a
// 960 x 540 frame.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_directview

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/AutoLevelsUnit.h"
#include "imaging/FrameTransformUnit.h"

namespace {

const QSize FrameSize(1920, 1080);
const QSize ViewSize(960, 540);

// A camera-like frame: soft gradients, a few shapes, some noise.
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
      const auto C = [N](int V) { return std::clamp(V + N, 0, 255); };
      Row[X] = qRgb(C(qRed(Row[X])), C(qGreen(Row[X])), C(qBlue(Row[X])));
    }
  }
  return Frame;
}

// A 16:9 selection centred in the turned work picture and covered by the
// frame at each angle benchmarked.
TRtSpMeData Settings(int AngleTenths) {
  TRtSpMeData Rec;
  Rec.Angle = float(AngleTenths) / 10.0f;
  Rec.TransFormEnabled = true;
  const QSize Turned = RotatedWorkSize(Rec.Angle);
  const QPointF Centre(Turned.width() / 2.0, Turned.height() / 2.0);
  const int Folded = std::abs(AngleTenths) % 1800;  // the band lies the same way at a and a + 180
  const double HalfWidth = Folded == 0 ? 800 : Folded == 900 ? 540 : Folded == 125 ? 704 : 488;
  const double HalfHeight = HalfWidth * 9 / 16;
  Rec.SelectionRect = QRectF(Centre - QPointF(HalfWidth, HalfHeight), Centre + QPointF(HalfWidth, HalfHeight));
  return Rec;
}

// With --benchmark_repetitions: the fastest repetition, the figure least
// disturbed by other work on the machine.
double Fastest(const std::vector<double>& Times) { return *std::min_element(Times.begin(), Times.end()); }

const QImage& Frame() {
  static const QImage Picture = MakeFrame(FrameSize);
  return Picture;
}

void BM_ApplyTransform(benchmark::State& State) {
  const TRtSpMeData Rec = Settings(int(State.range(0)));
  QImage Destination(ViewSize, QImage::Format_ARGB32_Premultiplied);
  Frame();
  for (auto _ : State) {
    ApplyTransform(Frame(), Destination, Rec);
    benchmark::DoNotOptimize(Destination.constBits());
  }
}
// Qt's raster engine spreads large drawings over its thread pool: the CPU
// column counts every thread of the process.
// How every transform case runs and reports, over the angles (tenths of a
// degree) it is given.
template <int... Angles>
void TransformRuns(benchmark::internal::Benchmark* B) {
  (B->Arg(Angles), ...);
  B->MeasureProcessCPUTime()->UseRealTime()->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
}
constexpr auto EveryAngle = TransformRuns<0, 125, 900, -900, 1800, -450>;

BENCHMARK(BM_ApplyTransform)->Apply(EveryAngle);

// The quarter turns without the one-pass rendering: drawn into the turned
// picture and turned back.
void BM_ApplyTransformTurnedBack(benchmark::State& State) {
  FrameTransformWideVectors = false;
  BM_ApplyTransform(State);
  FrameTransformWideVectors = true;
}
BENCHMARK(BM_ApplyTransformTurnedBack)->Apply(TransformRuns<900, -900>);

void BM_ApplyTransformReference(benchmark::State& State) {
  const TRtSpMeData Rec = Settings(int(State.range(0)));
  Frame();
  for (auto _ : State) {
    QImage Destination = ApplyTransformReference(Frame(), ViewSize, Rec);
    benchmark::DoNotOptimize(Destination.constBits());
  }
}
BENCHMARK(BM_ApplyTransformReference)->Apply(EveryAngle);

// Each run starts from the same unstretched frame (levels 40..200); only the
// call is timed.
void BM_DoAutoLevels(benchmark::State& State) {
  QImage Source = Frame().scaled(ViewSize).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int Y = 0; Y < Source.height(); ++Y) {
    auto* Row = reinterpret_cast<QRgb*>(Source.scanLine(Y));
    for (int X = 0; X < Source.width(); ++X) {
      const auto C = [](int V) { return 40 + V * 160 / 255; };
      Row[X] = qRgb(C(qRed(Row[X])), C(qGreen(Row[X])), C(qBlue(Row[X])));
    }
  }
  QImage Picture = Source.copy();
  AutoLevelsWideVectors = State.range(0) != 0;
  double Fastest = 1e9;
  for (auto _ : State) {
    std::memcpy(Picture.bits(), Source.constBits(), size_t(Source.sizeInBytes()));
    const auto Start = std::chrono::steady_clock::now();
    DoAutoLevels(Picture);
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    State.SetIterationTime(Seconds);
    Fastest = std::min(Fastest, Seconds);
  }
  // The fastest call: the figure least disturbed by other work on the machine.
  State.counters["fastest_ms"] = Fastest * 1000;
  State.counters["changed"] = Picture == Source ? 0 : 1;
  AutoLevelsWideVectors = true;
}
// 1: AVX2 where the processor has it; 0: the baseline SSE2 path.
BENCHMARK(BM_DoAutoLevels)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
