#pragma once
// The notification-area icon (the tray icon) with its pop-up menu, which
// brings back the windows kept off the taskbar.
//
// Where the desktop has no notification area, nothing may hide a window for
// good: the control window then leaves the windows on the taskbar and the
// minimise buttons minimise (TTitleBar::MinimizeHides stays false).
// Main thread only.

#include <QString>
#include <functional>
#include <memory>


class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class TFTPClass;
class TYoutubeVideoForm;

// What a menu item of the tray icon stands for.
enum class TMenuTag { mtNone, mtPlayer, mtController, mtAll, mtQuit };

// The tray icon and its menu. Created hidden with an empty menu; the
// handlers run on a click and a double click on the icon (the right button
// opens the menu). Destroying it frees the menu, then the icon.
class TTrayIconWin {
 public:
  using TNotify = std::function<void()>;
  using TMenuNotify = std::function<void(QAction* Sender)>;

  TTrayIconWin(TNotify AOnClick, TNotify AOnDblClick);
  ~TTrayIconWin();
  TTrayIconWin(const TTrayIconWin&) = delete;
  TTrayIconWin& operator=(const TTrayIconWin&) = delete;

  // Appends an item: "-" a separator, anything else an enabled, unchecked
  // item named "Item<n>" (n: the number of items before it) that calls
  // AOnClick with itself. Either way the item carries Tag.
  QAction* AddMenu(const QString& ItemText, TMenuNotify AOnClick, TMenuTag Tag);
  // The tooltip: Hint, then the status line below it when there is one.
  void SetHint(const QString& Hint);
  void SetStatusLine(const QString& Line);
  bool Visible() const;
  void SetVisible(bool Visible);

  QMenu* Menu() const { return FMenu.get(); }
  QSystemTrayIcon* Icon() const { return FTrayIcon.get(); }
  // The tag of an item made by AddMenu (mtNone for anything else).
  static TMenuTag Tag(const QAction* Item);

 private:
  std::unique_ptr<QSystemTrayIcon> FTrayIcon;
  std::unique_ptr<QMenu> FMenu;
  QString FHint;
  QString FStatusLine;
};

// The last step of the program object's creation. With a notification area:
// Control goes off the taskbar and the minimise buttons hide their windows
// from now on; without one, an info entry says so and everything stays on
// the taskbar. Then the icon: hint "Quorvane player", the menu (player,
// control window, all, separator, "Quit"), every item calling MenuClick, and
// shown.
std::unique_ptr<TTrayIconWin> SetUpTrayIcon(QWidget* Control, TTrayIconWin::TNotify Click,
                                            TTrayIconWin::TNotify DblClick, TTrayIconWin::TMenuNotify MenuClick);

// The tooltip's status line follows Upload's results ("Last upload hh:nn:ss
// OK" or "... failed: <reason>"); nothing is added before the first.
void FollowUploads(TTrayIconWin& Icon, TFTPClass* Upload);

// A click on the icon: shows Control when it is hidden; never hides it.
void BringBackWindow(QWidget* Control);

// A menu item with Tag: mtPlayer toggles Player, mtController toggles
// Control, mtAll gives both the opposite of Control's visibility, mtQuit
// closes Control (the close button's close sequence). Player may be null.
void RunTrayCommand(TMenuTag Tag, QWidget* Control, TYoutubeVideoForm* Player);
