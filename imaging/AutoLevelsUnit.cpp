#include "imaging/AutoLevelsUnit.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "imaging/FrameBandsUnit.h"
#include "imaging/PixelBlendUnit.h"
#include "stores/LogUnit.h"

namespace {

constexpr int Border = 8;  // not measured: 8 pixels at the top and left, 7 at the bottom and right
constexpr int Sets = 8;    // sets of luminance counters, summed at the end
constexpr qsizetype SharedFrom = 1 << 18;  // pixels from which a second thread helps

bool TwoCores() {
  static const bool Two = QThread::idealThreadCount() > 1;
  return Two;
}

// round(R * 0.299 + G * 0.587 + B * 0.114) as double precision gives it. The
// exact value is (299 R + 587 G + 114 B) / 1000, at least 0.001 away from a
// half unless it is one, far more than the double sum can be off; so integer
// arithmetic decides every pixel but the ties, which take the double sum.
inline int Luminance(uint32_t Pixel) {
  const uint32_t R = (Pixel >> 16) & 0xFF;
  const uint32_t G = (Pixel >> 8) & 0xFF;
  const uint32_t B = Pixel & 0xFF;
  const uint32_t Scaled = 299 * R + 587 * G + 114 * B + 500;
  const uint32_t Level = Scaled / 1000;
  if (Level * 1000 != Scaled) return int(Level);
  return int(std::nearbyint(double(R) * 0.299 + double(G) * 0.587 + double(B) * 0.114));
}

bool DirectFormat(QImage::Format Format) {
  return Format == QImage::Format_RGB32 || Format == QImage::Format_ARGB32 ||
         Format == QImage::Format_ARGB32_Premultiplied;
}

// The per-cent share rule and the lookup table, from the 256 counters.
// False when the range is the full one (the table would be the identity).
bool MakeTable(const int32_t (&Histogram)[256], uint8_t (&Table)[256], int& Low, int& High) {
  int32_t Max = 0;
  for (const int32_t Count : Histogram) Max = Count > Max ? Count : Max;
  if (Max == 0) return false;
  int32_t Share[256];
  for (int V = 0; V < 256; ++V) Share[V] = int32_t(std::nearbyint(double(Histogram[V]) / double(Max) * 100.0));
  Low = 0;
  High = 0;
  for (int V = 0; V < 256; ++V)
    if (Share[V] > 4) {
      Low = V;
      break;
    }
  for (int V = 255; V >= 0; --V)
    if (Share[V] > 4) {
      High = V;
      break;
    }
  if (High - Low < 32) return false;
  for (int V = 0; V < 256; ++V) {
    const int W = V < Low ? Low : (V > High ? High : V);
    const double Entry = std::trunc(double(W - Low) / double(High - Low) * 256.0);
    Table[V] = uint8_t(Entry < 0 ? 0 : (Entry > 255 ? 255 : Entry));
  }
  return true;
}

constexpr int Block = 32;        // pixels whose levels the vector paths give at once
constexpr int ChunkPixels = 2048;  // levels written out before they are counted

// Counts N levels (a multiple of 8) into the sets, each of eight neighbours
// into its own set, read eight at a time. The levels were written out as a
// whole first, so no count waits on the store of the level it reads.
inline void CountLevels(const uint8_t* Levels, int N, int32_t (&Counts)[Sets][256]) {
  static_assert(Sets == 8, "one set per byte of a word");
  for (int I = 0; I < N; I += 8) {
    uint64_t W;
    std::memcpy(&W, Levels + I, 8);
    ++Counts[0][W & 0xFF];
    ++Counts[1][(W >> 8) & 0xFF];
    ++Counts[2][(W >> 16) & 0xFF];
    ++Counts[3][(W >> 24) & 0xFF];
    ++Counts[4][(W >> 32) & 0xFF];
    ++Counts[5][(W >> 40) & 0xFF];
    ++Counts[6][(W >> 48) & 0xFF];
    ++Counts[7][W >> 56];
  }
}

#if defined(__SSE2__)
// Four pixels' levels, in their order: 299 R + 587 G + 114 B + 500 by
// multiply-add on 16-bit lanes, the quotient by 1000 by a 64-bit product with
// ceil(2^32 / 1000) (exact below 2^32 / 704), ties through Luminance.
inline __m128i LevelsOfFour(const uint32_t* Pixels) {
  const __m128i Zero = _mm_setzero_si128();
  const __m128i Weights = _mm_setr_epi16(114, 587, 299, 0, 114, 587, 299, 0);
  const __m128i Half = _mm_set1_epi32(500);
  const __m128i Reciprocal = _mm_set1_epi32(4294968);
  const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Pixels));
  const __m128 A = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(V, Zero), Weights));
  const __m128 B = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(V, Zero), Weights));
  const __m128i Scaled = _mm_add_epi32(_mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(A, B, _MM_SHUFFLE(2, 0, 2, 0))),
                                                     _mm_castps_si128(_mm_shuffle_ps(A, B, _MM_SHUFFLE(3, 1, 3, 1)))),
                                       Half);
  const __m128 Even = _mm_castsi128_ps(_mm_mul_epu32(Scaled, Reciprocal));
  const __m128 Odd = _mm_castsi128_ps(_mm_mul_epu32(_mm_srli_epi64(Scaled, 32), Reciprocal));
  const __m128i Quotient = _mm_shuffle_epi32(_mm_castps_si128(_mm_shuffle_ps(Even, Odd, _MM_SHUFFLE(3, 1, 3, 1))),
                                             _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i Times1000 = _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(Quotient, 10), _mm_slli_epi32(Quotient, 5)),
                                          _mm_slli_epi32(Quotient, 3));
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(Scaled, Times1000)) == 0) return Quotient;
  return _mm_setr_epi32(Luminance(Pixels[0]), Luminance(Pixels[1]), Luminance(Pixels[2]), Luminance(Pixels[3]));
}

