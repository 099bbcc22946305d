#include "imaging/FrameWarpUnit.h"

#include <algorithm>
#include <cmath>

#include "imaging/FrameToneUnit.h"
#include "imaging/PixelBlendUnit.h"

bool FrameWarpWideVectors = true;

namespace {

constexpr int Largest = 8192;     // sides of either picture
constexpr double Farthest = 16384;  // source positions, in pixels, keep 16.16 within int

struct TSource {
  const uchar* Bits;
  qsizetype Stride;
  int Width;
  int Height;
  QRgb At(int X, int Y) const {
    if (unsigned(X) >= unsigned(Width) || unsigned(Y) >= unsigned(Height)) return 0;
    return reinterpret_cast<const QRgb*>(Bits + Y * Stride)[X];
  }
};

// The pixel at the 16.16 source position (Fx, Fy).
inline QRgb Sample(const TSource& S, int Fx, int Fy) {
  const int X = Fx >> 16;
  const int Y = Fy >> 16;
  const quint32 Wx = quint32(Fx >> 8) & 0xff;
  const quint32 Wy = quint32(Fy >> 8) & 0xff;
  QRgb P00, P01, P10, P11;
  if (unsigned(X) < unsigned(S.Width - 1) && unsigned(Y) < unsigned(S.Height - 1)) {
    const auto* Upper = reinterpret_cast<const QRgb*>(S.Bits + Y * S.Stride) + X;
    const auto* Lower = reinterpret_cast<const QRgb*>(S.Bits + (Y + 1) * S.Stride) + X;
    P00 = Upper[0];
    P01 = Upper[1];
    P10 = Lower[0];
    P11 = Lower[1];
  } else {
    P00 = S.At(X, Y);
    P01 = S.At(X + 1, Y);
    P10 = S.At(X, Y + 1);
    P11 = S.At(X + 1, Y + 1);
  }
  return Blend(Blend(P00, P10, Wy), Blend(P01, P11, Wy), Wx);
}

qint64 FloorDiv(qint64 A, qint64 B) {
  const qint64 Q = A / B;
  return (A % B != 0 && ((A < 0) != (B < 0))) ? Q - 1 : Q;
}
qint64 CeilDiv(qint64 A, qint64 B) { return -FloorDiv(-A, B); }

// Narrows [First, Last) to the steps I with Low <= F + I * Step <= High. An
// empty range (Last <= First) stays empty.
void Within(qint64 F, qint64 Step, qint64 Low, qint64 High, qint64& First, qint64& Last) {
  if (Step == 0) {
    if (F < Low || F > High) Last = std::min(Last, First);
    return;
  }
  const qint64 From = Step > 0 ? CeilDiv(Low - F, Step) : CeilDiv(High - F, Step);
  const qint64 To = Step > 0 ? FloorDiv(High - F, Step) : FloorDiv(Low - F, Step);
  First = std::max(First, From);
  Last = std::min(Last, To + 1);
}

// One destination row: Count pixels from (Fx, Fy), stepping (StepX, StepY).
void WarpRowPlain(const TSource& S, QRgb* Out, int Count, int Fx, int Fy, int StepX, int StepY,
                  const TFrameTone* Painted) {
  for (int X = 0; X < Count; ++X, Fx += StepX, Fy += StepY) {
    const QRgb P = Sample(S, Fx, Fy);
    Out[X] = Painted != nullptr ? PaintedPixel(P, *Painted) : P;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The 64-bit pairs at Base + At[A], At[B] (low half) and At[C], At[D].
__attribute__((target("avx2"))) inline __m256 Pairs(const uchar* Base, const int* At, int A, int B, int C, int D) {
  const __m128i Low = _mm_castpd_si128(
      _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(Base + At[A]))),
                   reinterpret_cast<const double*>(Base + At[B])));
  const __m128i High = _mm_castpd_si128(
      _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(Base + At[C]))),
                   reinterpret_cast<const double*>(Base + At[D])));
  return _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(Low), High, 1));
}

