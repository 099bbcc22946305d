#pragma once
// A selection rectangle the user drags and resizes over its parent widget,
// the crop tool's Selection1: an indian-red frame with square grips at its
// corners. Resizing by a grip keeps the rectangle's proportions (the corner
// opposite the grip stays put) and never makes either side shorter than
// MinSize; dragging inside moves it. The user's changes keep the rectangle
// inside the parent and emit Changed() as they happen; SetBounds() does
// neither.
//
// The rectangle is kept in floating point, in the parent's coordinates, so
// a position set from stored values reads back exactly. The widget itself
// covers the rectangle plus half a grip on every side.

#include <QRectF>
#include <QWidget>

class TSelection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int GripSize = 8;

  explicit TSelection(QWidget* Parent);

  QRectF Bounds() const { return FBounds; }
  void SetBounds(const QRectF& Bounds);

  double MinSize() const { return FMinSize; }
  void SetMinSize(double Value) { FMinSize = Value; }

 signals:
  void Changed();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  enum class TDrag { None, Move, TopLeft, TopRight, BottomLeft, BottomRight };

  TDrag HitTest(const QPointF& Local) const;
  QRectF Moved(const QPointF& Delta) const;
  QRectF Resized(const QPointF& ParentPoint) const;
  void Place();

  QRectF FBounds;
  double FMinSize = 0;
  TDrag FDrag = TDrag::None;
  QPointF FPressPoint;   // in the parent's coordinates
  QRectF FPressBounds;   // the rectangle when the drag began
};
