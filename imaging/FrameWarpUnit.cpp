#include "imaging/FrameWarpUnit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/FrameBandsUnit.h"
#include "imaging/FrameToneUnit.h"
#include "imaging/PixelBlendUnit.h"

bool FrameWarpWideVectors = true;
bool FrameWarpAvx512 = true;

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
  // The upper halves of the vector registers cleared before plain code
  // (the compiler leaves them set before a tail call): set, they slow the
  // thread's SSE code after by several times.
  _mm256_zeroupper();
  WarpRowPlain(S, Out + I, Count - I, Fx + I * StepX, Fy + I * StepY, StepX, StepY, Painted);
}

// GCC 12 takes the undefined pass-through inside its AVX-512 intrinsics for
// a read of an uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The 64-bit pairs at Base + First (low half) and Base + Second.
__attribute__((target("avx512f,avx512bw"))) inline __m128i Pair2(const uchar* Base, int First, int Second) {
  return _mm_castpd_si128(
      _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(Base + First))),
                   reinterpret_cast<const double*>(Base + Second)));
}

// Four 128-bit lanes of two 64-bit pairs each: those at Base + At[A], At[B]
// (the lowest lane), At[C], At[D], and so on.
__attribute__((target("avx512f,avx512bw"))) inline __m512 Pairs16(const uchar* Base, const int* At, int A, int B, int C,
                                                                  int D, int E, int F, int G, int H) {
  const __m256i Low =
      _mm256_inserti128_si256(_mm256_castsi128_si256(Pair2(Base, At[A], At[B])), Pair2(Base, At[C], At[D]), 1);
  const __m256i High =
      _mm256_inserti128_si256(_mm256_castsi128_si256(Pair2(Base, At[E], At[F])), Pair2(Base, At[G], At[H]), 1);
  return _mm512_castsi512_ps(_mm512_inserti64x4(_mm512_castsi256_si512(Low), High, 1));
}

// WarpRowAvx2 with sixteen pixels at a time, on processors with AVX-512 F
// and BW; the last few pixels of [First, Last) and the rest of the row as
// WarpRowAvx2 draws them.
__attribute__((target("avx512f,avx512bw"))) void WarpRowAvx512(const TSource& S, QRgb* Out, int Count, int Fx, int Fy,
                                                               int StepX, int StepY, int First, int Last,
                                                               qptrdiff Ahead, const TFrameTone* Painted) {
  WarpRowPlain(S, Out, First, Fx, Fy, StepX, StepY, Painted);
  const __m512i Lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const int StartX = Fx + First * StepX;
  const int StartY = Fy + First * StepY;
  __m512i X = _mm512_add_epi32(_mm512_set1_epi32(StartX), _mm512_mullo_epi32(Lanes, _mm512_set1_epi32(StepX)));
  __m512i Y = _mm512_add_epi32(_mm512_set1_epi32(StartY), _mm512_mullo_epi32(Lanes, _mm512_set1_epi32(StepY)));
  const __m512i StepX16 = _mm512_set1_epi32(StepX * 16);
  const __m512i StepY16 = _mm512_set1_epi32(StepY * 16);
  const __m512i Stride = _mm512_set1_epi32(int(S.Stride));
  const __m512i Whole = _mm512_set1_epi32(0x01000100);
  // A position's weight, its bits 8..15, into both 16-bit halves.
  const __m512i Weight = _mm512_set4_epi32(int(0x800d800du), int(0x80098009u), int(0x80058005u), int(0x80018001u));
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
  for (; I + 16 <= Last; I += 16) {
    alignas(64) int Offsets[16];
    _mm512_store_si512(Offsets, _mm512_add_epi32(_mm512_mullo_epi32(_mm512_srai_epi32(Y, 16), Stride),
                                                 _mm512_slli_epi32(_mm512_srai_epi32(X, 16), 2)));
    for (int K = 0; K < 16; K += 4) {
      _mm_prefetch(reinterpret_cast<const char*>(quintptr(Upper) + quintptr(Offsets[K] + Ahead)), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(quintptr(Lower) + quintptr(Offsets[K] + Ahead)), _MM_HINT_T0);
    }
    // As in WarpRowAvx2, per 128-bit lane.
    const __m512 UpperA = Pairs16(Upper, Offsets, 0, 1, 4, 5, 8, 9, 12, 13);
    const __m512 UpperB = Pairs16(Upper, Offsets, 2, 3, 6, 7, 10, 11, 14, 15);
    const __m512 LowerA = Pairs16(Lower, Offsets, 0, 1, 4, 5, 8, 9, 12, 13);
    const __m512 LowerB = Pairs16(Lower, Offsets, 2, 3, 6, 7, 10, 11, 14, 15);
    const __m512i P00 = _mm512_castps_si512(_mm512_shuffle_ps(UpperA, UpperB, 0x88));
    const __m512i P01 = _mm512_castps_si512(_mm512_shuffle_ps(UpperA, UpperB, 0xdd));
    const __m512i P10 = _mm512_castps_si512(_mm512_shuffle_ps(LowerA, LowerB, 0x88));
    const __m512i P11 = _mm512_castps_si512(_mm512_shuffle_ps(LowerA, LowerB, 0xdd));
    const __m512i Wy = _mm512_shuffle_epi8(Y, Weight);
    const __m512i Wx = _mm512_shuffle_epi8(X, Weight);
    const __m512i Ry = _mm512_sub_epi16(Whole, Wy);
    const __m512i Rx = _mm512_sub_epi16(Whole, Wx);
    __m512i P = Blend16(Blend16(P00, P10, Wy, Ry), Blend16(P01, P11, Wy, Ry), Wx, Rx);
    if (Tone != nullptr) P = PaintedPixels16(P, *Tone, ToneRule);
    _mm512_storeu_si512(Out + I, P);
    X = _mm512_add_epi32(X, StepX16);
    Y = _mm512_add_epi32(Y, StepY16);
  }
  WarpRowAvx2(S, Out + I, Count - I, Fx + I * StepX, Fy + I * StepY, StepX, StepY, 0, Last - I, Ahead, Painted);
}
#pragma GCC diagnostic pop

