#include "imaging/FrameTransformUnit.h"

#include <QColor>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVANE_TRANSFORM_AVX2 1
#endif

#include "imaging/FrameBandsUnit.h"
#include "imaging/FrameToneUnit.h"
#include "imaging/FrameWarpUnit.h"
#include "imaging/PixelBlendUnit.h"
#include "stores/LogUnit.h"

namespace {

bool UsableSelection(const QRectF& R) {
  return std::isfinite(R.left()) && std::isfinite(R.top()) && std::isfinite(R.right()) && std::isfinite(R.bottom()) &&
         R.left() < R.right() && R.top() < R.bottom();
}

// Turns the work picture about its centre into the middle of a picture of
// Turned's size.
QTransform Rotation(float Angle, const QSize& Turned) {
  QTransform T;
  T.translate(Turned.width() / 2.0, Turned.height() / 2.0);
  T.rotate(double(Angle));
  T.translate(-WorkPictureSize / 2.0, -WorkPictureSize / 2.0);
  return T;
}

bool PaintableFormat(QImage::Format Format) {
  return Format == QImage::Format_RGB32 || Format == QImage::Format_ARGB32 ||
         Format == QImage::Format_ARGB32_Premultiplied;
}

// Source drawn onto a transparent Target through Mapping, bilinear.
void DrawMapped(const QImage& Source, QImage& Target, const QTransform& Mapping) {
  QPainter Painter(&Target);
  Painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Onto transparent, copying is blending; outside the frame stays untouched.
  Painter.setCompositionMode(QPainter::CompositionMode_Source);
  Painter.setTransform(Mapping);
  Painter.drawImage(QPointF(0, 0), Source);
}

// Whether Source, drawn through Mapping, paints every pixel of Target (so
// clearing Target first would be wasted): Target's corners, a quarter pixel
// in, mapped back lie inside Source. A pixel is painted when its centre lies
// inside the drawn frame, so a quarter pixel leaves room for the drawing's
// rounding; a frame that ends exactly at Target's edges counts as covering.
bool CoversWhole(const QTransform& Mapping, const QSize& Source, const QSize& Target) {
  bool Invertible = false;
  const QTransform Back = Mapping.inverted(&Invertible);
  if (!Invertible) return false;
  const QRectF Inside(QPointF(0, 0), QSizeF(Source));
  const double Right = Target.width() - 0.25;
  const double Bottom = Target.height() - 0.25;
  for (const QPointF Corner :
       {QPointF(0.25, 0.25), QPointF(Right, 0.25), QPointF(0.25, Bottom), QPointF(Right, Bottom)})
    if (!Inside.contains(Back.map(Corner))) return false;
  return true;
}

// Destination(x, y) := Turned(y, width - 1 - x): the quarter turn that
// undoes QTransform(0, -1, 1, 0, 0, width), in blocks that stay in cache.
void TurnBack(const QImage& Turned, QImage& Destination) {
  const int Width = Destination.width();
  const int Height = Destination.height();
  uchar* Out = Destination.bits();
  const uchar* In = Turned.constBits();
  const qsizetype OutStride = Destination.bytesPerLine();
  const qsizetype InStride = Turned.bytesPerLine();
  constexpr int Block = 32;
  for (int Y0 = 0; Y0 < Height; Y0 += Block)
    for (int X0 = 0; X0 < Width; X0 += Block) {
      const int Y1 = std::min(Y0 + Block, Height);
      const int X1 = std::min(X0 + Block, Width);
      for (int Y = Y0; Y < Y1; ++Y) {
        auto* Row = reinterpret_cast<quint32*>(Out + Y * OutStride);
        for (int X = X0; X < X1; ++X) Row[X] = reinterpret_cast<const quint32*>(In + (Width - 1 - X) * InStride)[Y];
      }
    }
}

#if defined(QUORVANE_TRANSFORM_AVX2)
// One axis of the smooth scaling: the two source lines an output line is
// blended from (the same one at the edges) and the weight of the second,
// 0..255.
struct TTap {
  int First;
  int Second;
  quint32 Weight;
};

// The tap of a 16.16 position (of the upper neighbour, pixel centres at
// whole numbers) among Limit lines.
TTap Tap(int Fixed, int Limit) {
  int First = Fixed >> 16;
  int Second = First + 1;
  if (First < 0)
    First = Second = 0;
  else if (First >= Limit - 1)
    First = Second = Limit - 1;
  return {First, Second, quint32(Fixed & 0xffff) >> 8};
}

// Destination column x is taken from the source rows Rows[x], destination row
// y from the source columns Low + Columns[y]. Eight destination columns at a
// time: their source rows are blended once into Between (one entry per source
// column, the eight columns' pixels side by side), from which each
// destination row takes its eight pixels with one blend. Between is 32-byte
// aligned and holds Span (a multiple of 8) entries of eight pixels.
// Painted given, each pixel is stored as painted with that tone. Only the
// destination columns From..End (End excluded) are drawn.
__attribute__((target("avx2"))) void DrawTurnedAvx2(const uchar* In, qsizetype InStride, uchar* Out,
                                                    qsizetype OutStride, int From, int End, int Height,
                                                    const TTap* Rows, const TTap* Columns, int Low, int Span,
                                                    __m256i* Between, const TFrameTone* Painted) {
  const TToneLanes Lanes = Painted != nullptr ? ToneLanes(*Painted) : TToneLanes{};
  int X = From;
  for (; X + 8 <= End; X += 8) {
    const quint32* Upper[8];
    const quint32* Lower[8];
    __m256i W[8];
    __m256i Rest[8];
    for (int I = 0; I < 8; ++I) {
      const TTap& T = Rows[X + I];
      Upper[I] = reinterpret_cast<const quint32*>(In + T.First * InStride) + Low;
      Lower[I] = reinterpret_cast<const quint32*>(In + T.Second * InStride) + Low;
      W[I] = _mm256_set1_epi16(short(T.Weight));
      Rest[I] = _mm256_set1_epi16(short(256 - T.Weight));
    }
    // The source lines of the next eight columns are fetched into the cache
    // meanwhile, a cache line of each every other step.
    const int NextRows = std::min(8, std::max(0, End - (X + 8)));
    const uchar* Next[8];
    for (int I = 0; I < NextRows; ++I) Next[I] = In + Rows[X + 8 + I].First * InStride + qptrdiff(Low) * 4;
    for (int K = 0; K < Span; K += 8) {
      if ((K & 15) == 0)
        for (int I = 0; I < NextRows; ++I) _mm_prefetch(reinterpret_cast<const char*>(Next[I] + K * 4), _MM_HINT_T0);
      __m256i R[8];
      for (int I = 0; I < 8; ++I)
        R[I] = Blend8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Upper[I] + K)),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Lower[I] + K)), W[I], Rest[I]);
      // R[i] holds column x + i at source columns K..K+7; Between[K + k]
      // wants source column K + k of the eight columns: an 8 x 8 transpose.
      __m256i T[8];
      __m256i U[8];
      for (int I = 0; I < 8; I += 2) {
        T[I] = _mm256_unpacklo_epi32(R[I], R[I + 1]);
        T[I + 1] = _mm256_unpackhi_epi32(R[I], R[I + 1]);
      }
      for (int I = 0; I < 8; I += 4) {
        U[I] = _mm256_unpacklo_epi64(T[I], T[I + 2]);
        U[I + 1] = _mm256_unpackhi_epi64(T[I], T[I + 2]);
        U[I + 2] = _mm256_unpacklo_epi64(T[I + 1], T[I + 3]);
        U[I + 3] = _mm256_unpackhi_epi64(T[I + 1], T[I + 3]);
      }
      for (int I = 0; I < 4; ++I) {
        Between[K + I] = _mm256_permute2x128_si256(U[I], U[I + 4], 0x20);
        Between[K + I + 4] = _mm256_permute2x128_si256(U[I], U[I + 4], 0x31);
      }
    }
    for (int Y = 0; Y < Height; ++Y) {
      const TTap& T = Columns[Y];
      __m256i Pixels = Blend8(Between[T.First], Between[T.Second], _mm256_set1_epi16(short(T.Weight)),
                              _mm256_set1_epi16(short(256 - T.Weight)));
      if (Painted != nullptr) Pixels = PaintedPixels8(Pixels, *Painted, Lanes);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + Y * OutStride + X * 4), Pixels);
    }
  }
  for (; X < End; ++X) {
    const TTap& R = Rows[X];
    const auto* Upper = reinterpret_cast<const quint32*>(In + R.First * InStride) + Low;
    const auto* Lower = reinterpret_cast<const quint32*>(In + R.Second * InStride) + Low;
    for (int Y = 0; Y < Height; ++Y) {
      const TTap& T = Columns[Y];
      const quint32 Pixel = Blend(Blend(Upper[T.First], Lower[T.First], R.Weight),
                                  Blend(Upper[T.Second], Lower[T.Second], R.Weight), T.Weight);
      reinterpret_cast<quint32*>(Out + Y * OutStride)[X] = Painted != nullptr ? PaintedPixel(Pixel, *Painted) : Pixel;
    }
  }
}

