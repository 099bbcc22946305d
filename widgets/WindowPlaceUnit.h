#pragma once
// Placing a window from stored coordinates. The stored top-left corner is
// moved as little as needed for the window's title bar (its top rows, with
// the caption at the left and the buttons at the right) to lie on one of the
// screens' available areas, so a position saved on another monitor set-up
// never hides the window's own buttons. A window wider than its screen keeps
// its right end, where the buttons are, on the screen. The stored values
// themselves change only when the user moves the window.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window of Size whose title bar is TitleBarHeight high goes when
// Wanted is its stored top-left corner. Screens are the available areas;
// with none, Wanted is kept.
QPoint PlaceTitleBarOnScreen(const QPoint& Wanted, const QSize& Size, int TitleBarHeight,
                             const QList<QRect>& Screens);

// The available areas of the screens the program runs on.
QList<QRect> AvailableScreenAreas();

// Remembers how a window was placed, so that closing writes back the stored
// position as it was read unless the user has moved the window since.
class TWindowPlacement {
 public:
  // Moves Window (sized already) to Stored, kept on a screen.
  void Place(QWidget* Window, const QPoint& Stored, int TitleBarHeight);
  // The position to store for Window.
  QPoint PositionToStore(const QWidget* Window) const;

 private:
  bool FPlaced = false;
  QPoint FStored;
  QPoint FPlacedAt;
};
