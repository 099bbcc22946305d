#include "imaging/FrameTransformUnit.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "stores/LogUnit.h"

namespace {

bool UsableSelection(const QRectF& R) {
  return std::isfinite(R.left()) && std::isfinite(R.top()) && std::isfinite(R.right()) && std::isfinite(R.bottom()) &&
         R.left() < R.right() && R.top() < R.bottom();
}

// Turns the work picture about its centre into the middle of a picture of
// Turned's size.
QTransform Rotation(float Angle, const QSize& Turned) {
  QTransform T;
  T.translate(Turned.width() / 2.0, Turned.height() / 2.0);
  T.rotate(double(Angle));
  T.translate(-WorkPictureSize / 2.0, -WorkPictureSize / 2.0);
  return T;
}

bool PaintableFormat(QImage::Format Format) {
  return Format == QImage::Format_RGB32 || Format == QImage::Format_ARGB32 ||
         Format == QImage::Format_ARGB32_Premultiplied;
}

// Source drawn onto a transparent Target through Mapping, bilinear.
void DrawMapped(const QImage& Source, QImage& Target, const QTransform& Mapping) {
  QPainter Painter(&Target);
  Painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Onto transparent, copying is blending; outside the frame stays untouched.
  Painter.setCompositionMode(QPainter::CompositionMode_Source);
  Painter.setTransform(Mapping);
  Painter.drawImage(QPointF(0, 0), Source);
}

// Whether Source, drawn through Mapping, covers every pixel of Target (so
// clearing Target first would be wasted): Target's corners mapped back lie
// inside Source, a pixel in from its edges.
bool CoversWhole(const QTransform& Mapping, const QSize& Source, const QSize& Target) {
  bool Invertible = false;
  const QTransform Back = Mapping.inverted(&Invertible);
  if (!Invertible) return false;
  const QRectF Inside = QRectF(QPointF(0, 0), QSizeF(Source)).adjusted(1, 1, -1, -1);
  for (const QPointF Corner : {QPointF(0, 0), QPointF(Target.width(), 0), QPointF(0, Target.height()),
                               QPointF(Target.width(), Target.height())})
    if (!Inside.contains(Back.map(Corner))) return false;
  return true;
}

// Destination(x, y) := Turned(y, width - 1 - x): the quarter turn that
// undoes QTransform(0, -1, 1, 0, 0, width), in blocks that stay in cache.
void TurnBack(const QImage& Turned, QImage& Destination) {
  const int Width = Destination.width();
  const int Height = Destination.height();
  uchar* Out = Destination.bits();
  const uchar* In = Turned.constBits();
  const qsizetype OutStride = Destination.bytesPerLine();
  const qsizetype InStride = Turned.bytesPerLine();
  constexpr int Block = 32;
  for (int Y0 = 0; Y0 < Height; Y0 += Block)
    for (int X0 = 0; X0 < Width; X0 += Block) {
      const int Y1 = std::min(Y0 + Block, Height);
      const int X1 = std::min(X0 + Block, Width);
      for (int Y = Y0; Y < Y1; ++Y) {
        auto* Row = reinterpret_cast<quint32*>(Out + Y * OutStride);
        for (int X = X0; X < X1; ++X) Row[X] = reinterpret_cast<const quint32*>(In + (Width - 1 - X) * InStride)[Y];
      }
    }
}

}  // namespace

QSize RotatedWorkSize(float Angle) {
  const double Radians = double(Angle) * M_PI / 180.0;
  const double C = std::fabs(std::cos(Radians));
  const double S = std::fabs(std::sin(Radians));
  if (!std::isfinite(C) || !std::isfinite(S)) return QSize(WorkPictureSize, WorkPictureSize);
  const int Side = int(std::trunc(WorkPictureSize * C + WorkPictureSize * S));
  return QSize(Side, Side);
}

