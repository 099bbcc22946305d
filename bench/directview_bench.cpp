// The direct view's whole frame, as the program makes and paints it: one
// captured 1920 x 1080 picture turned into the 960 x 540 picture painted in a
// cell (crop and rotate by the camera's record, the brightness/contrast
// effect on, then the paint box's paint), at the angles 0, 90, -90, 180 and
// 17.5, against two anchors in the same run, taking turns:
//  - the straightforward way, crop first: the part of the capture the
//    selection needs is copied out; each pixel of the cell is then mapped
//    back into it and weighed from its four neighbours in floating point,
//    the effect's table applied, into a new picture painted over black;
//  - OpenCV's warpAffine (bilinear, the same mapping) and convertScaleAbs
//    (the same contrast and brightness), painted the same way, when the
//    benchmark was built with OpenCV (scripts/setup.sh --bench installs it).
// Ours runs twice: on one thread, and with its passes shared with a helper
// thread as the worker shares them with its pool's second thread while a
// core is free (the two must give the same pixels). Each figure is the
// median of the rounds with the fastest and slowest; the ratios are of the
// medians. (Auto levels has its own benchmark, bench_autolevels.)
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_directview [--rounds=N]
//      [--opencv-threads=N (default: OpenCV's own choice)]
//      [--only=ours|shared|straightforward: that way alone, for a profiler]

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#if defined(QUORVANE_HAVE_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include "imaging/FrameTransformUnit.h"
#include "players/DirectViewUnit.h"