// What the rows of a frame that is only scaled (or mirrored) share: a row's
// position moves along one source row, the same columns on every row. The
// pixels [First, Last) of a row that starts at Fx read the source columns
// Low..High alone (both neighbours inside); the row's two source lines are
// blended into Between once, over those columns, and each pixel blends its
// two neighbours from there. A step of exactly one or two columns takes
// them with plain loads; any other, up to two columns, from the table
// Offsets (bytes into Between, of the left neighbour) and Weights (the
// weight in both 16-bit halves).
struct TScaledRows {
  int Fx = 0;
  int Columns = 0;  // the step when it is a whole one (-2, -1, 1 or 2), else 0
  int First = 0;
  int Last = 0;
  int Low = 0;
  int High = 0;
  std::vector<int> Offsets;
  std::vector<quint32> Weights;
};

// Eight entries of Line from At on.
__attribute__((target("avx2"))) inline __m256i Load8(const quint32* Line, int At) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Line + At));
}

// For a whole step of Step columns (-2, -1, 1 or 2): the left neighbours of
// eight pixels, the first at Between[At], and their right neighbours, each
// pixel's in its lane.
__attribute__((target("avx2"))) inline void Neighbours(const quint32* Between, int At, int Step, __m256i& Left,
                                                       __m256i& Right) {
  const __m256i Reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  switch (Step) {
    case 1:
      Left = Load8(Between, At);
      Right = Load8(Between, At + 1);
      return;
    case -1:
      Left = _mm256_permutevar8x32_epi32(Load8(Between, At - 7), Reverse);
      Right = _mm256_permutevar8x32_epi32(Load8(Between, At - 6), Reverse);
      return;
    default: {
      // Sixteen columns from the leftmost one read; the pixels take the even
      // ones and their right neighbours the odd ones.
      const int From = Step > 0 ? At : At - 14;
      const __m256 A = _mm256_castsi256_ps(Load8(Between, From));
      const __m256 B = _mm256_castsi256_ps(Load8(Between, From + 8));
      Left = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(A, B, 0x88)), 0xd8);
      Right = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(A, B, 0xdd)), 0xd8);
      if (Step < 0) {
        Left = _mm256_permutevar8x32_epi32(Left, Reverse);
        Right = _mm256_permutevar8x32_epi32(Right, Reverse);
      }
    }
  }
}

