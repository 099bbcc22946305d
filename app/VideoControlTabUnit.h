#pragma once
// The "Video Control" tab: with four cells or fewer the four player panels
// in a 2 x 2 grid, as always; with more, one compact row per cell in a
// scrolling list (PlayerPanelUnit). It hands out the controls of the cells
// shown (the program binds them to the players), marks the selected cell's
// panel or row, and announces a click into one. Main thread only.

#include <QObject>
#include <array>

#include "app/PlayerPanelUnit.h"
#include "players/LayoutUnit.h"

class QStackedWidget;
class QWidget;

class TVideoControlTab : public QObject {
  Q_OBJECT
 public:
  // Builds the page under Parent; Page() is to be added as the tab.
  explicit TVideoControlTab(QWidget* Parent);
  QWidget* Page() const;

  // The wall has Count cells: the panels (Count <= 4) or the first Count rows.
  void SetCount(int Count);
  int Count() const { return FCount; }
  bool Compact() const { return FCount > 4; }
  // The controls of player PlayerNo as the tab shows it now (the panel's or
  // the row's), nullptr beyond the count.
  const TPlayerPanel* Controls(int PlayerNo) const;
  // Player PlayerNo's panel or row is marked as the selected one (0: none).
  void Select(int PlayerNo);
  int Selected() const { return FSelected; }

 signals:
  // The user clicked into player PlayerNo's panel or row.
  void PlayerSelected(int PlayerNo);
  void MenuButtonClicked(int PlayerNo);
  void CaptureButtonClicked(int PlayerNo);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QStackedWidget* FStack = nullptr;
  std::array<TPlayerPanel, 4> FPanels;
  std::array<TPlayerPanel, MaxCells> FRows;
  int FCount = 4;
  int FSelected = 0;
};
