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
// meanwhile; neither throws. Given a Helper, the fast renderings below let a
// thread of that pool draw part of the destination meanwhile
// (FrameBandsUnit), joined before they return: the same pixels. A SelectionRect that is empty (not left < right
// and top < bottom) or not finite, or a null source, gives a transparent
// destination.

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include "core/VideoTypesUnit.h"

class QThreadPool;
struct TFrameTone;

constexpr int WorkPictureSize = 1920;
// The band the frame is scaled into.
const QRectF WorkPictureBand(0, 420, 1920, 1080);

// The size of the work picture turned by Angle degrees: each side
// trunc(1920 * (|cos| + |sin|)); 1920 x 1920 for 0 and 90.
QSize RotatedWorkSize(float Angle);

// The mapping of the three steps in one: from a source of SourceSize to a
// destination of DestinationSize (the identity for an empty selection).
QTransform FrameTransform(const QSize& SourceSize, const QSize& DestinationSize, const TRtSpMeData& Rec);

// The fast rendering: Source is drawn once, through FrameTransform, with
// smooth (bilinear) sampling into all of Destination, transparent where the
// frame does not reach; no work picture is made. Sources in RGB32 or
// ARGB32_Premultiplied into an ARGB32_Premultiplied destination take our own
// drawing (FrameWarpUnit) on processors with AVX2, except at exact quarter
// turns; everything else takes Qt's drawing, which, when the rows of the
// destination would run along the source's columns (angles nearer a quarter
// turn), goes into a quarter-turned picture (one kept per thread) whose
// pixels are then turned back exactly into Destination. At an exact quarter
// turn, with the frame covering the whole destination and those formats,
// that drawing and the turn are done in one pass with AVX2, giving the same
// pixels. Destination's size decides the output; it keeps its format when
// that is RGB32, ARGB32 or ARGB32_Premultiplied and becomes
// ARGB32_Premultiplied of the same size otherwise. A null Destination stays
// null.
void ApplyTransform(const QImage& Source, QImage& Destination, const TRtSpMeData& Rec, QThreadPool* Helper = nullptr);

// ApplyTransform's rendering of the whole Source scaled onto all of
// Destination: a frame shown without its crop and rotate.
void ScaleFrame(const QImage& Source, QImage& Destination, QThreadPool* Helper = nullptr);

// The frame as the direct view paints it (FrameToneUnit): ApplyTransform by
// Rec, or ScaleFrame when Rec is null, laid over black with Tone, in one pass
// where our renderings apply (else drawn first into a picture kept per
// thread). Destination's size decides the output; it becomes RGB32, its
// memory reused when it already is RGB32 and shared with no other picture.
// A null Destination stays null; an unusable selection or a null Source
// gives black.
void PaintedFrame(const QImage& Source, QImage& Destination, const TRtSpMeData* Rec, const TFrameTone& Tone,
                  QThreadPool* Helper = nullptr);

// The step-by-step rendering, with the work picture and its turned copy, into
// a new ARGB32_Premultiplied picture of DestinationSize. For tests and the
// benchmark; ApplyTransform stays close to it (channel differences of a few
// levels on smooth pictures, more along the band's edges).
QImage ApplyTransformReference(const QImage& Source, const QSize& DestinationSize, const TRtSpMeData& Rec);

// Whether our own wide-vector renderings may be used where the processor has
// AVX2 (the default): the one-pass quarter turn and our drawing at other
// angles. Off, every frame takes Qt's drawing (at quarter turns into the
// turned picture, turned back: the same pixels as the one pass). The switch
// lets tests and the benchmark check each.
extern bool FrameTransformWideVectors;
