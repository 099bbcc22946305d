/*
 * Puts an icon with a menu into the notification area and turns its clicks and menu choices into
 * showing, hiding or closing windows. SetUpTrayIcon asks once whether the desktop has such an area
 * and sets the minimise buttons, the taskbar and the icon by that one answer. Each menu item
 * carries its TMenuTag as data; the click handler receives the item, can read the tag back with
 * Tag and pass it to RunTrayCommand. FollowUploads feeds upload results into the tooltip.
 */
#include "app/TrayIconUnit.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "widgets/TitleBarUnit.h"
#include "widgets/WindowChromeUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "stores/LogUnit.h"
#include "upload/UploadUnit.h"

// ------------------------------------------------------------- TTrayIconWin

TTrayIconWin::TTrayIconWin(TNotify AOnClick, TNotify AOnDblClick)
    : FTrayIcon(std::make_unique<QSystemTrayIcon>()), FMenu(std::make_unique<QMenu>()) {
  FTrayIcon->setIcon(ProgramIcon());
  FMenu->setObjectName(QStringLiteral("TrayMenu"));
  // The icon does not take ownership of the menu; FMenu keeps it.
  FTrayIcon->setContextMenu(FMenu.get());
  // Either handler may be empty; calling an empty std::function would throw, hence the tests.
  QObject::connect(FTrayIcon.get(), &QSystemTrayIcon::activated, FTrayIcon.get(),
                   [Click = std::move(AOnClick), DblClick = std::move(AOnDblClick)](
                       QSystemTrayIcon::ActivationReason Reason) {
                     if (Reason == QSystemTrayIcon::Trigger && Click) Click();
                     if (Reason == QSystemTrayIcon::DoubleClick && DblClick) DblClick();
                   });
}

TTrayIconWin::~TTrayIconWin() {
  // Out of the notification area before its menu goes.
  FTrayIcon->hide();
  FMenu.reset();
  FTrayIcon.reset();
}

QAction* TTrayIconWin::AddMenu(const QString& ItemText, TMenuNotify AOnClick, TMenuTag Tag) {
  // Counted before the item is added, separators included: in SetUpTrayIcon's menu the separator
  // is number 3, so "Quit" becomes "Item4".
  const int Before = int(FMenu->actions().size());
  QAction* Item = nullptr;
  if (ItemText == QLatin1String("-")) {
    Item = FMenu->addSeparator();
  } else {
    Item = FMenu->addAction(ItemText);
    Item->setObjectName(QStringLiteral("Item%1").arg(Before));
    Item->setEnabled(true);
    Item->setCheckable(false);
    // With Item as the connection's context, the handler goes when the item does, so the captured
    // pointer cannot dangle.
    QObject::connect(Item, &QAction::triggered, Item, [Item, Click = std::move(AOnClick)] {
      if (Click) Click(Item);
    });
  }
  Item->setData(int(Tag));
  return Item;
}

void TTrayIconWin::SetHint(const QString& Hint) {
  FHint = Hint;
  // Rebuilds the tooltip with the status line already stored, so the two setters may be called in
  // either order.
  SetStatusLine(FStatusLine);
}

void TTrayIconWin::SetStatusLine(const QString& Line) {
  FStatusLine = Line;
  FTrayIcon->setToolTip(Line.isEmpty() ? FHint : FHint + QLatin1Char('\n') + Line);
}

bool TTrayIconWin::Visible() const { return FTrayIcon->isVisible(); }

void TTrayIconWin::SetVisible(bool Visible) { FTrayIcon->setVisible(Visible); }

TMenuTag TTrayIconWin::Tag(const QAction* Item) {
  if (Item == nullptr) return TMenuTag::mtNone;
  bool Ok = false;
  const int Value = Item->data().toInt(&Ok);
  // The range test relies on mtNone being the first tag and mtQuit the last; a tag added after
  // mtQuit would read as mtNone.
  if (!Ok || Value < int(TMenuTag::mtNone) || Value > int(TMenuTag::mtQuit)) return TMenuTag::mtNone;
  return TMenuTag(Value);
}

