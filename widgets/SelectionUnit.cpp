/*
 * Draws a frame with four grips and turns mouse drags into a moved or proportionally resized
 * rectangle. A press records the grip, the pointer and the rectangle; each move works out a new
 * rectangle from that record, and Place fits the widget around it before Changed is emitted.
 * FBounds is in the parent's coordinates while mouse events arrive in the widget's own, so pos()
 * is added on the way in and subtracted for painting.
 */
#include "widgets/SelectionUnit.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

const QColor IndianRed(205, 92, 92);

}  // namespace

TSelection::TSelection(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("Selection1"));
  // No background is filled, so the parent's picture shows through the frame.
  setAttribute(Qt::WA_NoSystemBackground);
  // Delivers moves without a pressed button, which the cursor shapes in mouseMoveEvent need.
  setMouseTracking(true);
}

void TSelection::SetBounds(const QRectF& Bounds) {
  FBounds = Bounds;
  Place();
}

void TSelection::Place() {
  const double Half = GripSize / 2.0;
  const QRectF Outer = FBounds.adjusted(-Half, -Half, Half, Half);
  // Rounds outwards so that the whole pixels cover the frame and its grips: a left edge of 10.5
  // less 4 is 6.5 and becomes 6. Only the widget is rounded; FBounds keeps its fractions.
  setGeometry(QRect(QPoint(int(std::floor(Outer.left())), int(std::floor(Outer.top()))),
                    QPoint(int(std::ceil(Outer.right())), int(std::ceil(Outer.bottom())))));
  update();
}

void TSelection::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  const QRectF Frame = FBounds.translated(-QPointF(pos()));
  Painter.setPen(QPen(IndianRed, 1));
  Painter.setBrush(Qt::NoBrush);
  Painter.drawRect(Frame);
  Painter.setBrush(IndianRed);
  const double Half = GripSize / 2.0;
  for (const QPointF& Corner : {Frame.topLeft(), Frame.topRight(), Frame.bottomLeft(), Frame.bottomRight()})
    Painter.drawRect(QRectF(Corner - QPointF(Half, Half), QSizeF(GripSize, GripSize)));
}

TSelection::TDrag TSelection::HitTest(const QPointF& Local) const {
  const QPointF P = Local + QPointF(pos());
  const double Reach = GripSize;  // a little more than the grip, easier to catch
  const auto Near = [&](const QPointF& Corner) {
    return std::abs(P.x() - Corner.x()) <= Reach && std::abs(P.y() - Corner.y()) <= Reach;
  };
  // Corners are tested before the inside because their squares reach into it. On a rectangle so
  // small that they overlap, the first match wins.
  if (Near(FBounds.topLeft())) return TDrag::TopLeft;
  if (Near(FBounds.topRight())) return TDrag::TopRight;
  if (Near(FBounds.bottomLeft())) return TDrag::BottomLeft;
  if (Near(FBounds.bottomRight())) return TDrag::BottomRight;
  if (FBounds.contains(P)) return TDrag::Move;
  return TDrag::None;
}

void TSelection::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  FDrag = HitTest(Event->position());
  FPressPoint = Event->position() + QPointF(pos());
  // Moves are measured from this copy and not from the last step, so rounding and limits do not
  // add up during a drag.
  FPressBounds = FBounds;
  Event->accept();
}

QRectF TSelection::Moved(const QPointF& Delta) const {
  QRectF R = FPressBounds.translated(Delta);
  // Needs a parent widget, whose size is the area to stay in.
  const QRectF Area(QPointF(0, 0), QSizeF(parentWidget()->size()));
  // Kept inside the parent where it fits; a rectangle larger than the parent
  // keeps its top-left corner on it.
  R.moveLeft(std::max(Area.left(), std::min(R.left(), Area.right() - R.width())));
  R.moveTop(std::max(Area.top(), std::min(R.top(), Area.bottom() - R.height())));
  return R;
}

QRectF TSelection::Resized(const QPointF& ParentPoint) const {
  const QRectF Start = FPressBounds;
  // An empty rectangle has no proportions to keep, and the divisions below would be by zero.
  if (Start.width() <= 0 || Start.height() <= 0) return Start;
  const bool Left = FDrag == TDrag::TopLeft || FDrag == TDrag::BottomLeft;
  const bool Top = FDrag == TDrag::TopLeft || FDrag == TDrag::TopRight;
  // The corner opposite the grip stays where it was.
  const QPointF Anchor(Left ? Start.right() : Start.left(), Top ? Start.bottom() : Start.top());
  const QRectF Area(QPointF(0, 0), QSizeF(parentWidget()->size()));
  const double Aspect = Start.width() / Start.height();

  // The scale the pointer asks for, the larger of the two sides' wishes.
  const double WantW = std::abs(ParentPoint.x() - Anchor.x());
  const double WantH = std::abs(ParentPoint.y() - Anchor.y());
  // Example: 100 x 50 with the pointer 150 across and 60 down from the anchor asks for 1.5 and
  // 1.2. The larger wins and gives 150 x 75, unless a parent with 120 of room limits the scale to
  // 1.2.
  double Scale = std::max(WantW / Start.width(), WantH / Start.height());
  // No side shorter than the minimum...
  const double MinScale = FMinSize / std::min(Start.width(), Start.height());
  // ...and none reaching out of the parent on the side that moves.
  const double RoomW = Left ? Anchor.x() - Area.left() : Area.right() - Anchor.x();
  const double RoomH = Top ? Anchor.y() - Area.top() : Area.bottom() - Anchor.y();
  const double MaxScale = std::min(RoomW / Start.width(), RoomH / Start.height());
  Scale = std::min(Scale, MaxScale);
  // Applied after the upper limit, so the minimum size wins when the two conflict.
  Scale = std::max(Scale, MinScale);

  const double W = Start.height() * Scale * Aspect;
  const double H = Start.height() * Scale;
  return QRectF(Left ? Anchor.x() - W : Anchor.x(), Top ? Anchor.y() - H : Anchor.y(), W, H);
}

void TSelection::mouseMoveEvent(QMouseEvent* Event) {
  // The widget itself moves during a drag, so only the parent's coordinates give a steady
  // reference.
  const QPointF ParentPoint = Event->position() + QPointF(pos());
  if (FDrag == TDrag::None || !(Event->buttons() & Qt::LeftButton)) {
    switch (HitTest(Event->position())) {
      case TDrag::TopLeft:
      case TDrag::BottomRight: setCursor(Qt::SizeFDiagCursor); break;
      case TDrag::TopRight:
      case TDrag::BottomLeft: setCursor(Qt::SizeBDiagCursor); break;
      case TDrag::Move: setCursor(Qt::SizeAllCursor); break;
      case TDrag::None: unsetCursor(); break;
    }
    return;
  }
  const QRectF Next = FDrag == TDrag::Move ? Moved(ParentPoint - FPressPoint) : Resized(ParentPoint);
  // A drag held at a limit gives the same rectangle again and emits nothing.
  if (Next == FBounds) return;
  FBounds = Next;
  Place();
  emit Changed();
}

void TSelection::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) FDrag = TDrag::None;
}
