/*
 * Works out window rectangles from the list of available screen areas, then applies them to real
 * widgets. The free functions are pure geometry: ScreenOf picks a screen, a size is limited to it,
 * and a position is kept, clamped or found beside another window. TWindowPlacement feeds them the
 * live screen areas and passes the result to Apply, which resizes, moves and remembers the
 * position. PositionToStore relies on that memory, so it is meaningful after Place or PlaceFirst
 * has run.
 */
#include "widgets/WindowPlaceUnit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <limits>

namespace {

// The emptiness test comes first because two negative sides would multiply to a positive area.
// Widening before the product keeps large rectangles from overflowing int.
qint64 Area(const QRect& R) { return R.isEmpty() ? 0 : qint64(R.width()) * R.height(); }

QList<QRect> Usable(const QList<QRect>& Screens) {
  QList<QRect> Result;
  for (const QRect& S : Screens)
    if (!S.isEmpty()) Result << S;
  return Result;
}

// Squared gap between two rectangles (0 when they touch or overlap).
qint64 Gap(const QRect& A, const QRect& B) {
  // QRect's right() is left + width - 1, hence the extra 1: with A spanning 0 to 99 and B starting
  // at 100, the gap is 100 - 99 - 1 = 0.
  const qint64 Dx = std::max({0, B.left() - A.right() - 1, A.left() - B.right() - 1});
  const qint64 Dy = std::max({0, B.top() - A.bottom() - 1, A.top() - B.bottom() - 1});
  return Dx * Dx + Dy * Dy;
}

// Window moved as little as needed to lie whole on Screen (its size fits).
QRect MoveInto(const QRect& Window, const QRect& Screen) {
  QRect R = Window;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow; an oversized window is pinned to the left edge. On a 1920 wide screen at 0, a 400
  // wide window at 1800 moves to 1520.
  R.moveLeft(std::clamp(Window.left(), Screen.left(), std::max(Screen.left(), Screen.right() + 1 - Window.width())));
  R.moveTop(std::clamp(Window.top(), Screen.top(), std::max(Screen.top(), Screen.bottom() + 1 - Window.height())));
  return R;
}

QSize Limited(const QSize& Wanted, const QRect& Screen, int TitleBarHeight, bool KeepAspect) {
  if (Screen.isEmpty()) return Wanted;
  return KeepAspect ? ScaleToFit(Wanted, Screen.size(), TitleBarHeight) : Wanted.boundedTo(Screen.size());
}

void SetSize(QWidget* Window, const QSize& Size) {
  if (Window->size() == Size) return;
  // Equal minimum and maximum mean a fixed size, which resize() could not change, so both limits
  // have to move along.
  if (Window->minimumSize() == Window->maximumSize())
    Window->setFixedSize(Size);
  else
    Window->resize(Size);
}

}  // namespace

QRect ScreenOf(const QRect& Window, const QList<QRect>& Screens) {
  QRect Best;
  qint64 BestArea = 0;
  for (const QRect& S : Screens) {
    const qint64 A = Area(S.intersected(Window));
    // Strictly greater, so on a tie the screen listed first wins.
    if (A > BestArea) {
      BestArea = A;
      Best = S;
    }
  }
  if (BestArea > 0) return Best;
  qint64 Nearest = std::numeric_limits<qint64>::max();
  for (const QRect& S : Screens) {
    if (S.isEmpty()) continue;
    const qint64 D = Gap(S, Window);
    if (D < Nearest) {
      Nearest = D;
      Best = S;
    }
  }
  return Best;
}

// Example: 1600x926 with a 26 pixel bar has a 1600x900 grid. Available 1280x1000 leaves room for
// 1280x974, so the width decides: 900 * 1280 / 1600 = 720, and the result is 1280x746.
QSize ScaleToFit(const QSize& Wanted, const QSize& Available, int TitleBarHeight) {
  const int Bar = std::clamp(TitleBarHeight, 0, Wanted.height());
  const QSize Grid(Wanted.width(), Wanted.height() - Bar);
  const QSize Room(Available.width(), Available.height() - Bar);
  if (Grid.width() <= Room.width() && Grid.height() <= Room.height()) return Wanted;
  // Without a grid or room there is no ratio to keep, and the divisions below could hit zero.
  if (Grid.isEmpty() || Room.isEmpty()) return Wanted.boundedTo(Available);
  // In whole numbers: the width or the height is the room's, the other one
  // follows, rounded down.
  if (qint64(Room.width()) * Grid.height() <= qint64(Room.height()) * Grid.width())
    return QSize(Room.width(), std::max<qint64>(1, qint64(Grid.height()) * Room.width() / Grid.width()) + Bar);
  return QSize(std::max<qint64>(1, qint64(Grid.width()) * Room.height() / Grid.height()), Room.height() + Bar);
}

QRect ClampToScreens(const QRect& Window, const QList<QRect>& AvailableScreens, int TitleBarHeight) {
  const QList<QRect> Screens = Usable(AvailableScreens);
  if (Screens.isEmpty() || Window.isEmpty()) return Window;
  const QRect Target = ScreenOf(Window, Screens);
  const QRect R(Window.topLeft(), Window.size().boundedTo(Target.size()));
  // A size made for a bigger screen: the window fills this one, whole.
  if (R.size() != Window.size()) return MoveInto(R, Target);

  // One single screen must hold at least half of the window. Split evenly over two monitors it
  // still stays, while a quarter on each of four makes it move.
  bool MostlyOnOne = false;
  for (const QRect& S : Screens)
    if (2 * Area(R.intersected(S)) >= Area(R)) MostlyOnOne = true;
  bool BarOn = true;
  if (TitleBarHeight > 0) {
    const QRect Bar(R.topLeft(), QSize(R.width(), std::min(TitleBarHeight, R.height())));
    qint64 Covered = 0;
    // Unlike the window's area, the bar's is summed over the screens, so a bar spanning two
    // monitors counts in full.
    for (const QRect& S : Screens) Covered += Area(Bar.intersected(S));
    BarOn = 2 * Covered >= Area(Bar);
  }
  return MostlyOnOne && BarOn ? R : MoveInto(R, Target);
}

