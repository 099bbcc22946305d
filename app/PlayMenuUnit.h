#pragma once
// The play menu ("Play with Player 1" ... "N", PopupMenu1) shared by the
// search results, the history and the camera list: a row opens it for its
// entry (a video ID or a camera's stream URL), and the chosen item plays
// that entry in the chosen player. Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QMenu;
class QPoint;
class QWidget;
class TYoutubeCtrl;

class TPlayMenu : public QObject {
 public:
  // The player of a number (1..the layout's count), or nullptr while there is none.
  using TPlayerLookup = std::function<TYoutubeCtrl*(int PlayerNo)>;

  // Builds the menu as a child of Owner (object names PopupMenu1 and
  // MenuItem1..N, four to start with); the menu goes with this object.
  TPlayMenu(QWidget* Owner, TPlayerLookup Players);
  ~TPlayMenu() override;

  // Remembers Entry and opens the menu at ScreenPos.
  void Open(const QString& Entry, const QPoint& ScreenPos);
  // A row's play button: remembers Rec's ID (when there is a record) and
  // opens the menu at the pointer; a failure is logged under Context.
  void OpenForRow(const QString* ID, const QString& Context);
  // The wall has Count cells: an item for each.
  void SetCount(int Count);
  // What the menu plays.
  const QString& Entry() const { return FEntry; }
  // An item: plays the entry in player PlayerNo.
  void MenuItemClick(int PlayerNo);

 private:
  QPointer<QMenu> FMenu;
  TPlayerLookup FPlayers;
  QString FEntry;
};