// The line a scaled row's pixels blend their columns from: its two source
// lines (the one at Fy and the next, both inside the source) blended with
// Fy's weight over the columns Rows.Low..Rows.High into Between, or the
// upper line itself where the lower one weighs nothing. The source lines of
// a few destination rows further down (Ahead bytes) are fetched into the
// cache meanwhile, a cache line of each every 64 bytes: each row starts two
// new streams, which the processor would pick up late.
__attribute__((target("avx2"))) const quint32* BlendedLineAvx2(const TSource& S, int Fy, const TScaledRows& Rows,
                                                               quint32* Between, qptrdiff Ahead) {
  const int Y = Fy >> 16;
  const quint32 Wy = quint32(Fy >> 8) & 0xff;
  const auto* Upper = reinterpret_cast<const quint32*>(S.Bits + Y * S.Stride) + Rows.Low;
  if (Wy == 0) return Upper;
  const auto* Lower = reinterpret_cast<const quint32*>(S.Bits + (Y + 1) * S.Stride) + Rows.Low;
  const int Span = Rows.High - Rows.Low + 1;
  const __m256i W = _mm256_set1_epi16(short(Wy));
  const __m256i Rest = _mm256_set1_epi16(short(256 - Wy));
  int C = 0;
  for (; C + 8 <= Span; C += 8) {
    if ((C & 15) == 0) {
      _mm_prefetch(reinterpret_cast<const char*>(quintptr(Upper + C) + quintptr(Ahead)), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(quintptr(Lower + C) + quintptr(Ahead)), _MM_HINT_T0);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Between + C),
                        Blend8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Upper + C)),
                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Lower + C)), W, Rest));
  }
  for (; C < Span; ++C) Between[C] = Blend(Upper[C], Lower[C], Wy);
  return Between;
}

// The pixels From..To of a scaled row (within Rows.First..Rows.Last), each
// blending its two neighbours from Line (BlendedLineAvx2), eight at a time;
// the last few as WarpRowPlain draws them.
__attribute__((target("avx2"))) void ScaledPixelsAvx2(const TSource& S, QRgb* Out, int From, int To, int Fy, int StepX,
                                                      const TScaledRows& Rows, const quint32* Line,
                                                      const TFrameTone* Painted) {
  // The tone, copied: the stores into Out cannot be taken to change it.
  const TFrameTone* Tone = Painted;
  TFrameTone Local;
  TToneLanes ToneRule{};
  if (Painted != nullptr) {
    Local = *Painted;
    Tone = &Local;
    ToneRule = ToneLanes(Local);
  }
  const __m256i Whole = _mm256_set1_epi32(0x01000100);
  const int Columns = Rows.Columns;
  const int Fx = Rows.Fx + From * StepX;
  const __m256i Fixed = _mm256_set1_epi32(int((quint32(Fx >> 8) & 0xff) * 0x10001u));
  const uchar* Base = reinterpret_cast<const uchar*>(Line);
  int I = From;
  for (int K = 0; I + 8 <= To; I += 8, K += 8) {
    __m256i Left;
    __m256i Right;
    __m256i Wx;
    if (Columns != 0) {
      Neighbours(Line, (Fx >> 16) - Rows.Low + K * Columns, Columns, Left, Right);
      Wx = Fixed;
    } else {
      const int* At = Rows.Offsets.data() + (I - Rows.First);
      const __m256 A = Pairs(Base, At, 0, 1, 4, 5);
      const __m256 B = Pairs(Base, At, 2, 3, 6, 7);
      Left = _mm256_castps_si256(_mm256_shuffle_ps(A, B, 0x88));
      Right = _mm256_castps_si256(_mm256_shuffle_ps(A, B, 0xdd));
      Wx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Rows.Weights.data() + (I - Rows.First)));
    }
    __m256i P = Blend8(Left, Right, Wx, _mm256_sub_epi16(Whole, Wx));
    if (Tone != nullptr) P = PaintedPixels8(P, *Tone, ToneRule);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + I), P);
  }
  _mm256_zeroupper();  // as at the end of WarpRowAvx2
  WarpRowPlain(S, Out + I, To - I, Rows.Fx + I * StepX, Fy, StepX, 0, Painted);
}

