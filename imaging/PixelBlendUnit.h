#pragma once
// The blend step the smooth drawings share, and the processor check that
// picks their wide-vector paths.

#include <QtGlobal>

// Whether the processor runs AVX2 (asked once).
bool HasAvx2();
// Whether it runs AVX-512 with byte and word lanes (F and BW; asked once).
bool HasAvx512();

// Per channel (P * (256 - W) + Q * W) >> 8, W in 0..256.
inline quint32 Blend(quint32 P, quint32 Q, quint32 W) {
  const quint32 Rest = 256 - W;
  const quint32 RedBlue = (((P & 0xff00ff) * Rest + (Q & 0xff00ff) * W) >> 8) & 0xff00ff;
  const quint32 AlphaGreen = ((((P >> 8) & 0xff00ff) * Rest + ((Q >> 8) & 0xff00ff) * W) >> 8) & 0xff00ff;
  return RedBlue | (AlphaGreen << 8);
}

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Blend for eight pixels; W and Rest (256 - W) hold each pixel's weight in
// both 16-bit halves of its lane. No lane overflows:
// 255 * (256 - W) + 255 * W < 65536.
__attribute__((target("avx2"))) inline __m256i Blend8(__m256i P, __m256i Q, __m256i W, __m256i Rest) {
  const __m256i Mask = _mm256_set1_epi32(0x00ff00ff);
  const __m256i RedBlue = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(P, Mask), Rest),
                                                             _mm256_mullo_epi16(_mm256_and_si256(Q, Mask), W)),
                                            8);
  const __m256i AlphaGreen = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(P, 8), Rest),
                                              _mm256_mullo_epi16(_mm256_srli_epi16(Q, 8), W));
  return _mm256_or_si256(RedBlue, _mm256_andnot_si256(Mask, AlphaGreen));
}

// Blend8 for sixteen pixels, on processors with AVX-512 F and BW.
__attribute__((target("avx512f,avx512bw"))) inline __m512i Blend16(__m512i P, __m512i Q, __m512i W, __m512i Rest) {
  const __m512i Mask = _mm512_set1_epi32(0x00ff00ff);
  const __m512i RedBlue = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(P, Mask), Rest),
                                                             _mm512_mullo_epi16(_mm512_and_si512(Q, Mask), W)),
                                            8);
  const __m512i AlphaGreen = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(P, 8), Rest),
                                              _mm512_mullo_epi16(_mm512_srli_epi16(Q, 8), W));
  return _mm512_or_si512(RedBlue, _mm512_andnot_si512(Mask, AlphaGreen));
}
#endif