namespace {

const QSize FrameSize(1920, 1080);
const QSize ViewSize(960, 540);
constexpr double Brightness = 0.25;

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


const QImage& Frame() {
  static const QImage Picture = MakeFrame(FrameSize);
  return Picture;
}

// The camera's record at an angle: a 16:9 selection centred in the turned
// work picture, the largest (in steps of 8 pixels of half width, up to the
// band's) that the frame covers.
TRtSpMeData Settings(double Angle) {
  TRtSpMeData Rec;
  Rec.Angle = float(Angle);
  Rec.TransFormEnabled = true;
  const QSize Turned = RotatedWorkSize(Rec.Angle);
  const QPointF Centre(Turned.width() / 2.0, Turned.height() / 2.0);
  for (double HalfWidth = 960; HalfWidth > 8; HalfWidth -= 8) {
    const QPointF Half(HalfWidth, HalfWidth * 9 / 16);
    Rec.SelectionRect = QRectF(Centre - Half, Centre + Half);
    const QTransform Back = FrameTransform(FrameSize, ViewSize, Rec).inverted();
    const QRectF Inside(0, 0, FrameSize.width(), FrameSize.height());
    bool Covered = true;
    for (const QPointF Corner : {QPointF(0, 0), QPointF(960, 0), QPointF(0, 540), QPointF(960, 540)})
      Covered = Covered && Inside.contains(Back.map(Corner));
    if (Covered) break;
  }
  return Rec;
}

TContrastEffect Effect() {
  TContrastEffect E;
  E.Enabled = true;
  E.Brightness = Brightness;
  return E;
}

// The paint box's picture: what a paint of the cell leaves.
QImage& Cell() {
  static QImage Picture(ViewSize, QImage::Format_RGB32);
  return Picture;
}

// ---------------------------------------------------------------- ours

// The worker's pass into the frame it reuses, then the paint box's paint;
// Helper given, the pass shared with its thread as the worker shares it
// with its pool's second thread when a core is free.
void OursWith(const QImage& Raw, const TRtSpMeData& Rec, QThreadPool* Helper) {
  static QImage Shown(ViewSize, QImage::Format_RGB32);
  ProcessFrame(Raw, Rec, Effect(), Shown, Helper);
  QPainter Painter(&Cell());
  PaintShownFrame(Painter, QRect(QPoint(0, 0), ViewSize), Shown);
}

void Ours(const QImage& Raw, const TRtSpMeData& Rec) { OursWith(Raw, Rec, nullptr); }

// The helper's thread, as the worker's pool keeps it between frames.
QThreadPool& HelperPool() {
  static QThreadPool Pool;
  static const bool Set = [] {
    Pool.setMaxThreadCount(1);
    Pool.setExpiryTimeout(-1);
    return true;
  }();
  Q_UNUSED(Set);
  return Pool;
}

void OursShared(const QImage& Raw, const TRtSpMeData& Rec) { OursWith(Raw, Rec, &HelperPool()); }

// ------------------------------------------------------ straightforward

void Straightforward(const QImage& Raw, const TRtSpMeData& Rec) {
  // The part of the capture the selection reaches, copied out.
  const QTransform Mapping = FrameTransform(Raw.size(), ViewSize, Rec);
  const QTransform Back = Mapping.inverted();
  const QRect Needed =
      Back.mapRect(QRectF(QPointF(0, 0), QSizeF(ViewSize))).toAlignedRect().adjusted(-2, -2, 2, 2) & Raw.rect();
  const QImage Crop = Raw.copy(Needed);
  // Each pixel of the cell: its centre mapped back into the crop (stepped
  // along the row), the four pixels around it weighed in floating point,
  // the effect's table applied to the colours, into a new picture.
  uchar Table[256];
  for (int V = 0; V < 256; ++V)
    Table[V] = uchar(std::clamp(std::lround(((V / 255.0 - 0.5) * 1.5 + 0.5 + Brightness) * 255.0), 0L, 255L));
  QImage Shown(ViewSize, QImage::Format_ARGB32_Premultiplied);
  const int CropWidth = Crop.width();
  const int CropHeight = Crop.height();
  const auto At = [&Crop, CropWidth, CropHeight](int X, int Y) -> QRgb {
    if (X < 0 || Y < 0 || X >= CropWidth || Y >= CropHeight) return 0;
    return reinterpret_cast<const QRgb*>(Crop.constScanLine(Y))[X];
  };
  for (int Y = 0; Y < ViewSize.height(); ++Y) {
    auto* Row = reinterpret_cast<QRgb*>(Shown.scanLine(Y));
    const QPointF Start = Back.map(QPointF(0.5, Y + 0.5)) - QPointF(Needed.left() + 0.5, Needed.top() + 0.5);
    float U = float(Start.x());
    float V = float(Start.y());
    for (int X = 0; X < ViewSize.width(); ++X, U += float(Back.m11()), V += float(Back.m12())) {
      const int X0 = int(std::floor(U));
      const int Y0 = int(std::floor(V));
      const float Fx = U - X0;
      const float Fy = V - Y0;
      const QRgb Q[4] = {At(X0, Y0), At(X0 + 1, Y0), At(X0, Y0 + 1), At(X0 + 1, Y0 + 1)};
      const float W[4] = {(1 - Fx) * (1 - Fy), Fx * (1 - Fy), (1 - Fx) * Fy, Fx * Fy};
      float R = 0, G = 0, B = 0, A = 0;
      for (int K = 0; K < 4; ++K) {
        R += qRed(Q[K]) * W[K];
        G += qGreen(Q[K]) * W[K];
        B += qBlue(Q[K]) * W[K];
        A += qAlpha(Q[K]) * W[K];
      }
      Row[X] = qRgba(Table[int(R + 0.5f)], Table[int(G + 0.5f)], Table[int(B + 0.5f)], int(A + 0.5f));
    }
  }
  QPainter Painter(&Cell());
  Painter.fillRect(QRect(QPoint(0, 0), ViewSize), Qt::black);
  Painter.drawImage(QPoint(0, 0), Shown);
}

// --------------------------------------------------------------- OpenCV

#if defined(QUORVANE_HAVE_OPENCV)
void OpenCv(const QImage& Raw, const TRtSpMeData& Rec) {
  static cv::Mat Warped;
  static cv::Mat Bright;
  // Qt puts pixel centres at half pixels, OpenCV at whole ones.
  const QTransform M = FrameTransform(Raw.size(), ViewSize, Rec);
  const double Dx = M.dx() + (M.m11() + M.m21()) * 0.5 - 0.5;
  const double Dy = M.dy() + (M.m12() + M.m22()) * 0.5 - 0.5;
  const cv::Mat Affine = (cv::Mat_<double>(2, 3) << M.m11(), M.m21(), Dx, M.m12(), M.m22(), Dy);
  const cv::Mat Source(Raw.height(), Raw.width(), CV_8UC4, const_cast<uchar*>(Raw.constBits()),
                       size_t(Raw.bytesPerLine()));
  cv::warpAffine(Source, Warped, Affine, cv::Size(ViewSize.width(), ViewSize.height()), cv::INTER_LINEAR,
                 cv::BORDER_CONSTANT, cv::Scalar::all(0));
  cv::convertScaleAbs(Warped, Bright, 1.5, (0.5 - 0.75 + Brightness) * 255);
  const QImage Shown(Bright.data, Bright.cols, Bright.rows, int(Bright.step), QImage::Format_RGB32);
  QPainter Painter(&Cell());
  Painter.drawImage(QPoint(0, 0), Shown);
}
#endif

// ------------------------------------------------------------- the run

struct TWay {
  const char* Name;
  std::function<void(const QImage&, const TRtSpMeData&)> Run;
  std::vector<double> Ms;
  QImage Painted;
};

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  const size_t N = V.size();
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

QString Figure(const std::vector<double>& Ms) {
  return QStringLiteral("%1 [%2-%3]")
      .arg(Median(Ms), 0, 'f', 3)
      .arg(*std::min_element(Ms.begin(), Ms.end()), 0, 'f', 3)
      .arg(*std::max_element(Ms.begin(), Ms.end()), 0, 'f', 3);
}

// The mean difference of the colour channels of two painted pictures.
double MeanDifference(const QImage& A, const QImage& B) {
  qint64 Sum = 0;
  for (int Y = 0; Y < A.height(); ++Y) {
    const auto* RowA = reinterpret_cast<const QRgb*>(A.constScanLine(Y));
    const auto* RowB = reinterpret_cast<const QRgb*>(B.constScanLine(Y));
    for (int X = 0; X < A.width(); ++X)
      Sum += std::abs(qRed(RowA[X]) - qRed(RowB[X])) + std::abs(qGreen(RowA[X]) - qGreen(RowB[X])) +
             std::abs(qBlue(RowA[X]) - qBlue(RowB[X]));
  }
  return double(Sum) / (3.0 * A.width() * A.height());
}

void WholeFrame(int Rounds, const char* Only) {
  const QImage& Raw = Frame();
  if (Only != nullptr) {
    // One way alone, for a profiler.
    const auto Run = std::strcmp(Only, "shared") == 0 ? OursShared
                     : std::strcmp(Only, "ours") == 0 ? Ours
                                                      : Straightforward;
    for (const double Angle : {0.0, 90.0, -90.0, 180.0, 17.5}) {
      const TRtSpMeData Rec = Settings(Angle);
      std::vector<double> Ms;
      for (int R = 0; R < Rounds; ++R) {
        const auto Start = std::chrono::steady_clock::now();
        Run(Raw, Rec);
        Ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
      }
      std::printf("%-6g %s\n", Angle, qPrintable(Figure(Ms)));
    }
    return;
  }
  std::vector<TWay> Ways{
      {"ours", Ours, {}, {}}, {"ours, two threads", OursShared, {}, {}}, {"straightforward", Straightforward, {}, {}}};
#if defined(QUORVANE_HAVE_OPENCV)
  Ways.push_back({"OpenCV", OpenCv, {}, {}});
  std::printf("Whole frame, 1920x1080 capture -> 960x540 cell, brightness %.2f, contrast 1.5; %d rounds taking "
              "turns; OpenCV %s with %d threads\n",
              Brightness, Rounds, CV_VERSION, cv::getNumThreads());
#else
  std::printf("Whole frame, 1920x1080 capture -> 960x540 cell, brightness %.2f, contrast 1.5; %d rounds taking "
              "turns; OpenCV not found: no OpenCV anchor (scripts/setup.sh --bench, then reconfigure)\n",
              Brightness, Rounds);
#endif
  std::printf("(two threads: the pass shared with a helper thread, as the worker does while a core is free)\n");
  std::printf("%-6s %-24s %-24s %-24s %-24s %-8s %-8s %-9s %s\n", "angle", "ours ms", "ours 2 threads ms",
              "straightforward ms", "OpenCV ms", "/OpenCV", "2t/OpenCV", "/straight",
              "mean diff vs straightforward, OpenCV");
  for (const double Angle : {0.0, 90.0, -90.0, 180.0, 17.5}) {
    const TRtSpMeData Rec = Settings(Angle);
    for (TWay& W : Ways) W.Ms.clear();
    const int Warm = 3;
    for (int R = 0; R < Warm + Rounds; ++R)
      for (size_t K = 0; K < Ways.size(); ++K) {
        TWay& W = Ways[(size_t(R) + K) % Ways.size()];  // each round starts with the next way
        const auto Start = std::chrono::steady_clock::now();
        W.Run(Raw, Rec);
        const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
        if (R >= Warm) W.Ms.push_back(Ms);
        if (R == Warm) W.Painted = Cell().copy();
      }
    if (Ways[0].Painted != Ways[1].Painted) {
      std::printf("%g: the two-thread frame differs from the one-thread frame\n", Angle);
      std::exit(1);
    }
    const double OursMs = Median(Ways[0].Ms);
    const double SharedMs = Median(Ways[1].Ms);
    const double StraightMs = Median(Ways[2].Ms);
    const bool WithCv = Ways.size() > 3;
    const double CvMs = WithCv ? Median(Ways[3].Ms) : 0;
    const QString CvFigure = WithCv ? Figure(Ways[3].Ms) : QStringLiteral("-");
    const QString CvRatio = WithCv ? QString::number(OursMs / CvMs, 'f', 2) : QStringLiteral("-");
    const QString SharedRatio = WithCv ? QString::number(SharedMs / CvMs, 'f', 2) : QStringLiteral("-");
    const QString CvDiff =
        WithCv ? QString::number(MeanDifference(Ways[0].Painted, Ways[3].Painted), 'f', 2) : QStringLiteral("-");
    std::printf("%-6g %-24s %-24s %-24s %-24s %-8s %-9s %-9s %.2f, %s\n", Angle, qPrintable(Figure(Ways[0].Ms)),
                qPrintable(Figure(Ways[1].Ms)), qPrintable(Figure(Ways[2].Ms)), qPrintable(CvFigure),
                qPrintable(CvRatio), qPrintable(SharedRatio), qPrintable(QString::number(OursMs / StraightMs, 'f', 3)),
                MeanDifference(Ways[0].Painted, Ways[2].Painted), qPrintable(CvDiff));
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication App(argc, argv);
  int Rounds = 41;
  const char* Only = nullptr;
  for (int I = 1; I < argc; ++I) {
    if (std::strncmp(argv[I], "--rounds=", 9) == 0)
      Rounds = std::max(1, std::atoi(argv[I] + 9));
    else if (std::strncmp(argv[I], "--only=", 7) == 0)
      Only = argv[I] + 7;
#if defined(QUORVANE_HAVE_OPENCV)
    else if (std::strncmp(argv[I], "--opencv-threads=", 17) == 0)
      cv::setNumThreads(std::max(1, std::atoi(argv[I] + 17)));
#endif
  }
  WholeFrame(Rounds, Only);
  return 0;
}