// One destination row of a scaled frame whose two source lines (at Fy and
// the next) lie inside the source: the pixels Rows.First..Rows.Last through
// their blended line (Between holds Rows.High - Rows.Low + 1 entries, the
// caller's), the rest as WarpRowPlain draws them.
__attribute__((target("avx2"))) void ScaledRowAvx2(const TSource& S, QRgb* Out, int Count, int Fy, int StepX,
                                                   const TScaledRows& Rows, quint32* Between, qptrdiff Ahead,
                                                   const TFrameTone* Painted) {
  const quint32* Line = BlendedLineAvx2(S, Fy, Rows, Between, Ahead);
  WarpRowPlain(S, Out, Rows.First, Rows.Fx, Fy, StepX, 0, Painted);
  ScaledPixelsAvx2(S, Out, Rows.First, Rows.Last, Fy, StepX, Rows, Line, Painted);
  _mm256_zeroupper();  // as at the end of WarpRowAvx2
  WarpRowPlain(S, Out + Rows.Last, Count - Rows.Last, Rows.Fx + Rows.Last * StepX, Fy, StepX, 0, Painted);
}

// GCC 12 takes the undefined pass-through inside its AVX-512 intrinsics for
// a read of an uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// ScaledRowAvx2 with sixteen pixels at a time, on processors with AVX-512 F
// and BW; the few inner pixels left over as ScaledPixelsAvx2 draws them.
__attribute__((target("avx512f,avx512bw"))) void ScaledRowAvx512(const TSource& S, QRgb* Out, int Count, int Fy,
                                                                 int StepX, const TScaledRows& Rows, quint32* Between,
                                                                 qptrdiff Ahead, const TFrameTone* Painted) {
  const int Y = Fy >> 16;
  const quint32 Wy = quint32(Fy >> 8) & 0xff;
  const quint32* Line = reinterpret_cast<const quint32*>(S.Bits + Y * S.Stride) + Rows.Low;
  if (Wy != 0) {
    // As BlendedLineAvx2 does.
    const quint32* Upper = Line;
    const auto* Lower = reinterpret_cast<const quint32*>(S.Bits + (Y + 1) * S.Stride) + Rows.Low;
    const int Span = Rows.High - Rows.Low + 1;
    const __m512i W = _mm512_set1_epi16(short(Wy));
    const __m512i Rest = _mm512_set1_epi16(short(256 - Wy));
    int C = 0;
    for (; C + 16 <= Span; C += 16) {
      _mm_prefetch(reinterpret_cast<const char*>(quintptr(Upper + C) + quintptr(Ahead)), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(quintptr(Lower + C) + quintptr(Ahead)), _MM_HINT_T0);
      _mm512_storeu_si512(Between + C, Blend16(_mm512_loadu_si512(Upper + C), _mm512_loadu_si512(Lower + C), W, Rest));
    }
    for (; C < Span; ++C) Between[C] = Blend(Upper[C], Lower[C], Wy);
    Line = Between;
  }
  WarpRowPlain(S, Out, Rows.First, Rows.Fx, Fy, StepX, 0, Painted);
  // The tone, copied: the stores into Out cannot be taken to change it.
  const TFrameTone* Tone = Painted;
  TFrameTone Local;
  TToneLanes ToneRule{};
  if (Painted != nullptr) {
    Local = *Painted;
    Tone = &Local;
    ToneRule = ToneLanes(Local);
  }
  const __m512i Whole = _mm512_set1_epi32(0x01000100);
  const int Columns = Rows.Columns;
  const int Fx = Rows.Fx + Rows.First * StepX;
  const __m512i Fixed = _mm512_set1_epi32(int((quint32(Fx >> 8) & 0xff) * 0x10001u));
  // For whole steps: the lanes of the left neighbours among 32 columns read
  // from the leftmost one on (their right neighbours are the next lanes),
  // and the lanes in reverse.
  const __m512i Even = Columns > 0 ? _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30)
                                   : _mm512_setr_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
  const __m512i One = _mm512_set1_epi32(1);
  const __m512i Reverse = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const uchar* Base = reinterpret_cast<const uchar*>(Line);
  const int Start = (Fx >> 16) - Rows.Low;  // Line's entry of the first pixel's left neighbour
  int I = Rows.First;
  for (int K = 0; I + 16 <= Rows.Last; I += 16, K += 16) {
    __m512i Left;
    __m512i Right;
    __m512i Wx = Fixed;
    const int At = Start + K * Columns;
    switch (Columns) {
      case 1:
        Left = _mm512_loadu_si512(Line + At);
        Right = _mm512_loadu_si512(Line + At + 1);
        break;
      case -1:
        Left = _mm512_permutexvar_epi32(Reverse, _mm512_loadu_si512(Line + At - 15));
        Right = _mm512_permutexvar_epi32(Reverse, _mm512_loadu_si512(Line + At - 14));
        break;
      case 2:
      case -2: {
        const quint32* From = Columns > 0 ? Line + At : Line + At - 30;
        const __m512i A = _mm512_loadu_si512(From);
        const __m512i B = _mm512_loadu_si512(From + 16);
        Left = _mm512_permutex2var_epi32(A, Even, B);
        Right = _mm512_permutex2var_epi32(A, _mm512_add_epi32(Even, One), B);
        break;
      }
      default: {
        const int* Offsets = Rows.Offsets.data() + (I - Rows.First);
        const __m512 A = Pairs16(Base, Offsets, 0, 1, 4, 5, 8, 9, 12, 13);
        const __m512 B = Pairs16(Base, Offsets, 2, 3, 6, 7, 10, 11, 14, 15);
        Left = _mm512_castps_si512(_mm512_shuffle_ps(A, B, 0x88));
        Right = _mm512_castps_si512(_mm512_shuffle_ps(A, B, 0xdd));
        Wx = _mm512_loadu_si512(Rows.Weights.data() + (I - Rows.First));
      }
    }
    __m512i P = Blend16(Left, Right, Wx, _mm512_sub_epi16(Whole, Wx));
    if (Tone != nullptr) P = PaintedPixels16(P, *Tone, ToneRule);
    _mm512_storeu_si512(Out + I, P);
  }
  ScaledPixelsAvx2(S, Out, I, Rows.Last, Fy, StepX, Rows, Line, Painted);
  _mm256_zeroupper();  // as at the end of WarpRowAvx2
  WarpRowPlain(S, Out + Rows.Last, Count - Rows.Last, Rows.Fx + Rows.Last * StepX, Fy, StepX, 0, Painted);
}
#pragma GCC diagnostic pop
#endif