// The levels of N pixels (a multiple of Block) as bytes, in an order of
// their own.
void LevelsSse2(const uint32_t* Pixels, int N, uint8_t* Levels) {
  for (int X = 0; X < N; X += 16) {
    const __m128i Low = _mm_packs_epi32(LevelsOfFour(Pixels + X), LevelsOfFour(Pixels + X + 4));
    const __m128i High = _mm_packs_epi32(LevelsOfFour(Pixels + X + 8), LevelsOfFour(Pixels + X + 12));
    _mm_store_si128(reinterpret_cast<__m128i*>(Levels + X), _mm_packus_epi16(Low, High));
  }
}

#if defined(__x86_64__) || defined(__i386__)
#define QUORVANE_AUTOLEVELS_AVX2 1
// LevelsOfFour for eight pixels at once, on processors with AVX2.
__attribute__((target("avx2"))) inline __m256i LevelsOfEight(const uint32_t* Pixels) {
  const __m256i Zero = _mm256_setzero_si256();
  const __m256i Weights = _mm256_setr_epi16(114, 587, 299, 0, 114, 587, 299, 0, 114, 587, 299, 0, 114, 587, 299, 0);
  const __m256i Half = _mm256_set1_epi32(500);
  const __m256i Reciprocal = _mm256_set1_epi32(4294968);
  const __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Pixels));
  const __m256 A = _mm256_castsi256_ps(_mm256_madd_epi16(_mm256_unpacklo_epi8(V, Zero), Weights));
  const __m256 B = _mm256_castsi256_ps(_mm256_madd_epi16(_mm256_unpackhi_epi8(V, Zero), Weights));
  const __m256i Scaled =
      _mm256_add_epi32(_mm256_add_epi32(_mm256_castps_si256(_mm256_shuffle_ps(A, B, _MM_SHUFFLE(2, 0, 2, 0))),
                                        _mm256_castps_si256(_mm256_shuffle_ps(A, B, _MM_SHUFFLE(3, 1, 3, 1)))),
                       Half);
  const __m256i Even = _mm256_srli_epi64(_mm256_mul_epu32(Scaled, Reciprocal), 32);
  const __m256i Odd = _mm256_mul_epu32(_mm256_srli_epi64(Scaled, 32), Reciprocal);
  // Quotients back in the lanes of their sums: even lanes from Even's low
  // halves, odd lanes from Odd's high halves.
  const __m256i Quotient = _mm256_blend_epi32(Even, Odd, 0xAA);
  const __m256i Ties = _mm256_cmpeq_epi32(Scaled, _mm256_mullo_epi32(Quotient, _mm256_set1_epi32(1000)));
  if (_mm256_testz_si256(Ties, Ties)) return Quotient;
  return _mm256_setr_epi32(Luminance(Pixels[0]), Luminance(Pixels[1]), Luminance(Pixels[2]), Luminance(Pixels[3]),
                           Luminance(Pixels[4]), Luminance(Pixels[5]), Luminance(Pixels[6]), Luminance(Pixels[7]));
}