// WarpRowPlain, eight pixels at a time for the pixels [First, Last) whose
// four neighbours all lie inside the source.
__attribute__((target("avx2"))) void WarpRowAvx2(const TSource& S, QRgb* Out, int Count, int Fx, int Fy, int StepX,
                                                 int StepY, int First, int Last, qptrdiff Ahead,
                                                 const TFrameTone* Painted) {
  WarpRowPlain(S, Out, First, Fx, Fy, StepX, StepY, Painted);
  const __m256i Lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const int StartX = Fx + First * StepX;
  const int StartY = Fy + First * StepY;
  __m256i X = _mm256_add_epi32(_mm256_set1_epi32(StartX), _mm256_mullo_epi32(Lanes, _mm256_set1_epi32(StepX)));
  __m256i Y = _mm256_add_epi32(_mm256_set1_epi32(StartY), _mm256_mullo_epi32(Lanes, _mm256_set1_epi32(StepY)));
  const __m256i StepX8 = _mm256_set1_epi32(StepX * 8);
  const __m256i StepY8 = _mm256_set1_epi32(StepY * 8);
  const __m256i Stride = _mm256_set1_epi32(int(S.Stride));
  const __m256i Whole = _mm256_set1_epi32(0x01000100);
  // A position's weight, its bits 8..15, into both 16-bit halves.
  const __m256i Weight = _mm256_setr_epi8(1, -128, 1, -128, 5, -128, 5, -128, 9, -128, 9, -128, 13, -128, 13, -128, 1,
                                          -128, 1, -128, 5, -128, 5, -128, 9, -128, 9, -128, 13, -128, 13, -128);
  const uchar* Upper = S.Bits;
  const uchar* Lower = S.Bits + S.Stride;
  // The tone, copied: the stores into Out cannot be taken to change it.
  const TFrameTone* Tone = Painted;
  TFrameTone Local;
  TToneLanes ToneRule{};
  if (Painted != nullptr) {
    Local = *Painted;
    Tone = &Local;
    ToneRule = ToneLanes(Local);
  }
  int I = First;
  for (; I + 8 <= Last; I += 8) {
    alignas(32) int Offsets[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(Offsets),
                       _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(Y, 16), Stride),
                                        _mm256_slli_epi32(_mm256_srai_epi32(X, 16), 2)));
    // The source lines of a few destination rows further down are fetched
    // into the cache meanwhile: turned, they lie across many rows, where the
    // processor does not guess them; scaled, each row starts a new stream.
    // A hint only: it may point past the picture.
    for (int K = 0; K < 8; K += 4) {
      _mm_prefetch(reinterpret_cast<const char*>(quintptr(Upper) + quintptr(Offsets[K] + Ahead)), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(quintptr(Lower) + quintptr(Offsets[K] + Ahead)), _MM_HINT_T0);
    }
    // Each pixel's two neighbours on a row are one 64-bit load; pixels
    // 0, 1, 4, 5 and 2, 3, 6, 7 are loaded together, so that the pairs
    // split back into pixel order within each 128-bit half.
    const __m256 UpperA = Pairs(Upper, Offsets, 0, 1, 4, 5);
    const __m256 UpperB = Pairs(Upper, Offsets, 2, 3, 6, 7);
    const __m256 LowerA = Pairs(Lower, Offsets, 0, 1, 4, 5);
    const __m256 LowerB = Pairs(Lower, Offsets, 2, 3, 6, 7);
    const __m256i P00 = _mm256_castps_si256(_mm256_shuffle_ps(UpperA, UpperB, 0x88));
    const __m256i P01 = _mm256_castps_si256(_mm256_shuffle_ps(UpperA, UpperB, 0xdd));
    const __m256i P10 = _mm256_castps_si256(_mm256_shuffle_ps(LowerA, LowerB, 0x88));
    const __m256i P11 = _mm256_castps_si256(_mm256_shuffle_ps(LowerA, LowerB, 0xdd));
    const __m256i Wy = _mm256_shuffle_epi8(Y, Weight);
    const __m256i Wx = _mm256_shuffle_epi8(X, Weight);
    const __m256i Ry = _mm256_sub_epi16(Whole, Wy);
    const __m256i Rx = _mm256_sub_epi16(Whole, Wx);
    __m256i P = Blend8(Blend8(P00, P10, Wy, Ry), Blend8(P01, P11, Wy, Ry), Wx, Rx);
    if (Tone != nullptr) P = PaintedPixels8(P, *Tone, ToneRule);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + I), P);
    X = _mm256_add_epi32(X, StepX8);
    Y = _mm256_add_epi32(Y, StepY8);
  }
  WarpRowPlain(S, Out + I, Count - I, Fx + I * StepX, Fy + I * StepY, StepX, StepY, Painted);
}
#endif

}  // namespace

