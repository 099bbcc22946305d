#pragma once
// The crop and rotate of one direct-view frame, in the geometry the crop and
// rotate tool edits:
//  1. the work picture, 1920 x 1920 and transparent, holds the frame scaled
//     into the band from (0, 420) to (1920, 1500);
//  2. unless Angle is 0, the work picture turns about its centre by Angle
//     degrees (positive clockwise on screen) into a picture just large enough
//     for the turned square (RotatedWorkSize), centred in it;
//  3. the part SelectionRect of that picture, scaled onto the whole
//     destination, is the result; what lies outside the band is transparent.
//
// Both renderings run on any thread for pictures no other thread uses
// meanwhile; neither throws. A SelectionRect that is empty (not left < right
// and top < bottom) or not finite, or a null source, gives a transparent
// destination.

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include "core/VideoTypesUnit.h"

constexpr int WorkPictureSize = 1920;
// The band the frame is scaled into.
const QRectF WorkPictureBand(0, 420, 1920, 1080);

// The size of the work picture turned by Angle degrees: each side
// trunc(1920 * (|cos| + |sin|)); 1920 x 1920 for 0 and 90.
QSize RotatedWorkSize(float Angle);

// The mapping of the three steps in one: from a source of SourceSize to a
// destination of DestinationSize (the identity for an empty selection).
QTransform FrameTransform(const QSize& SourceSize, const QSize& DestinationSize, const TRtSpMeData& Rec);

// The fast rendering: Destination is cleared to transparent and Source drawn
// onto it once, through FrameTransform, with smooth (bilinear) sampling; no
// work picture is made. When the rows of the destination would run along the
// source's columns (angles nearer a quarter turn), the drawing goes into a
// quarter-turned picture (one kept per thread), whose pixels are then turned
// back exactly into Destination. At an exact quarter turn, with the frame
// covering the whole destination, a source in RGB32 or ARGB32_Premultiplied
// and a destination in ARGB32_Premultiplied, that drawing and the turn are
// done in one pass on processors with AVX2, giving the same pixels (see
// FrameTransformWideVectors). Destination's size decides the
// output; it keeps its format when that is RGB32, ARGB32 or
// ARGB32_Premultiplied and becomes ARGB32_Premultiplied of the same size
// otherwise. A null Destination stays null.
void ApplyTransform(const QImage& Source, QImage& Destination, const TRtSpMeData& Rec);

// The step-by-step rendering, with the work picture and its turned copy, into
// a new ARGB32_Premultiplied picture of DestinationSize. For tests and the
// benchmark; ApplyTransform stays close to it (channel differences of a few
// levels on smooth pictures, more along the band's edges).
QImage ApplyTransformReference(const QImage& Source, const QSize& DestinationSize, const TRtSpMeData& Rec);

// Whether an exact quarter turn may take the one-pass AVX2 rendering where
// the processor has it (the default); off, it draws into the turned picture
// and turns that back. Both give the same pixels; the switch lets tests and
// the benchmark check each.
extern bool FrameTransformWideVectors;