__attribute__((target("avx2"))) void LevelsAvx2(const uint32_t* Pixels, int N, uint8_t* Levels) {
  for (int X = 0; X < N; X += 32) {
    const __m256i Low = _mm256_packus_epi32(LevelsOfEight(Pixels + X), LevelsOfEight(Pixels + X + 8));
    const __m256i High = _mm256_packus_epi32(LevelsOfEight(Pixels + X + 16), LevelsOfEight(Pixels + X + 24));
    _mm256_store_si256(reinterpret_cast<__m256i*>(Levels + X), _mm256_packus_epi16(Low, High));
  }
}
#endif
#endif

// Counts the levels of the pixels From..To of one row (both included): the
// vector paths write a chunk's levels out, then they are counted.
void CountRow(const uint32_t* Row, int From, int To, bool Wide, int32_t (&Counts)[Sets][256]) {
  int X = From;
#if defined(__SSE2__)
  alignas(32) uint8_t Levels[ChunkPixels];
  while (To + 1 - X >= Block) {
    const int N = std::min((To + 1 - X) / Block * Block, ChunkPixels);
#if defined(QUORVANE_AUTOLEVELS_AVX2)
    if (Wide)
      LevelsAvx2(Row + X, N, Levels);
    else
#endif
      LevelsSse2(Row + X, N, Levels);
    CountLevels(Levels, N, Counts);
    X += N;
  }
#endif
  (void)Wide;
  for (; X <= To; ++X) ++Counts[X & (Sets - 1)][Luminance(Row[X])];
}

#if defined(__SSE2__)
// The table as arithmetic: entry = min(255, floor(256 w / span)) with
// w = clamp(v, Low, High) - Low, computed as (w * ceil(2^24 / span)) >> 16 in
// two 16-bit halves. Exact for every span from 32 to 255; Map checks it
// against the table before using it.
struct TLinearMap {
  __m128i Low, High, MulHigh, MulLow, Alpha;
};

TLinearMap MakeLinearMap(int Low, int High) {
  const uint32_t Span = uint32_t(High - Low);
  const uint32_t Multiplier = ((1u << 24) + Span - 1) / Span;
  return {_mm_set1_epi8(char(Low)), _mm_set1_epi8(char(High)), _mm_set1_epi16(short(Multiplier >> 16)),
          _mm_set1_epi16(short(Multiplier & 0xFFFF)), _mm_set1_epi32(int(0xFF000000u))};
}

bool LinearMapMatches(int Low, int High, const uint8_t (&Table)[256]) {
  const uint32_t Span = uint32_t(High - Low);
  const uint32_t Multiplier = ((1u << 24) + Span - 1) / Span;
  for (int V = 0; V < 256; ++V) {
    const uint32_t W = uint32_t((V < Low ? Low : (V > High ? High : V)) - Low);
    const uint32_t Entry = W * (Multiplier >> 16) + ((W * (Multiplier & 0xFFFF)) >> 16);
    if ((Entry > 255 ? 255 : Entry) != Table[V]) return false;
  }
  return true;
}