#if defined(__x86_64__) || defined(__i386__)
// The shared part of a scaled frame's rows that start at Fx, stepping
// StepX; false where they would gain nothing (no pixel with both neighbours
// inside, or a step past two columns, where the blend of whole source lines
// would do more than the pixels need).
bool PrepareScaledRows(const TSource& S, int Width, int Fx, int StepX, TScaledRows& Rows) {
  if (std::abs(StepX) > 2 * 65536) return false;
  qint64 First = 0;
  qint64 Last = Width;
  Within(Fx, StepX, 0, (qint64(S.Width) - 1) * 65536 - 1, First, Last);
  First = std::clamp<qint64>(First, 0, Width);
  Last = std::clamp<qint64>(Last, First, Width);
  if (Last - First < 8) return false;
  Rows.Fx = Fx;
  Rows.First = int(First);
  Rows.Last = int(Last);
  const int FirstColumn = (Fx + Rows.First * StepX) >> 16;
  const int LastColumn = (Fx + (Rows.Last - 1) * StepX) >> 16;
  Rows.Low = std::min(FirstColumn, LastColumn);
  Rows.High = std::max(FirstColumn, LastColumn) + 1;
  Rows.Columns = StepX != 0 && StepX % 65536 == 0 ? StepX / 65536 : 0;
  if (Rows.Columns == 0) {
    Rows.Offsets.resize(size_t(Rows.Last - Rows.First));
    Rows.Weights.resize(size_t(Rows.Last - Rows.First));
    for (int K = 0; K < Rows.Last - Rows.First; ++K) {
      const int At = Fx + (Rows.First + K) * StepX;
      Rows.Offsets[size_t(K)] = ((At >> 16) - Rows.Low) * 4;
      Rows.Weights[size_t(K)] = (quint32(At >> 8) & 0xff) * 0x10001u;
    }
  }
  return true;
}

