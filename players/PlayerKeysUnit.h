#pragma once
// The keys and the wheel over the player window: with the pointer over a
// player's cell, Space plays or pauses that player, M mutes it, S gives it
// the only sound (S again brings every player's mute back), F shows its cell
// alone over the whole window (F or Esc goes back), R loads its content
// again, the wheel or Up/Down step its volume, and L shows the next layout
// of the wall (over any cell). The keys go through the
// controller's own command handlers, so the panel shows what they did.
//
// The filter watches the application's events and takes only keys and
// wheel turns meant for a widget of the player window (the web views' inner
// widgets get them, so a filter on the window alone would miss them), and
// keys sent to another of the program's windows while the pointer rests
// over the player window (so the keys work without a click into it first),
// unless a page of that window has the focus. The events it handles never
// reach the page. It leaves alone: keys while a text
// box of the program has the focus, keys with Ctrl, Alt or Meta, keys while
// the keyboard focus is in a page the user browses (a player showing the
// user's own page, bsDirect, or the site's own page, bsInNoneIFrame),
// wherever the pointer is, and keys and the wheel over a player showing the
// user's own page. In these last two cases Esc still takes a filled cell
// back (nothing else brings the grid back).

#include <QObject>
#include <array>
#include <functional>

#include "players/LayoutUnit.h"

class TYoutubeCtrl;
class TYoutubeVideoForm;
class QWidget;

enum class TKeyAction { None, PlayPause, Mute, Solo, Fill, Unfill, Reload, VolumeUp, VolumeDown, NextLayout };

// What a key press over a cell does (None: the key is not ours).
TKeyAction KeyAction(int Key, Qt::KeyboardModifiers Modifiers);

// The text of the key list the control window shows.
QString PlayerKeysHelp();

class TPlayerKeys : public QObject {
  Q_OBJECT
 public:
  // Player(N) is player N (1..the layout's count), nullptr when there is
  // none (yet or any more). Installs itself on the application; freed with
  // Window at the latest.
  TPlayerKeys(TYoutubeVideoForm* Window, std::function<TYoutubeCtrl*(int)> Player);
  ~TPlayerKeys() override;

  // Runs Action on player PlayerNo, as its key does.
  void Run(TKeyAction Action, int PlayerNo);
  // The player whose sound alone is on (S), else 0.
  int SoloPlayer() const { return FSolo; }

 signals:
  // A mouse button went down over player PlayerNo's cell (the page still
  // gets the click).
  void CellPressed(int PlayerNo);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // The player whose cell is under GlobalPos, else 0.
  int PlayerAt(const QPoint& GlobalPos) const;
  bool OwnWidget(QObject* Watched) const;
  // A key sent to the focus of another of the program's windows (not a page
  // there) while the pointer rests over the player window: the cell under
  // the pointer takes it as if the player window had the focus.
  bool KeyForTheWindowUnderThePointer(QObject* Watched) const;
  // The keyboard focus is in the cell of a player showing a page the user
  // browses.
  bool BrowsedPageHasFocus() const;
  void Solo(int PlayerNo);
  void Unsolo();

  TYoutubeVideoForm* FWindow;
  std::function<TYoutubeCtrl*(int)> FPlayer;
  int FSolo = 0;
  std::array<bool, MaxCells> FMutedBefore = {};
  int FWheelRest = 0;  // wheel angle not yet turned into a step
};