inline __m128i MapFour(__m128i V, const TLinearMap& M) {
  const __m128i Zero = _mm_setzero_si128();
  const __m128i W = _mm_subs_epu8(_mm_min_epu8(V, M.High), M.Low);
  const __m128i WLo = _mm_unpacklo_epi8(W, Zero);
  const __m128i WHi = _mm_unpackhi_epi8(W, Zero);
  const __m128i ELo = _mm_add_epi16(_mm_mullo_epi16(WLo, M.MulHigh), _mm_mulhi_epu16(WLo, M.MulLow));
  const __m128i EHi = _mm_add_epi16(_mm_mullo_epi16(WHi, M.MulHigh), _mm_mulhi_epu16(WHi, M.MulLow));
  const __m128i Mapped = _mm_packus_epi16(ELo, EHi);
  return _mm_or_si128(_mm_andnot_si128(M.Alpha, Mapped), _mm_and_si128(M.Alpha, V));
}

#if defined(QUORVANE_AUTOLEVELS_AVX2)
// MapFour for eight pixels at once.
__attribute__((target("avx2"))) void MapRowAvx2(uint32_t* Row, int& X, int Width, int Low, int High) {
  const uint32_t Span = uint32_t(High - Low);
  const uint32_t Multiplier = ((1u << 24) + Span - 1) / Span;
  const __m256i Zero = _mm256_setzero_si256();
  const __m256i LowV = _mm256_set1_epi8(char(Low));
  const __m256i HighV = _mm256_set1_epi8(char(High));
  const __m256i MulHigh = _mm256_set1_epi16(short(Multiplier >> 16));
  const __m256i MulLow = _mm256_set1_epi16(short(Multiplier & 0xFFFF));
  const __m256i Alpha = _mm256_set1_epi32(int(0xFF000000u));
  for (; X + 8 <= Width; X += 8) {
    auto* At = reinterpret_cast<__m256i*>(Row + X);
    const __m256i V = _mm256_loadu_si256(At);
    const __m256i W = _mm256_subs_epu8(_mm256_min_epu8(V, HighV), LowV);
    const __m256i WLo = _mm256_unpacklo_epi8(W, Zero);
    const __m256i WHi = _mm256_unpackhi_epi8(W, Zero);
    const __m256i ELo = _mm256_add_epi16(_mm256_mullo_epi16(WLo, MulHigh), _mm256_mulhi_epu16(WLo, MulLow));
    const __m256i EHi = _mm256_add_epi16(_mm256_mullo_epi16(WHi, MulHigh), _mm256_mulhi_epu16(WHi, MulLow));
    const __m256i Mapped = _mm256_packus_epi16(ELo, EHi);  // lane-wise, as the unpacks were
    _mm256_storeu_si256(At, _mm256_or_si256(_mm256_andnot_si256(Alpha, Mapped), _mm256_and_si256(Alpha, V)));
  }
}
#endif
#endif

inline uint32_t MapPixel(uint32_t P, const uint8_t (&Table)[256]) {
  return (P & 0xFF000000u) | (uint32_t(Table[(P >> 16) & 0xFF]) << 16) | (uint32_t(Table[(P >> 8) & 0xFF]) << 8) |
         Table[P & 0xFF];
}

// The rows From..End (End excluded) of the measured window counted into
// Counts.
void MeasureRows(const uchar* Bits, qsizetype Stride, int Width, int From, int End, bool Wide,
                 int32_t (&Counts)[Sets][256]) {
  for (int Y = From; Y < End; ++Y) {
    CountRow(reinterpret_cast<const uint32_t*>(Bits + Y * Stride), Border, Width - Border, Wide, Counts);
  }
}