#endif

// The quarter turn in one pass, without the turned picture:
// Destination(x, y) := Turned(y, width - 1 - x), Turned being Source drawn
// smoothly through the scale-only TurnedMapping. The sampling is the one of
// Qt's smooth drawing for a scale of up to 2:1 (16.16 positions of the pixel
// centres, restarted every 2048 pixels of a row; the two source rows blended
// first, then the two columns, 8-bit weights, each step truncated), so the
// pixels are those of DrawMapped and TurnBack. False, with Destination
// untouched, where this does not apply: no AVX2, other formats, a stronger
// downscale, sizes past 8192, or Source not covering every pixel (the
// caller's CoversWhole). Helper given, a thread of that pool draws some of
// the columns meanwhile.
bool DrawTurnedDirect(const QImage& Source, QImage& Destination, const QTransform& TurnedMapping,
                      const TFrameTone* Painted, QThreadPool* Helper) {
#if defined(QUORVANE_TRANSFORM_AVX2)
  if (!FrameTransformWideVectors || !HasAvx2()) return false;
  if (TurnedMapping.type() > QTransform::TxScale) return false;
  if (Destination.format() != (Painted != nullptr ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied) ||
      (Source.format() != QImage::Format_ARGB32_Premultiplied && Source.format() != QImage::Format_RGB32))
    return false;
  constexpr int Largest = 8192;  // keeps every 16.16 position within int
  const int Width = Destination.width();
  const int Height = Destination.height();
  const int SourceWidth = Source.width();
  const int SourceHeight = Source.height();
  if (Width > Largest || Height > Largest || SourceWidth > Largest || SourceHeight > Largest) return false;
  // The drawing's own inverse: it nudges the mapping by 1/65536 first.
  const QTransform Back = (QTransform::fromTranslate(1.0 / 65536, 1.0 / 65536) * TurnedMapping).inverted();
  const int StepX = int(Back.m11() * 65536);
  if (std::abs(StepX) > 2 * 65536) return false;

  // Read by both threads, written before either draws.
  std::vector<TTap> Columns(static_cast<size_t>(Height));
  std::vector<TTap> Rows(static_cast<size_t>(Width));
  // Turned's columns are Destination's rows; its rows, Destination's columns
  // from the right. Scale only: a column's source position is the same on
  // every row, a row's on every column.
  int Low = SourceWidth;
  int High = 0;
  int Fx = 0;
  for (int Y = 0; Y < Height; ++Y, Fx += StepX) {
    if (Y % 2048 == 0) Fx = int((Back.m11() * (Y + 0.5) + Back.dx()) * 65536) - 32768;
    Columns[size_t(Y)] = Tap(Fx, SourceWidth);
    Low = std::min(Low, Columns[size_t(Y)].First);
    High = std::max(High, Columns[size_t(Y)].Second);
  }
  for (int X = 0; X < Width; ++X) {
    const double Cy = (Width - 1 - X) + 0.5;
    Rows[size_t(X)] = Tap(int((Back.m22() * Cy + Back.dy()) * 65536) - 32768, SourceHeight);
  }
  const int Span = (High - Low + 1 + 7) & ~7;
  if (Span > SourceWidth) return false;
  Low = std::min(Low, SourceWidth - Span);
  for (TTap& T : Columns) {
    T.First -= Low;
    T.Second -= Low;
  }
  const uchar* In = Source.constBits();
  const qsizetype InStride = Source.bytesPerLine();
  uchar* Out = Destination.bits();  // detached here, before any band is drawn
  const qsizetype OutStride = Destination.bytesPerLine();
  // Bands of whole blocks of eight columns, each thread with its own
  // Between. A band writes a few bytes of every row: wide bands, so that the
  // two threads seldom write the same cache line at once.
  ForBands(0, Width, 64, Helper, [&](int, int From, int End) {
    thread_local std::vector<quint32> BetweenStore;
    BetweenStore.resize(size_t(Span) * 8 + 8);
    auto* Between = reinterpret_cast<__m256i*>((reinterpret_cast<quintptr>(BetweenStore.data()) + 31) & ~quintptr(31));
    DrawTurnedAvx2(In, InStride, Out, OutStride, From, End, Height, Rows.data(), Columns.data(), Low, Span, Between,
                   Painted);
  });
  return true;
#else
  Q_UNUSED(Source);
  Q_UNUSED(Destination);
  Q_UNUSED(TurnedMapping);
  Q_UNUSED(Painted);
  Q_UNUSED(Helper);
  return false;
#endif
}

}  // namespace

