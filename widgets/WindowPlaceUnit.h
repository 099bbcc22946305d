#pragma once
// Placing the program's windows on the screens the desktop has now. A window
// is never larger than the available area of its screen (the screen minus
// panels and docks). A restored window stays where it was stored unless more
// than half of it lies outside every screen, or most of its title bar does
// (it could hardly be dragged back); then it moves onto the nearest screen,
// whole. A window cut to its screen's size fills that screen. A window with no stored position goes beside the
// window it should not cover when a screen has room for it. The stored
// values themselves change only when the user moves the window.
//
// The geometry is in free functions over plain rectangles (the screens'
// available areas), so any monitor set-up can be tried without one.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

// The screen Window lies on most; when it lies on none, the nearest one. An
// empty rectangle when Screens holds none.
QRect ScreenOf(const QRect& Window, const QList<QRect>& Screens);

// Wanted made small enough for Available; the part below the top
// TitleBarHeight rows keeps its proportions (a video grid stays 16:9).
QSize ScaleToFit(const QSize& Wanted, const QSize& Available, int TitleBarHeight);

// Where a restored window goes. Its size is limited to its screen's area,
// and a window so cut goes whole onto that screen. Otherwise it keeps its
// place unless more than half of it is outside every screen, or more than
// half of its title bar (the top TitleBarHeight rows; 0: not checked) is
// off the screens, and then it moves whole onto the nearest screen. With no
// screens Window is kept.
QRect ClampToScreens(const QRect& Window, const QList<QRect>& AvailableScreens, int TitleBarHeight = 0);

// Where a restored window goes when another window (Other, its frame; empty:
// none) should stay uncovered: ClampToScreens, and when that had to move the
// window, beside Other instead where a screen has room for it (PlaceBeside).
// A window that can stay where it was stored stays, covering or not.
QRect RestoredPlace(const QRect& Window, const QRect& Other, const QList<QRect>& AvailableScreens,
                    int TitleBarHeight = 0);

// A place for a window of Size right of Other, else below, left of or above
// it, where it lies whole on one screen without covering Other (slid along
// Other's side as far as needed); nothing when no screen has room.
std::optional<QPoint> PlaceBeside(const QSize& Size, const QRect& Other, const QList<QRect>& AvailableScreens);

// The available areas of the screens the program runs on.
QList<QRect> AvailableScreenAreas();

// Places a window and remembers how, so that closing writes back the stored
// position as it was read unless the user has moved the window since.
class TWindowPlacement {
 public:
  // Restores Window (sized already) at Stored: RestoredPlace, keeping clear
  // of Neighbour (a window's frame; empty: none) when it must move.
  // KeepAspect: a smaller size keeps the proportions below the title bar.
  void Place(QWidget* Window, const QPoint& Stored, int TitleBarHeight, bool KeepAspect = false,
             const QRect& Neighbour = QRect());
  // Nothing was stored: Window (sized already, limited like Place) goes
  // beside Neighbour (a window's frame) when a screen has room, else whole
  // onto a screen at Fallback or as near to it as it fits. Closing then
  // stores where it is.
  void PlaceFirst(QWidget* Window, const QRect& Neighbour, const QPoint& Fallback, int TitleBarHeight,
                  bool KeepAspect = false);
  // The position to store for Window.
  QPoint PositionToStore(const QWidget* Window) const;

 private:
  void Apply(QWidget* Window, const QRect& Where);

  bool FPlaced = false;
  std::optional<QPoint> FStored;
  QPoint FPlacedAt;
};
