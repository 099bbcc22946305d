/*
 * Tells callers whether the processor runs AVX2, or both AVX-512 F and BW; off x86 the answer is
 * plainly false.
 */
#include "imaging/PixelBlendUnit.h"

bool HasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool Has = __builtin_cpu_supports("avx2");
  return Has;
#else
  return false;
#endif
}

bool HasAvx512() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool Has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return Has;
#else
  return false;
#endif
}