bool FrameTransformWideVectors = true;

QSize RotatedWorkSize(float Angle) {
  const double Radians = double(Angle) * M_PI / 180.0;
  const double C = std::fabs(std::cos(Radians));
  const double S = std::fabs(std::sin(Radians));
  if (!std::isfinite(C) || !std::isfinite(S)) return QSize(WorkPictureSize, WorkPictureSize);
  const int Side = int(std::trunc(WorkPictureSize * C + WorkPictureSize * S));
  return QSize(Side, Side);
}

QTransform FrameTransform(const QSize& SourceSize, const QSize& DestinationSize, const TRtSpMeData& Rec) {
  const QRectF& Sel = Rec.SelectionRect;
  if (SourceSize.isEmpty() || DestinationSize.isEmpty() || !UsableSelection(Sel)) return QTransform();
  QTransform M = QTransform::fromScale(WorkPictureBand.width() / SourceSize.width(),
                                       WorkPictureBand.height() / SourceSize.height()) *
                 QTransform::fromTranslate(WorkPictureBand.left(), WorkPictureBand.top());
  if (Rec.Angle != 0) M *= Rotation(Rec.Angle, RotatedWorkSize(Rec.Angle));
  M *= QTransform::fromTranslate(-Sel.left(), -Sel.top());
  M *= QTransform::fromScale(DestinationSize.width() / Sel.width(), DestinationSize.height() / Sel.height());
  return M;
}

