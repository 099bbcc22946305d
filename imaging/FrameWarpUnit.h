#pragma once
// Our own smooth (bilinear) drawing of a picture through any affine mapping,
// for the direct view's frames at free angles: every destination pixel is
// written, from the four source pixels around the point its centre maps back
// to; source pixels outside the picture count as transparent, so the frame's
// edges fade over half a pixel and what lies beyond is transparent.
//
// Positions are 16.16 fixed point (the mapped pixel centre less half a pixel,
// each row's start from the exact mapping, then stepped), weights the upper 8
// bits of the fractions; the two source rows are blended first, then the two
// columns, each step (P * (256 - w) + Q * w) >> 8 per channel. The AVX2 path
// and the plain one give the same pixels. A frame that is only scaled or
// mirrored (each row along one source row) blends each row's two source
// lines once and then its columns, the same steps on the same pixels.

#include <QImage>
#include <QTransform>

class QThreadPool;
struct TFrameTone;

// Draws Source (RGB32 or ARGB32_Premultiplied) through Mapping (source to
// destination) into all of Destination. Painted null: the premultiplied
// result, into an ARGB32_Premultiplied Destination. Painted given: the result
// as painted with that tone (FrameToneUnit), into an RGB32 Destination.
// False, with Destination untouched, where this does not apply: other
// formats, a mapping that cannot be inverted, sizes past 8192 or positions
// past 16384 pixels. Helper given, a thread of that pool draws some of the
// rows meanwhile (FrameBandsUnit); the pixels are the same.
bool WarpFrame(const QImage& Source, QImage& Destination, const QTransform& Mapping, const TFrameTone* Painted,
               QThreadPool* Helper = nullptr);

// Whether WarpFrame may use AVX2 where the processor has it (the default).
extern bool FrameWarpWideVectors;
// Whether, with AVX2 allowed, turned frames may take AVX-512 (F and BW)
// where the processor has it (the default): sixteen pixels at a time, the
// same pixels.
extern bool FrameWarpAvx512;
