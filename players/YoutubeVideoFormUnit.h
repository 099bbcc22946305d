#pragma once
// The player window: borderless, its own title bar, the players' cells in
// the grid of a layout (LayoutUnit: 2 x 2 unless chosen otherwise, up to 16
// cells, each 16:9) separated by a line of the background colour, a
// "preparing" notice, a failure text and a note per cell, and an optional
// clock with the local time of a chosen time zone.

#include <QFrame>
#include <QSizeF>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

#include "players/LayoutUnit.h"
#include "players/PlayerCellUnit.h"
#include "widgets/WindowPlaceUnit.h"

class QLabel;
class QMenu;
class TTitleBar;

// Offset in minutes of a TiemZoneOffset text: "+8", "-4:30", "5:45", "".
int TimeZoneOffsetMinutes(const QString& Setting);
// The clock's heading for a TiemZoneOffset text: "LocalTime (UTC +8)".
QString TimeZoneHeading(const QString& Setting);

class TYoutubeVideoForm : public QWidget {
  Q_OBJECT
 public:
  explicit TYoutubeVideoForm(QWidget* Parent = nullptr);
  ~TYoutubeVideoForm() override;

  int TitleBarHeight = 0;

  bool FormVisible() const { return isVisible(); }
  // True shows the window and (re)starts the clock's timer; false closes
  // the clock box, then hides the window.
  void SetFormVisible(bool Visible);
  // The title bar's minimise button: hides the window (FormVisible false)
  // while the tray icon can bring it back, else minimises it.
  void BtnMinimizeClick();
  // The cell of player Index + 1 (Index 0..Count-1 of the layout), else
  // nullptr.
  QWidget* GetBase(int Index) const;
  // Player PlayerNo's cell (1..MaxCells) as the player sees it: its widget,
  // its notice, failure text and note.
  TPlayerCell* Cell(int PlayerNo) const;
  // The layout of the cells; a new one shows its cells (those beyond it
  // hide, with their notices and texts) and fills no cell.
  const TLayout& Layout() const { return *FLayout; }
  void SetLayout(const TLayout& Layout);
  // Player PlayerNo's cell alone over the whole grid (the other cells
  // hidden, its web view following the cell's size); 0 shows all of them.
  void SetFilledCell(int PlayerNo);
  // The player whose cell fills the grid, else 0.
  int FilledCell() const { return FFilled; }
  // A frame around player PlayerNo's cell for MarkMs, so the user sees
  // which cell a panel row steers (0: none now).
  static constexpr int MarkMs = 3000;
  void MarkCell(int PlayerNo);
  // Player PlayerNo's cell is on screen: the window shown and not
  // minimised, the cell in the layout and not behind a filled one.
  bool CellDrawn(int PlayerNo) const;
  QWidget* CellMark() const { return FMark; }

  void PrepareAutoStart(int PlayerNo);
  void PrepareYoutubeVideo(int PlayerNo);
  void PrepareResetPlayer(int PlayerNo);
  void HidePopup(int PlayerNo);
  // The notice label of a player, for who wants to read it.
  QLabel* NoticeLabel(int PlayerNo) const;
  // A notice is up for the player (on screen while its cell shows).
  bool NoticeVisible(int PlayerNo) const;
  // A failed load's text over the player's cell, until HideFailure.
  void ShowFailure(int PlayerNo, const QString& Text);
  void HideFailure(int PlayerNo);
  QLabel* FailureLabel(int PlayerNo) const;
  // A short text ("Volume 70") at the top of the player's cell for Ms
  // (CellNoteMs unless given), as players show what a key did; a newer one
  // replaces it.
  static constexpr int CellNoteMs = 1500;
  void ShowCellNote(int PlayerNo, const QString& Text, int Ms = CellNoteMs);
  QLabel* CellNoteLabel(int PlayerNo) const;

  // The local-time clock box (drawn onto pictures of the window).
  QWidget* ClockBox() const { return PopupLocalTime; }

  void SetPopupPlacement();
  void Timer1Timer();
  // The position to store at close: as read, unless the user moved the window.
  QPoint PositionToStore() const { return FPlacement.PositionToStore(this); }

 signals:
  void LayoutChanged(const TLayout& Layout);
  // Player PlayerNo's cell fills the window (0: none any more).
  void FilledCellChanged(int PlayerNo);

 protected:
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FormShow();
  // The cells where the layout (or the filled cell) puts them.
  void PlaceCells();
  void ShowNotice(int PlayerNo, const QString& Text);
  void PlaceNotices();
  void PlaceFailure(int Index);
  void PlaceCellNote(int Index);
  // Whether player Index+1's cell shows (all do unless one fills the window).
  bool CellShown(int Index) const {
    return Index < FLayout->Count() && (FFilled == 0 || FFilled == Index + 1);
  }
  // Notices and failure texts show over shown cells only.
  void ShowOverlays(int Index);
  void ApplyBackColor();

  std::array<std::unique_ptr<TPlayerCell>, MaxCells> FCells;
  QMenu* FLayoutMenu = nullptr;  // the title bar's layouts
  QFrame* FMark = nullptr;  // MarkCell's frame
  int FMarked = 0;
  QTimer FMarkTimer;
  TTitleBar* Rectangle6 = nullptr;
  QWidget* GridPanelLayout1 = nullptr;
  const TLayout* FLayout = &DefaultLayout();
  QWidget* FBases[MaxCells] = {};
  int FFilled = 0;
  QFrame* FPopups[MaxCells] = {};
  QLabel* FLabels[MaxCells] = {};
  QLabel* FFailures[MaxCells] = {};
  QLabel* FCellNotes[MaxCells] = {};
  QTimer FCellNoteTimers[MaxCells];
  bool FNoticeUp[MaxCells] = {};  // a notice is up for the player (shown while its cell is)
  QFrame* PopupLocalTime = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QTimer Timer1;
  bool FShown = false;
  bool FTheFirst = true;
  int FPopupPlacement = -1;
  QSizeF FPopupSize;
  TWindowPlacement FPlacement;
};

// The program's player window while it exists (the program object sets it).
extern TYoutubeVideoForm* YoutubeVideoForm;