// ------------------------------------------------------- the control window

std::unique_ptr<TTrayIconWin> SetUpTrayIcon(QWidget* Control, TTrayIconWin::TNotify Click,
                                            TTrayIconWin::TNotify DblClick, TTrayIconWin::TMenuNotify MenuClick) {
  const bool Tray = TrayAvailable();
  TTitleBar::SetMinimizeHides(Tray);
  if (Tray) {
    HideAppOnTaskbar(Control);
  } else {
    WriteLog(TLogKind::lkInfo, QStringLiteral("TMainForm.FormCreate"),
             QStringLiteral("no notification area on this desktop: the windows stay on the taskbar and minimise"));
  }

  auto Icon = std::make_unique<TTrayIconWin>(std::move(Click), std::move(DblClick));
  Icon->SetHint(QStringLiteral("Quorvane player"));
  // MenuClick is copied into each item, not moved, because the next call needs it again.
  Icon->AddMenu(QStringLiteral("Show / Hide the player window"), MenuClick, TMenuTag::mtPlayer);
  Icon->AddMenu(QStringLiteral("Show / Hide the video control window"), MenuClick, TMenuTag::mtController);
  Icon->AddMenu(QStringLiteral("Show / Hide all windows"), MenuClick, TMenuTag::mtAll);
  Icon->AddMenu(QStringLiteral("-"), MenuClick, TMenuTag::mtNone);
  Icon->AddMenu(QStringLiteral("Quit"), MenuClick, TMenuTag::mtQuit);
  // Without a notification area the icon would only be a platform warning.
  Icon->SetVisible(Tray);
  return Icon;
}

void FollowUploads(TTrayIconWin& Icon, TFTPClass* Upload) {
  if (Upload == nullptr) return;
  // The icon as context ends the connection when the TTrayIconWin is destroyed, so the captured
  // reference is not used after that.
  QObject::connect(Upload, &TFTPClass::Finished, Icon.Icon(),
                   [&Icon](const TUploadResult& Result) { Icon.SetStatusLine(UploadResultText(Result)); });
}

namespace {

// Shown counts as on the screen: a window the window manager minimised is
// as good as hidden.
bool Shown(const QWidget* Window) { return Window->isVisible() && !Window->isMinimized(); }

void SetWindowVisible(QWidget* Window, bool Visible) {
  if (!Visible) {
    Window->hide();
    return;
  }
  // Shown again in front, also when it was minimised meanwhile.
  Window->showNormal();
  // Showing a window guarantees neither its place in front nor the keyboard focus, so both are
  // asked for.
  Window->raise();
  Window->activateWindow();
}

}  // namespace

// A minimised window is restored too, but one that is on the screen stays as it is, even when
// others cover it.
void BringBackWindow(QWidget* Control) {
  if (Control != nullptr && !Shown(Control)) SetWindowVisible(Control, true);
}

void RunTrayCommand(TMenuTag Tag, QWidget* Control, TYoutubeVideoForm* Player) {
  // Without Control no command runs, not even the one for the player alone.
  if (Control == nullptr) return;
  switch (Tag) {
    case TMenuTag::mtPlayer:
      if (Player != nullptr) Player->SetFormVisible(!Shown(Player));
      break;
    case TMenuTag::mtController:
      SetWindowVisible(Control, !Shown(Control));
      break;
    case TMenuTag::mtAll: {
      // Taken before either window changes, so both get the same value: with Control hidden and
      // the player shown, the first choice shows both and the next hides both.
      const bool Visible = !Shown(Control);
      SetWindowVisible(Control, Visible);
      if (Player != nullptr) Player->SetFormVisible(Visible);
      break;
    }
    case TMenuTag::mtQuit:
      Control->close();
      break;
    // Separators and items without a valid tag end up here.
    case TMenuTag::mtNone:
      break;
  }
}
