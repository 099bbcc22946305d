/*
 * Turns contrast and brightness into a tone, then paints premultiplied rows with it. PaintFrame
 * settles formats and destination memory first, then hands bands of rows to ForBands; each band
 * goes through PaintRow, which picks the eight-pixel path or the plain one per row. The tone is
 * only read meanwhile, so both threads can share it.
 */
#include "imaging/FrameToneUnit.h"

#include <algorithm>
#include <cmath>

#include "imaging/FrameBandsUnit.h"
#include "imaging/PixelBlendUnit.h"

namespace {

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void PaintRowAvx2(const QRgb* In, QRgb* Out, int Count, const TFrameTone& Tone) {
  const TToneLanes Lanes = ToneLanes(Tone);
  int X = 0;
  for (; X + 8 <= Count; X += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + X),
                        PaintedPixels8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(In + X)), Tone, Lanes));
  // The last Count % 8 pixels go one by one, so nothing past the row's end is read or written.
  for (; X < Count; ++X) Out[X] = PaintedPixel(In[X], Tone);
}
#endif

}  // namespace

TFrameTone ContrastTone(double Contrast, double Brightness) {
  TFrameTone Tone;
  Tone.Enabled = true;
  // Must precede the clamp, which lets NaN through to lround.
  if (!std::isfinite(Contrast)) Contrast = 1;
  if (!std::isfinite(Brightness)) Brightness = 0;
  // Keeps Factor within ±8192 and Offset near 3.2 million at most, so the table's sums fit an int.
  Contrast = std::clamp(Contrast, -64.0, 64.0);
  Brightness = std::clamp(Brightness, -64.0, 64.0);
  Tone.Factor = int(std::lround(Contrast * 128));
  // The added 64 is half of 128, so the shift rounds to nearest. Contrast 2, brightness 0: Factor
  // 256, Offset -16256, and level 128 gives 16512 >> 7 = 129.
  Tone.Offset = int(std::lround(128 * 255 * (0.5 - 0.5 * Contrast + Brightness))) + 64;
  // 255 * 257 = 65535 still fits an unsigned 16-bit lane; 258 would wrap, as would a negative
  // factor.
  Tone.Lanes = Tone.Factor >= 0 && Tone.Factor <= 257;
  for (int V = 0; V < 256; ++V) Tone.Table[V] = uchar(std::clamp((V * Tone.Factor + Tone.Offset) >> 7, 0, 255));
  return Tone;
}

void PaintRow(const QRgb* In, QRgb* Out, int Count, const TFrameTone& Tone) {
#if defined(__x86_64__) || defined(__i386__)
  if (HasAvx2()) {
    PaintRowAvx2(In, Out, Count, Tone);
    return;
  }
#endif
  for (int X = 0; X < Count; ++X) Out[X] = PaintedPixel(In[X], Tone);
}

void PaintFrame(const QImage& Source, QImage& Destination, const TFrameTone& Tone, QThreadPool* Helper) {
  if (Source.isNull()) {
    Destination = QImage();
    return;
  }
  QImage Converted;
  const QImage* In = &Source;
  // Plain ARGB32 is converted too, since PaintedPixel expects premultiplied colours.
  if (Source.format() != QImage::Format_RGB32 && Source.format() != QImage::Format_ARGB32_Premultiplied) {
    Converted = Source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    In = &Converted;
  }
  // A destination that shares its memory with another picture is not
  // written into.
  if (Destination.size() != In->size() || Destination.format() != QImage::Format_RGB32 ||
      !Destination.isDetached() || Destination.constBits() == In->constBits())
    Destination = QImage(In->size(), QImage::Format_RGB32);
  const uchar* InBits = In->constBits();
  const qsizetype InStride = In->bytesPerLine();
  uchar* OutBits = Destination.bits();  // detached here, before any band is painted
  const qsizetype OutStride = Destination.bytesPerLine();
  const int Width = In->width();
  // Bands hold about 16384 pixels, at least one row: 8 rows at width 1920.
  ForBands(0, In->height(), std::max(1, 16384 / std::max(1, Width)), Helper, [&](int, int From, int End) {
    for (int Y = From; Y < End; ++Y)
      PaintRow(reinterpret_cast<const QRgb*>(InBits + Y * InStride), reinterpret_cast<QRgb*>(OutBits + Y * OutStride),
               Width, Tone);
  });
}