bool WarpFrame(const QImage& Source, QImage& Destination, const QTransform& Mapping, const TFrameTone* Painted) {
  const auto SourceFormat = Source.format();
  if (SourceFormat != QImage::Format_RGB32 && SourceFormat != QImage::Format_ARGB32_Premultiplied) return false;
  if (Destination.format() != (Painted != nullptr ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied))
    return false;
  const int Width = Destination.width();
  const int Height = Destination.height();
  if (Source.isNull() || Destination.isNull() || Width > Largest || Height > Largest || Source.width() > Largest ||
      Source.height() > Largest)
    return false;
  if (Mapping.type() == QTransform::TxProject) return false;
  bool Invertible = false;
  const QTransform Back = Mapping.inverted(&Invertible);
  if (!Invertible) return false;
  for (const QPointF Corner : {QPointF(0, 0), QPointF(Width, 0), QPointF(0, Height), QPointF(Width, Height)}) {
    const QPointF At = Back.map(Corner);
    if (!(std::fabs(At.x()) < Farthest && std::fabs(At.y()) < Farthest)) return false;
  }
  const TSource S{Source.constBits(), Source.bytesPerLine(), Source.width(), Source.height()};
  const int StepX = int(std::lround(Back.m11() * 65536));
  const int StepY = int(std::lround(Back.m12() * 65536));
#if defined(__x86_64__) || defined(__i386__)
  const bool Wide = FrameWarpWideVectors && HasAvx2();
  // Where the source of a few destination rows further down lies, in bytes.
  constexpr int RowsAhead = 4;
  const qptrdiff Ahead =
      qptrdiff(std::lround(Back.m22() * RowsAhead)) * S.Stride + qptrdiff(std::lround(Back.m21() * RowsAhead)) * 4;
#endif
  for (int Y = 0; Y < Height; ++Y) {
    const QPointF Start = Back.map(QPointF(0.5, Y + 0.5));
    const int Fx = int(std::lround((Start.x() - 0.5) * 65536));
    const int Fy = int(std::lround((Start.y() - 0.5) * 65536));
    auto* Out = reinterpret_cast<QRgb*>(Destination.scanLine(Y));
#if defined(__x86_64__) || defined(__i386__)
    if (Wide) {
      // The pixels whose four neighbours lie inside the source.
      qint64 First = 0;
      qint64 Last = Width;
      Within(Fx, StepX, 0, (qint64(S.Width) - 1) * 65536 - 1, First, Last);
      Within(Fy, StepY, 0, (qint64(S.Height) - 1) * 65536 - 1, First, Last);
      // Both ends within the row, the range empty where the narrowing
      // left none.
      First = std::clamp<qint64>(First, 0, Width);
      Last = std::clamp<qint64>(Last, First, Width);
      WarpRowAvx2(S, Out, Width, Fx, Fy, StepX, StepY, int(First), int(Last), Ahead, Painted);
      continue;
    }
#endif
    WarpRowPlain(S, Out, Width, Fx, Fy, StepX, StepY, Painted);
  }
  return true;
}
