#pragma once
// The custom title bar of the program's borderless windows: a coloured
// rectangle under an icon, a caption and the minimise and close buttons. A
// left-button press on the bar moves its window.

#include <QFrame>
#include <QPoint>

class QLabel;
class QMenu;
class QToolButton;

class TTitleBar : public QFrame {
  Q_OBJECT
 public:
  static constexpr int Height = 26;

  // WithClose: whether the bar has a close button (the player window's has not).
  explicit TTitleBar(QWidget* Parent, bool WithClose = true);

  // What the minimise buttons do: hide their window (true: the tray icon
  // brings it back) or minimise it (false, the start value: no tray).
  // Decided once by the control window when it is created.
  static bool MinimizeHides();
  static void SetMinimizeHides(bool Hides);

  void SetColor(const QColor& Fill);
  // A button with Text and a drop-down Menu before the minimise button.
  QToolButton* AddMenuButton(const QString& Name, const QString& Text, QMenu* Menu);
  QLabel* Glyph() const { return FGlyph; }
  QLabel* Caption() const { return FCaption; }

 signals:
  void MinimizeClicked();
  void CloseClicked();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  QLabel* FGlyph = nullptr;
  QLabel* FCaption = nullptr;
  QToolButton* FMinimize = nullptr;
  QToolButton* FClose = nullptr;
  // Set while the window follows the mouse because the platform could not
  // move it itself.
  bool FDragging = false;
  QPoint FDragOffset;
};