// The rows From..End (End excluded) of the whole picture through the table;
// Linear: the table is the arithmetic map of Low..High.
void MapRows(uchar* Bits, qsizetype Stride, int Width, int From, int End, const uint8_t (&Table)[256], int Low,
             int High, bool Linear, bool Wide) {
#if defined(__SSE2__)
  const TLinearMap Map = MakeLinearMap(Low, High);
#endif
  for (int Y = From; Y < End; ++Y) {
    auto* Row = reinterpret_cast<uint32_t*>(Bits + Y * Stride);
    int X = 0;
#if defined(__SSE2__)
#if defined(QUORVANE_AUTOLEVELS_AVX2)
    if (Linear && Wide) MapRowAvx2(Row, X, Width, Low, High);
#endif
    if (Linear)
      for (; X + 4 <= Width; X += 4) {
        auto* At = reinterpret_cast<__m128i*>(Row + X);
        _mm_storeu_si128(At, MapFour(_mm_loadu_si128(At), Map));
      }
#endif
    (void)Low, (void)High, (void)Linear, (void)Wide;
    for (; X < Width; ++X) Row[X] = MapPixel(Row[X], Table);
  }
}

void Stretch(QImage& Bitmap, QThreadPool* Helper) {
  const int Width = Bitmap.width();
  const int Height = Bitmap.height();
  if (Width - Border < Border || Height - Border < Border) return;
  const uchar* Bits = Bitmap.constBits();
  if (Bits == nullptr) return;
  const qsizetype Stride = Bitmap.bytesPerLine();
#if defined(QUORVANE_AUTOLEVELS_AVX2)
  const bool Wide = AutoLevelsWideVectors && HasAvx2();
#else
  const bool Wide = false;
#endif
  // Bands of about 64 K pixels; two threads on pictures from a quarter of a
  // million pixels, where the helper's start costs little against the work.
  const int Rows = std::max(1, 65536 / Width);
  if (Helper == nullptr && AutoLevelsSecondCore && TwoCores()) Helper = QThreadPool::globalInstance();
  if (qsizetype(Width) * Height < SharedFrom) Helper = nullptr;

  // Measuring pass. Each thread has its own sets of counters, and several
  // sets each, so that runs of equal levels do not wait on each other's
  // increments.
  int32_t Counts[2][Sets][256] = {};
  ForBands(Border, Height - Border + 1, Rows, Helper,
           [&](int Worker, int From, int End) { MeasureRows(Bits, Stride, Width, From, End, Wide, Counts[Worker]); });
  int32_t Histogram[256];
  for (int V = 0; V < 256; ++V) {
    Histogram[V] = 0;
    for (int Worker = 0; Worker < 2; ++Worker)
      for (int Set = 0; Set < Sets; ++Set) Histogram[V] += Counts[Worker][Set][V];
  }

  uint8_t Table[256];
  int Low = 0;
  int High = 255;
  if (!MakeTable(Histogram, Table, Low, High)) return;

  // Mapping pass, over the whole picture.
  uchar* Writable = Bitmap.bits();
  if (Writable == nullptr) return;
#if defined(__SSE2__)
  const bool Linear = LinearMapMatches(Low, High, Table);
#else
  const bool Linear = false;
#endif
  ForBands(0, Height, Rows, Helper, [&](int, int From, int End) {
    MapRows(Writable, Stride, Width, From, End, Table, Low, High, Linear, Wide);
  });
}

}  // namespace

bool AutoLevelsWideVectors = true;
bool AutoLevelsSecondCore = false;

void DoAutoLevels(QImage& Bitmap, QThreadPool* Helper) {
  try {
    if (Bitmap.isNull()) return;
    const QImage::Format Format = Bitmap.format();
    if (DirectFormat(Format)) {
      Stretch(Bitmap, Helper);
      return;
    }
    Bitmap.convertTo(QImage::Format_ARGB32);
    Stretch(Bitmap, Helper);
    Bitmap.convertTo(Format);
  } catch (...) {
    LogException(QStringLiteral("DoAutoLevels"));
  }
}
