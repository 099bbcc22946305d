#include "widgets/WindowPlaceUnit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <limits>

namespace {

qint64 Area(const QRect& R) { return R.isEmpty() ? 0 : qint64(R.width()) * R.height(); }

// The screen the title bar mostly lies on, else the one nearest to it.
QRect ScreenFor(const QRect& Bar, const QList<QRect>& Screens) {
  QRect Best;
  qint64 BestArea = 0;
  for (const QRect& S : Screens) {
    const qint64 A = Area(S.intersected(Bar));
    if (A > BestArea) {
      BestArea = A;
      Best = S;
    }
  }
  if (BestArea > 0) return Best;
  qint64 Nearest = std::numeric_limits<qint64>::max();
  for (const QRect& S : Screens) {
    const QPoint D = S.center() - Bar.center();
    const qint64 Distance = qint64(D.x()) * D.x() + qint64(D.y()) * D.y();
    if (Distance < Nearest) {
      Nearest = Distance;
      Best = S;
    }
  }
  return Best;
}

}  // namespace

QPoint PlaceTitleBarOnScreen(const QPoint& Wanted, const QSize& Size, int TitleBarHeight,
                             const QList<QRect>& Screens) {
  QList<QRect> Usable;
  for (const QRect& S : Screens)
    if (!S.isEmpty()) Usable << S;
  if (Usable.isEmpty()) return Wanted;
  const int BarHeight = std::max(1, std::min(TitleBarHeight, Size.height()));
  const QRect S = ScreenFor(QRect(Wanted, QSize(Size.width(), BarHeight)), Usable);
  QPoint At = Wanted;
  // The right end (the buttons) wins over the left end when both cannot fit.
  const int RightMost = S.right() + 1 - Size.width();
  At.setX(Size.width() > S.width() ? RightMost : std::clamp(Wanted.x(), S.left(), RightMost));
  At.setY(std::clamp(Wanted.y(), S.top(), std::max(S.top(), S.bottom() + 1 - BarHeight)));
  return At;
}

QList<QRect> AvailableScreenAreas() {
  QList<QRect> Areas;
  for (const QScreen* Screen : QGuiApplication::screens()) Areas << Screen->availableGeometry();
  return Areas;
}

void TWindowPlacement::Place(QWidget* Window, const QPoint& Stored, int TitleBarHeight) {
  FStored = Stored;
  FPlacedAt = PlaceTitleBarOnScreen(Stored, Window->size(), TitleBarHeight, AvailableScreenAreas());
  FPlaced = true;
  Window->move(FPlacedAt);
}

QPoint TWindowPlacement::PositionToStore(const QWidget* Window) const {
  return FPlaced && Window->pos() == FPlacedAt ? FStored : Window->pos();
}
