#include "imaging/AutoLevelsUnit.h"

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "stores/LogUnit.h"

namespace {

constexpr int Border = 8;  // not measured: 8 pixels at the top and left, 7 at the bottom and right
constexpr int Sets = 8;    // sets of luminance counters, summed at the end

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

#if defined(__SSE2__)
// Four pixels' luminance counted at once: 299 R + 587 G + 114 B + 500 by
// multiply-add on 16-bit lanes, the quotient by 1000 by a 64-bit product
// with ceil(2^32 / 1000) (exact below 2^32 / 704), ties through Luminance.
void CountRow(const uint32_t* Row, int From, int To, int32_t (&Counts)[Sets][256]) {
  const __m128i Zero = _mm_setzero_si128();
  const __m128i Weights = _mm_setr_epi16(114, 587, 299, 0, 114, 587, 299, 0);
  const __m128i Half = _mm_set1_epi32(500);
  const __m128i Reciprocal = _mm_set1_epi32(4294968);
  alignas(16) int32_t Level[4];
  int X = From;
  for (; X + 3 <= To; X += 4) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + X));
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
    const int Ties = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(Scaled, Times1000)));
    _mm_store_si128(reinterpret_cast<__m128i*>(Level), Quotient);
    if (Ties != 0)
      for (int I = 0; I < 4; ++I)
        if (Ties & (1 << I)) Level[I] = Luminance(Row[X + I]);
    const int Set = (X - From) & 4;  // alternate groups take the other four sets
    ++Counts[Set][Level[0]];
    ++Counts[Set + 1][Level[1]];
    ++Counts[Set + 2][Level[2]];
    ++Counts[Set + 3][Level[3]];
  }
  for (; X <= To; ++X) ++Counts[0][Luminance(Row[X])];
}

#if defined(__x86_64__) || defined(__i386__)
#define QUORVANE_AUTOLEVELS_AVX2 1
// The same count for eight pixels at once, on processors with AVX2. The
// lanes come out in another order, which a histogram does not mind; a group
// with a tie is counted pixel by pixel.
__attribute__((target("avx2"))) void CountRowAvx2(const uint32_t* Row, int From, int To, int32_t (&Counts)[Sets][256]) {
  const __m256i Zero = _mm256_setzero_si256();
  const __m256i Weights = _mm256_setr_epi16(114, 587, 299, 0, 114, 587, 299, 0, 114, 587, 299, 0, 114, 587, 299, 0);
  const __m256i Half = _mm256_set1_epi32(500);
  const __m256i Reciprocal = _mm256_set1_epi32(4294968);
  alignas(32) int32_t Level[8];
  int X = From;
  for (; X + 7 <= To; X += 8) {
    const __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Row + X));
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
    const __m256i Times1000 = _mm256_mullo_epi32(Quotient, _mm256_set1_epi32(1000));
    if (!_mm256_testz_si256(_mm256_cmpeq_epi32(Scaled, Times1000), _mm256_cmpeq_epi32(Scaled, Times1000))) {
      for (int I = 0; I < 8; ++I) ++Counts[I][Luminance(Row[X + I])];
      continue;
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(Level), Quotient);
    ++Counts[0][Level[0]];
    ++Counts[1][Level[1]];
    ++Counts[2][Level[2]];
    ++Counts[3][Level[3]];
    ++Counts[4][Level[4]];
    ++Counts[5][Level[5]];
    ++Counts[6][Level[6]];
    ++Counts[7][Level[7]];
  }
  for (; X <= To; ++X) ++Counts[0][Luminance(Row[X])];
}

bool HasAvx2() {
  static const bool Has = __builtin_cpu_supports("avx2");
  return Has;
}
#endif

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
#else
void CountRow(const uint32_t* Row, int From, int To, int32_t (&Counts)[Sets][256]) {
  int X = From;
  for (; X + 3 <= To; X += 4) {
    ++Counts[0][Luminance(Row[X])];
    ++Counts[1][Luminance(Row[X + 1])];
    ++Counts[2][Luminance(Row[X + 2])];
    ++Counts[3][Luminance(Row[X + 3])];
  }
  for (; X <= To; ++X) ++Counts[0][Luminance(Row[X])];
}
#endif

inline uint32_t MapPixel(uint32_t P, const uint8_t (&Table)[256]) {
  return (P & 0xFF000000u) | (uint32_t(Table[(P >> 16) & 0xFF]) << 16) | (uint32_t(Table[(P >> 8) & 0xFF]) << 8) |
         Table[P & 0xFF];
}

void Stretch(QImage& Bitmap) {
  const int Width = Bitmap.width();
  const int Height = Bitmap.height();
  if (Width - Border < Border || Height - Border < Border) return;

  // Measuring pass. Several sets of counters, so that runs of equal levels
  // do not wait on each other's increments.
  int32_t Counts[Sets][256] = {};
  const uchar* Bits = Bitmap.constBits();
  if (Bits == nullptr) return;
  const qsizetype Stride = Bitmap.bytesPerLine();
#if defined(QUORVANE_AUTOLEVELS_AVX2)
  const bool Wide = AutoLevelsWideVectors && HasAvx2();
#endif
  for (int Y = Border; Y <= Height - Border; ++Y) {
    const auto* Row = reinterpret_cast<const uint32_t*>(Bits + Y * Stride);
#if defined(QUORVANE_AUTOLEVELS_AVX2)
    if (Wide) {
      CountRowAvx2(Row, Border, Width - Border, Counts);
      continue;
    }
#endif
    CountRow(Row, Border, Width - Border, Counts);
  }
  int32_t Histogram[256];
  for (int V = 0; V < 256; ++V) {
    Histogram[V] = 0;
    for (int Set = 0; Set < Sets; ++Set) Histogram[V] += Counts[Set][V];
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
  const TLinearMap Map = MakeLinearMap(Low, High);
#endif
  for (int Y = 0; Y < Height; ++Y) {
    auto* Row = reinterpret_cast<uint32_t*>(Writable + Y * Stride);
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
    for (; X < Width; ++X) Row[X] = MapPixel(Row[X], Table);
  }
}

}  // namespace

bool AutoLevelsWideVectors = true;

void DoAutoLevels(QImage& Bitmap) {
  try {
    if (Bitmap.isNull()) return;
    const QImage::Format Format = Bitmap.format();
    if (DirectFormat(Format)) {
      Stretch(Bitmap);
      return;
    }
    Bitmap.convertTo(QImage::Format_ARGB32);
    Stretch(Bitmap);
    Bitmap.convertTo(Format);
  } catch (...) {
    LogException(QStringLiteral("DoAutoLevels"));
  }
}
