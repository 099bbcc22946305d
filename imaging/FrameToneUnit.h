#pragma once
// The direct view's frame as it is painted: the processed frame (premultiplied
// ARGB) laid over the paint box's black ground, with the brightness/contrast
// effect applied to its colours, as one opaque picture (RGB32) that painting
// only copies.
//
// The effect is a table over the levels 0..255 of each colour channel:
//   Table[v] = clamp((v * Factor + Offset) >> 7, 0, 255)
// with Factor = round(Contrast * 128) and Offset = round(128 * 255 * (0.5 -
// 0.5 * Contrast + Brightness)) + 64: the level (v / 255 - 0.5) * Contrast +
// 0.5 + Brightness rounded to the nearest step (halves up), to within one
// level. A painted pixel of alpha a and premultiplied colour c becomes
//   opaque:       Table[c] per channel;
//   translucent:  the colour unpremultiplied, looked up, premultiplied by a
//                 again (what drawing the looked-up picture over black gives);
// and without the effect simply c (the colour over black). Alpha is 255.

#include <QImage>
#include <QRgb>
#include <QtGlobal>

class QThreadPool;

struct TFrameTone {
  bool Enabled = false;  // off: the colours are kept
  uchar Table[256] = {};
  int Factor = 128;  // the table's rule, for the wide path (see above)
  int Offset = 64;
  // Whether the rule can run on 16-bit lanes (0 <= Factor <= 257); else
  // every level is looked up.
  bool Lanes = true;
};

// The table of the effect with Contrast and Brightness (-1..1), enabled.
TFrameTone ContrastTone(double Contrast, double Brightness);

// One premultiplied pixel as painted (see above).
inline QRgb PaintedPixel(QRgb Pixel, const TFrameTone& Tone) {
  if (!Tone.Enabled) return Pixel | 0xff000000u;
  const uint Alpha = qAlpha(Pixel);
  if (Alpha == 255) return qRgb(Tone.Table[qRed(Pixel)], Tone.Table[qGreen(Pixel)], Tone.Table[qBlue(Pixel)]);
  if (Alpha == 0) return 0xff000000u;
  const QRgb Plain = qUnpremultiply(Pixel);
  return qPremultiply(qRgba(Tone.Table[qRed(Plain)], Tone.Table[qGreen(Plain)], Tone.Table[qBlue(Plain)], int(Alpha))) |
         0xff000000u;
}

// Count pixels of a premultiplied row as painted, into Out (which may be In).
void PaintRow(const QRgb* In, QRgb* Out, int Count, const TFrameTone& Tone);

// Source (RGB32 or ARGB32_Premultiplied; other formats are converted first)
// as painted into Destination, which becomes RGB32 of Source's size (its
// memory is reused when it already is and no other picture shares it).
// Helper given, a thread of that pool paints some of the rows meanwhile
// (FrameBandsUnit), joined before the call returns.
void PaintFrame(const QImage& Source, QImage& Destination, const TFrameTone& Tone, QThreadPool* Helper = nullptr);

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Table for sixteen levels on 16-bit lanes, by the table's rule with
// saturating steps (a sum past 65535 gives 511, packed to 255; one below 0
// gives 0).
__attribute__((target("avx2"))) inline __m256i ToneLevels16(__m256i Levels, __m256i Factor, __m256i Up,
                                                            __m256i Down) {
  return _mm256_srli_epi16(_mm256_subs_epu16(_mm256_adds_epu16(_mm256_mullo_epi16(Levels, Factor), Up), Down), 7);
}

// The table's rule for the wide path, ready in 16-bit lanes.
struct TToneLanes {
  __m256i Factor;
  __m256i Up;    // the offset when positive
  __m256i Down;  // minus the offset when negative
};
__attribute__((target("avx2"))) inline TToneLanes ToneLanes(const TFrameTone& Tone) {
  const int Offset = qBound(-65535, Tone.Offset, 65535);
  return {_mm256_set1_epi16(short(Tone.Factor)), _mm256_set1_epi16(short(quint16(Offset > 0 ? Offset : 0))),
          _mm256_set1_epi16(short(quint16(Offset < 0 ? -Offset : 0)))};
}

// PaintedPixel for eight pixels (Lanes from ToneLanes(Tone)); the
// translucent ones through the plain rule. Only for functions compiled for
// AVX2.
__attribute__((target("avx2"))) inline __m256i PaintedPixels8(__m256i Pixels, const TFrameTone& Tone,
                                                              const TToneLanes& Lanes) {
  const __m256i Opaque = _mm256_set1_epi32(int(0xff000000u));
  if (!Tone.Enabled) return _mm256_or_si256(Pixels, Opaque);
  const bool AllOpaque =
      _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(Pixels, Opaque), Opaque)) == -1;
  if (AllOpaque && Tone.Lanes) {
    const __m256i Zero = _mm256_setzero_si256();
    const __m256i Low = ToneLevels16(_mm256_unpacklo_epi8(Pixels, Zero), Lanes.Factor, Lanes.Up, Lanes.Down);
    const __m256i High = ToneLevels16(_mm256_unpackhi_epi8(Pixels, Zero), Lanes.Factor, Lanes.Up, Lanes.Down);
    return _mm256_or_si256(_mm256_packus_epi16(Low, High), Opaque);
  }
  alignas(32) QRgb Each[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(Each), Pixels);
  for (QRgb& P : Each) P = PaintedPixel(P, Tone);
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(Each));
}

// ToneLevels16 for 32 levels, on processors with AVX-512 F and BW.
__attribute__((target("avx512f,avx512bw"))) inline __m512i ToneLevels32(__m512i Levels, __m512i Factor, __m512i Up,
                                                                        __m512i Down) {
  return _mm512_srli_epi16(_mm512_subs_epu16(_mm512_adds_epu16(_mm512_mullo_epi16(Levels, Factor), Up), Down), 7);
}

// PaintedPixels8 for sixteen pixels, on processors with AVX-512 F and BW
// (Lanes from ToneLanes(Tone)).
__attribute__((target("avx512f,avx512bw"))) inline __m512i PaintedPixels16(__m512i Pixels, const TFrameTone& Tone,
                                                                           const TToneLanes& Lanes) {
  const __m512i Opaque = _mm512_set1_epi32(int(0xff000000u));
  if (!Tone.Enabled) return _mm512_or_si512(Pixels, Opaque);
  if (Tone.Lanes && _mm512_cmpeq_epi32_mask(_mm512_and_si512(Pixels, Opaque), Opaque) == 0xffff) {
    const __m512i Zero = _mm512_setzero_si512();
    const __m512i Factor = _mm512_broadcast_i64x4(Lanes.Factor);
    const __m512i Up = _mm512_broadcast_i64x4(Lanes.Up);
    const __m512i Down = _mm512_broadcast_i64x4(Lanes.Down);
    const __m512i Low = ToneLevels32(_mm512_unpacklo_epi8(Pixels, Zero), Factor, Up, Down);
    const __m512i High = ToneLevels32(_mm512_unpackhi_epi8(Pixels, Zero), Factor, Up, Down);
    return _mm512_or_si512(_mm512_packus_epi16(Low, High), Opaque);
  }
  alignas(64) QRgb Each[16];
  _mm512_store_si512(Each, Pixels);
  for (QRgb& P : Each) P = PaintedPixel(P, Tone);
  return _mm512_load_si512(Each);
}
#endif
