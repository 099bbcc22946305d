#pragma once
// The off-screen host of a player's web view while that player is in direct
// view: a borderless window of 1920 x 1080 whose one area, WebBrowserBase,
// fills it. It is shown to Qt but never put on the screen (nor the taskbar),
// placed below the visible desktop should a platform show it anyway, and
// keeps rendering, so its captures follow the stream.

#include <QWidget>

class TBackPlayerForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int ClientWidth = 1920;
  static constexpr int ClientHeight = 1080;

  explicit TBackPlayerForm(QWidget* Parent = nullptr);

  // Places the window below Desktop (32 pixels below its bottom edge), Step
  // pixels to the right of its left edge, so that each player's window has
  // a place of its own.
  void PlaceBelow(const QRect& Desktop, int Step);

  QWidget* WebBrowserBase = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  bool FShown = false;
};
