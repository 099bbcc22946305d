/*
 * Keeps one popup menu and the entry it will play. Opening stores the entry first; a click later
 * looks up the numbered player and hands it that entry.
 */
#include "app/PlayMenuUnit.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QWidget>

#include "players/LayoutUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "stores/LogUnit.h"

TPlayMenu::TPlayMenu(QWidget* Owner, TPlayerLookup Players) : QObject(Owner), FPlayers(std::move(Players)) {
  FMenu = new QMenu(Owner);
  FMenu->setObjectName(QStringLiteral("PopupMenu1"));
  SetCount(DefaultLayout().Count());
}

// Changes only the difference: from 4 items, a count of 6 adds 5 and 6, and a count of 2 deletes 4
// and then 3. Going from the end keeps the remaining positions valid.
void TPlayMenu::SetCount(int Count) {
  const int Shown = int(FMenu->actions().size());
  for (int N = Shown; N > Count; --N) delete FMenu->actions().at(N - 1);
  for (int N = Shown + 1; N <= Count; ++N) {
    QAction* Item =
        FMenu->addAction(QStringLiteral("Play with Player %1").arg(N), this, [this, N] { MenuItemClick(N); });
    Item->setObjectName(QStringLiteral("MenuItem%1").arg(N));
    Item->setData(N);
  }
}

// The QPointer is null if Owner has already deleted the menu, so it isn't deleted twice.
TPlayMenu::~TPlayMenu() { delete FMenu.data(); }

void TPlayMenu::Open(const QString& Entry, const QPoint& ScreenPos) {
  FEntry = Entry;
  // popup returns at once, so the entry has to outlast this call in FEntry.
  FMenu->popup(ScreenPos);
}

void TPlayMenu::OpenForRow(const QString* ID, const QString& Context) {
  try {
    if (ID != nullptr) FEntry = *ID;
    FMenu->popup(QCursor::pos());
  } catch (...) {
    LogException(Context);
  }
}

void TPlayMenu::MenuItemClick(int PlayerNo) {
  try {
    // Without a lookup or a player, the click does nothing.
    if (TYoutubeCtrl* Player = FPlayers ? FPlayers(PlayerNo) : nullptr) Player->LoadAndPlay(FEntry);
  } catch (...) {
    LogException(QStringLiteral("TMainForm.MenuItemClick"));
  }
}