// A line of Count entries of this thread's own, kept for the next frame.
quint32* BetweenLine(int Count) {
  thread_local std::vector<quint32> Line;
  if (Line.size() < size_t(Count)) Line.resize(size_t(Count));
  return Line.data();
}
#endif

}  // namespace

bool WarpFrame(const QImage& Source, QImage& Destination, const QTransform& Mapping, const TFrameTone* Painted,
               QThreadPool* Helper) {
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
  // Each row's positions start from the exact mapping of its first pixel.
  const auto RowStart = [&Back](int Y, int& Fx, int& Fy) {
    const QPointF Start = Back.map(QPointF(0.5, Y + 0.5));
    Fx = int(std::lround((Start.x() - 0.5) * 65536));
    Fy = int(std::lround((Start.y() - 0.5) * 65536));
  };
#if defined(__x86_64__) || defined(__i386__)
  const bool Wide = FrameWarpWideVectors && HasAvx2();
  const bool Widest = Wide && FrameWarpAvx512 && HasAvx512();
  // Where the source of a few destination rows further down lies, in bytes.
  constexpr int RowsAhead = 4;
  const qptrdiff Ahead =
      qptrdiff(std::lround(Back.m22() * RowsAhead)) * S.Stride + qptrdiff(std::lround(Back.m21() * RowsAhead)) * 4;
  // A row that stays on its source row and starts where the first does (a
  // frame scaled or mirrored, not turned) is drawn through its blended
  // source lines.
  TScaledRows Scaled;
  bool ScaledFrame = false;
  if (Wide && StepY == 0) {
    int Fx = 0;
    int Fy = 0;
    RowStart(0, Fx, Fy);
    ScaledFrame = PrepareScaledRows(S, Width, Fx, StepX, Scaled);
  }
#endif
  // The destination is detached here, once, before any band is drawn.
  uchar* const Bits = Destination.bits();
  const qsizetype OutStride = Destination.bytesPerLine();
  ForBands(0, Height, std::max(1, 16384 / Width), Helper, [&](int, int From, int End) {
    for (int Y = From; Y < End; ++Y) {
      int Fx = 0;
      int Fy = 0;
      RowStart(Y, Fx, Fy);
      auto* Out = reinterpret_cast<QRgb*>(Bits + Y * OutStride);
#if defined(__x86_64__) || defined(__i386__)
      if (ScaledFrame && Fx == Scaled.Fx && (Fy >> 16) >= 0 && (Fy >> 16) < S.Height - 1) {
        quint32* Between = BetweenLine(Scaled.High - Scaled.Low + 1);
        if (Widest)
          ScaledRowAvx512(S, Out, Width, Fy, StepX, Scaled, Between, Ahead, Painted);
        else
          ScaledRowAvx2(S, Out, Width, Fy, StepX, Scaled, Between, Ahead, Painted);
        continue;
      }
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
        if (Widest)
          WarpRowAvx512(S, Out, Width, Fx, Fy, StepX, StepY, int(First), int(Last), Ahead, Painted);
        else
          WarpRowAvx2(S, Out, Width, Fx, Fy, StepX, StepY, int(First), int(Last), Ahead, Painted);
        continue;
      }
#endif
      WarpRowPlain(S, Out, Width, Fx, Fy, StepX, StepY, Painted);
    }
  });
  return true;
}
