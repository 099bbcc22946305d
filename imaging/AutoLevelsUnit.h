#pragma once
// Auto levels: stretches the well-populated luminance range of a picture onto
// 0..255, the same mapping for red, green and blue.
//
// The luminance L = round(R * 0.299 + G * 0.587 + B * 0.114) (double
// precision, ties to even) is counted for the pixels at 8 <= x <= width - 8
// and 8 <= y <= height - 8. Each level's count becomes its share of the
// largest count in per cent (rounded, ties to even); low and high are the
// first levels from below and from above with a share above 4 per cent. When
// high - low < 32 (or no level qualifies) the range is 0..255, which leaves
// the picture unchanged. Every pixel, border included, then has each colour
// channel v replaced by trunc((clamp(v, low, high) - low) / (high - low) * 256)
// limited to 0..255; alpha is never changed.

#include <QImage>

class QThreadPool;

// In place. Nothing for a null picture, nor for one of 15 pixels or less in
// width or height (no pixel is measured). Pictures in the 32-bit formats
// (RGB32, ARGB32, ARGB32_Premultiplied: bytes blue, green, red, alpha) are
// changed directly; any other format is converted to ARGB32 for the work and
// back. Safe on any thread for a picture no other thread uses meanwhile.
// Failures are logged under "DoAutoLevels"; the picture is left as far as the
// work had got. Helper given, a thread of that pool shares both passes on
// pictures of a quarter of a million pixels or more (FrameBandsUnit): the
// same result, joined before the call returns.
void DoAutoLevels(QImage& Bitmap, QThreadPool* Helper = nullptr);

// Whether the measuring pass may use AVX2 where the processor has it (the
// default); off, it takes the baseline path. Both give the same result; the
// switch lets tests check each.
extern bool AutoLevelsWideVectors;

// Whether, without a Helper, a second thread (from Qt's global pool) shares
// both passes on pictures of a quarter of a million pixels or more, where
// the processor has two cores or more. Off by default: on a busy two-core
// machine (the program with four players is one) the helper found its core
// taken and the pass was no faster. Both give the same result; tests check
// each.
extern bool AutoLevelsSecondCore;