QTransform FrameTransform(const QSize& SourceSize, const QSize& DestinationSize, const TRtSpMeData& Rec) {
  const QRectF& Sel = Rec.SelectionRect;
  if (SourceSize.isEmpty() || DestinationSize.isEmpty() || !UsableSelection(Sel)) return QTransform();
  QTransform M = QTransform::fromScale(WorkPictureBand.width() / SourceSize.width(),
                                       WorkPictureBand.height() / SourceSize.height()) *
                 QTransform::fromTranslate(WorkPictureBand.left(), WorkPictureBand.top());
  if (Rec.Angle != 0) M *= Rotation(Rec.Angle, RotatedWorkSize(Rec.Angle));
  M *= QTransform::fromTranslate(-Sel.left(), -Sel.top());
  M *= QTransform::fromScale(DestinationSize.width() / Sel.width(), DestinationSize.height() / Sel.height());
  return M;
}

void ApplyTransform(const QImage& Source, QImage& Destination, const TRtSpMeData& Rec) {
  try {
    if (Destination.isNull()) return;
    if (!PaintableFormat(Destination.format()))
      Destination = QImage(Destination.size(), QImage::Format_ARGB32_Premultiplied);
    if (Source.isNull() || !UsableSelection(Rec.SelectionRect)) {
      Destination.fill(Qt::transparent);
      return;
    }
    const QTransform Mapping = FrameTransform(Source.size(), Destination.size(), Rec);
    const QTransform Back = Mapping.inverted();
    if (std::fabs(Back.m12()) <= std::fabs(Back.m11())) {
      if (!CoversWhole(Mapping, Source.size(), Destination.size())) Destination.fill(Qt::transparent);
      DrawMapped(Source, Destination, Mapping);
      return;
    }
    // A destination row would run down the source's columns, a cache miss
    // per pixel. Draw instead into the destination turned by a quarter
    // (rows along the source's rows) and turn that back exactly.
    // The turned picture is kept per thread, so that a stream of frames
    // allocates it once.
    thread_local QImage Turned;
    const QSize TurnedSize(Destination.height(), Destination.width());
    if (Turned.size() != TurnedSize || Turned.format() != Destination.format())
      Turned = QImage(TurnedSize, Destination.format());
    const QTransform TurnedMapping = Mapping * QTransform(0, -1, 1, 0, 0, Destination.width());
    if (!CoversWhole(TurnedMapping, Source.size(), TurnedSize)) Turned.fill(Qt::transparent);
    DrawMapped(Source, Turned, TurnedMapping);
    TurnBack(Turned, Destination);
  } catch (...) {
    LogException(QStringLiteral("ApplyTransform"));
  }
}

QImage ApplyTransformReference(const QImage& Source, const QSize& DestinationSize, const TRtSpMeData& Rec) {
  QImage Destination(DestinationSize, QImage::Format_ARGB32_Premultiplied);
  if (Destination.isNull()) return Destination;
  Destination.fill(Qt::transparent);
  if (Source.isNull() || !UsableSelection(Rec.SelectionRect)) return Destination;

  QImage Work(WorkPictureSize, WorkPictureSize, QImage::Format_ARGB32_Premultiplied);
  Work.fill(Qt::transparent);
  {
    QPainter Painter(&Work);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Painter.drawImage(WorkPictureBand, Source);
  }
  if (Rec.Angle != 0) {
    QImage Turned(RotatedWorkSize(Rec.Angle), QImage::Format_ARGB32_Premultiplied);
    Turned.fill(Qt::transparent);
    {
      QPainter Painter(&Turned);
      Painter.setRenderHint(QPainter::SmoothPixmapTransform);
      Painter.setTransform(Rotation(Rec.Angle, Turned.size()));
      Painter.drawImage(QPointF(0, 0), Work);
    }
    Work = std::move(Turned);
  }
  QPainter Painter(&Destination);
  Painter.setRenderHint(QPainter::SmoothPixmapTransform);
  Painter.drawImage(QRectF(QPointF(0, 0), QSizeF(DestinationSize)), Work, Rec.SelectionRect);
  return Destination;
}