namespace {

// The turned mapping of the quarter-turn renderings: into Destination turned
// by a quarter (rows along the source's rows when Mapping is a quarter turn).
QTransform TurnedMapping(const QTransform& Mapping, const QSize& Destination) {
  return Mapping * QTransform(0, -1, 1, 0, 0, Destination.width());
}

// Source drawn smoothly through Mapping into all of Destination (a paintable
// format), transparent where the frame does not reach; our own renderings
// shared with Helper's thread when given.
void Render(const QImage& Source, QImage& Destination, const QTransform& Mapping, QThreadPool* Helper) {
  const QTransform Turned = TurnedMapping(Mapping, Destination.size());
  const bool QuarterTurn = Turned.type() <= QTransform::TxScale;
  // Our own drawing wherever it applies, except at exact quarter turns,
  // which have theirs below.
  if (!QuarterTurn && FrameTransformWideVectors && WarpFrame(Source, Destination, Mapping, nullptr, Helper)) return;
  const QTransform Back = Mapping.inverted();
  if (std::fabs(Back.m12()) <= std::fabs(Back.m11())) {
    if (!CoversWhole(Mapping, Source.size(), Destination.size())) Destination.fill(Qt::transparent);
    DrawMapped(Source, Destination, Mapping);
    return;
  }
  // A destination row would run down the source's columns, a cache miss
  // per pixel. Draw instead into the destination turned by a quarter
  // (rows along the source's rows) and turn that back exactly.
  // At an exact quarter turn with the frame covering the destination, the
  // drawing and the turn are one pass. The turned picture is kept per
  // thread, so that a stream of frames allocates it once.
  const QSize TurnedSize(Destination.height(), Destination.width());
  const bool Covered = CoversWhole(Turned, Source.size(), TurnedSize);
  if (Covered && DrawTurnedDirect(Source, Destination, Turned, nullptr, Helper)) return;
  thread_local QImage TurnedPicture;
  if (TurnedPicture.size() != TurnedSize || TurnedPicture.format() != Destination.format())
    TurnedPicture = QImage(TurnedSize, Destination.format());
  if (!Covered) TurnedPicture.fill(Qt::transparent);
  DrawMapped(Source, TurnedPicture, Turned);
  TurnBack(TurnedPicture, Destination);
}

// The mapping of a frame drawn by Rec (transformed) or, Rec null, scaled
// whole; false when nothing is drawn (no source, an unusable selection).
bool MappingOf(const QImage& Source, const QSize& Destination, const TRtSpMeData* Rec, QTransform& Mapping) {
  if (Source.isNull() || Destination.isEmpty()) return false;
  if (Rec == nullptr) {
    Mapping = QTransform::fromScale(double(Destination.width()) / Source.width(),
                                    double(Destination.height()) / Source.height());
    return true;
  }
  if (!UsableSelection(Rec->SelectionRect)) return false;
  Mapping = FrameTransform(Source.size(), Destination, *Rec);
  return true;
}

// Destination (paintable) := Source drawn by Rec or scaled whole.
void RenderFrame(const QImage& Source, QImage& Destination, const TRtSpMeData* Rec, QThreadPool* Helper) {
  if (Destination.isNull()) return;
  if (!PaintableFormat(Destination.format()))
    Destination = QImage(Destination.size(), QImage::Format_ARGB32_Premultiplied);
  QTransform Mapping;
  if (!MappingOf(Source, Destination.size(), Rec, Mapping)) {
    Destination.fill(Qt::transparent);
    return;
  }
  Render(Source, Destination, Mapping, Helper);
}

}  // namespace