QRect RestoredPlace(const QRect& Window, const QRect& Other, const QList<QRect>& AvailableScreens, int TitleBarHeight) {
  const QRect Clamped = ClampToScreens(Window, AvailableScreens, TitleBarHeight);
  // Compares size as well as position, so a window that was merely cut also tries for a place
  // beside Other.
  if (Clamped == Window || Other.isEmpty()) return Clamped;
  const std::optional<QPoint> Beside = PlaceBeside(Clamped.size(), Other, AvailableScreens);
  return Beside ? QRect(*Beside, Clamped.size()) : Clamped;
}

std::optional<QPoint> PlaceBeside(const QSize& Size, const QRect& Other, const QList<QRect>& AvailableScreens) {
  QList<QRect> Screens = Usable(AvailableScreens);
  // Other's own screen first.
  const QRect Home = ScreenOf(Other, Screens);
  Screens.removeAll(Home);
  if (!Home.isEmpty()) Screens.prepend(Home);
  const QPoint Sides[] = {QPoint(Other.right() + 1, Other.top()), QPoint(Other.left(), Other.bottom() + 1),
                          QPoint(Other.left() - Size.width(), Other.top()),
                          QPoint(Other.left(), Other.top() - Size.height())};
  // Sides are the outer loop: a spot to the right on another screen beats one below on Other's own
  // screen.
  for (int Side = 0; Side < 4; ++Side) {
    const bool Across = Side % 2 == 0;  // right or left: slides up and down
    for (const QRect& S : Screens) {
      QRect R(Sides[Side], Size);
      if (Across)
        R.moveTop(std::clamp(R.top(), S.top(), std::max(S.top(), S.bottom() + 1 - Size.height())));
      else
        R.moveLeft(std::clamp(R.left(), S.left(), std::max(S.left(), S.right() + 1 - Size.width())));
      // The slide changes one axis only, so this rejects spots where the other axis leaves the
      // screen or Size is too big for it.
      if (S.contains(R) && !R.intersects(Other)) return R.topLeft();
    }
  }
  return std::nullopt;
}

QList<QRect> AvailableScreenAreas() {
  QList<QRect> Areas;
  for (const QScreen* Screen : QGuiApplication::screens()) Areas << Screen->availableGeometry();
  return Areas;
}

void TWindowPlacement::Apply(QWidget* Window, const QRect& Where) {
  SetSize(Window, Where.size());
  FPlacedAt = Where.topLeft();
  FPlaced = true;
  Window->move(FPlacedAt);
}

void TWindowPlacement::Place(QWidget* Window, const QPoint& Stored, int TitleBarHeight, bool KeepAspect,
                             const QRect& Neighbour) {
  FStored = Stored;
  const QList<QRect> Screens = AvailableScreenAreas();
  const QRect Target = ScreenOf(QRect(Stored, Window->size()), Screens);
  const QSize Size = Limited(Window->size(), Target, TitleBarHeight, KeepAspect);
  // With no usable screen Limited returns the size unchanged, so this branch is taken and MoveInto
  // below never gets an empty Target.
  if (Size == Window->size()) {
    Apply(Window, RestoredPlace(QRect(Stored, Size), Neighbour, Screens, TitleBarHeight));
    return;
  }
  // A size cut to this screen: whole on it (as ClampToScreens does), beside
  // the neighbour where there is room.
  const std::optional<QPoint> Beside = Neighbour.isEmpty() ? std::nullopt : PlaceBeside(Size, Neighbour, Screens);
  Apply(Window, Beside ? QRect(*Beside, Size) : MoveInto(QRect(Stored, Size), Target));
}

void TWindowPlacement::PlaceFirst(QWidget* Window, const QRect& Neighbour, const QPoint& Fallback,
                                  int TitleBarHeight, bool KeepAspect) {
  // Forgets any earlier stored position, so that PositionToStore reports the window's actual one.
  FStored.reset();
  const QList<QRect> Screens = Usable(AvailableScreenAreas());
  const QRect Home = ScreenOf(Neighbour.isEmpty() ? QRect(Fallback, Window->size()) : Neighbour, Screens);
  const QSize Size = Limited(Window->size(), Home, TitleBarHeight, KeepAspect);
  const std::optional<QPoint> Beside =
      Neighbour.isEmpty() ? std::nullopt : PlaceBeside(Size, Neighbour, Screens);
  if (Beside) {
    Apply(Window, QRect(*Beside, Size));
    return;
  }
  const QRect S = ScreenOf(QRect(Fallback, Size), Screens);
  // The screen at Fallback can differ from Home and be smaller, so the size is bounded again.
  Apply(Window, S.isEmpty() ? QRect(Fallback, Size) : MoveInto(QRect(Fallback, Size.boundedTo(S.size())), S));
}

QPoint TWindowPlacement::PositionToStore(const QWidget* Window) const {
  // Example: stored at (3000, 100) but placed at (1520, 100), an unmoved window still yields
  // (3000, 100); once moved, it yields its current position.
  return FPlaced && FStored && Window->pos() == FPlacedAt ? *FStored : Window->pos();
}