void ApplyTransform(const QImage& Source, QImage& Destination, const TRtSpMeData& Rec, QThreadPool* Helper) {
  try {
    RenderFrame(Source, Destination, &Rec, Helper);
  } catch (...) {
    LogException(QStringLiteral("ApplyTransform"));
  }
}

void ScaleFrame(const QImage& Source, QImage& Destination, QThreadPool* Helper) {
  try {
    RenderFrame(Source, Destination, nullptr, Helper);
  } catch (...) {
    LogException(QStringLiteral("ScaleFrame"));
  }
}

void PaintedFrame(const QImage& Source, QImage& Destination, const TRtSpMeData* Rec, const TFrameTone& Tone,
                  QThreadPool* Helper) {
  try {
    if (Destination.isNull()) return;
    if (Destination.format() != QImage::Format_RGB32 || !Destination.isDetached())
      Destination = QImage(Destination.size(), QImage::Format_RGB32);
    QTransform Mapping;
    if (!MappingOf(Source, Destination.size(), Rec, Mapping)) {
      Destination.fill(QColor(PaintedPixel(0, Tone)));
      return;
    }
    // In one pass where our renderings apply: the quarter turn covering the
    // destination, or our own drawing at any other angle.
    const QTransform Turned = TurnedMapping(Mapping, Destination.size());
    if (Turned.type() <= QTransform::TxScale) {
      const QSize TurnedSize(Destination.height(), Destination.width());
      if (CoversWhole(Turned, Source.size(), TurnedSize) &&
          DrawTurnedDirect(Source, Destination, Turned, &Tone, Helper))
        return;
    } else if (FrameTransformWideVectors && WarpFrame(Source, Destination, Mapping, &Tone, Helper)) {
      return;
    }
    // Else drawn, then painted, through a picture kept per thread.
    thread_local QImage Work;
    if (Work.size() != Destination.size()) Work = QImage(Destination.size(), QImage::Format_ARGB32_Premultiplied);
    Render(Source, Work, Mapping, Helper);
    PaintFrame(Work, Destination, Tone, Helper);
  } catch (...) {
    LogException(QStringLiteral("PaintedFrame"));
  }
}

QImage ApplyTransformReference(const QImage& Source, const QSize& DestinationSize, const TRtSpMeData& Rec) {
  QImage Destination(DestinationSize, QImage::Format_ARGB32_Premultiplied);
  if (Destination.isNull()) return Destination;
  Destination.fill(Qt::transparent);
  if (Source.isNull() || !UsableSelection(Rec.SelectionRect)) return Destination;

  QImage Work(WorkPictureSize, WorkPictureSize, QImage::Format_ARGB32_Premultiplied);
  Work.fill(Qt::transparent);
  {
    QPainter Painter(&Work);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Painter.drawImage(WorkPictureBand, Source);
  }
  if (Rec.Angle != 0) {
    QImage Turned(RotatedWorkSize(Rec.Angle), QImage::Format_ARGB32_Premultiplied);
    Turned.fill(Qt::transparent);
    {
      QPainter Painter(&Turned);
      Painter.setRenderHint(QPainter::SmoothPixmapTransform);
      Painter.setTransform(Rotation(Rec.Angle, Turned.size()));
      Painter.drawImage(QPointF(0, 0), Work);
    }
    Work = std::move(Turned);
  }
  QPainter Painter(&Destination);
  Painter.setRenderHint(QPainter::SmoothPixmapTransform);
  Painter.drawImage(QRectF(QPointF(0, 0), QSizeF(DestinationSize)), Work, Rec.SelectionRect);
  return Destination;
}
