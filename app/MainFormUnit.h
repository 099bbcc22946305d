#pragma once
// The control window: a borderless window with its own title bar and six
// tabs at the bottom, and the 100 ms tick that drives the deferred-message
// queue. It knows no program object: its handlers keep their names and
// announce what happened (signals), and whoever made it (the program
// object, app/ProgramUnit) connects to them and owns everything long-lived.
// The players' control bundles exist from its constructor.
//
// Life cycle: constructed (FormCreate) -> first shown (posts OnShown, which
// the next tick runs: StartUpDue, then Started) -> close request
// (FormCloseQuery: CloseAsked, whose receiver closes the program and saves,
// then Closed) -> destroyed (FormDestroy: the tick stops; it only frees).

#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/CaptureUnit.h"
#include "app/MapTabUnit.h"
#include "app/SearchTabUnit.h"
#include "core/AppMessageUnit.h"
#include "core/ClockUnit.h"
#include "widgets/PopupHostUnit.h"
#include "widgets/WindowPlaceUnit.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class THistory;
class TYoutubeCtrl;
class QComboBox;
class TVideoControlTab;
struct TPlayerPanel;
struct TVideoCtrls;
struct TDirectViewCtrls;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class TAniIndicator;
class THistoryView;
class THorzScrollBox;
class TOptionsPage;
class TTitleBar;
class TVertScrollBox;

class TMainForm : public QWidget, public TPopupHost {
  Q_OBJECT
 public:
  // Player(N) is the controller of player N (1..4), nullptr when there is
  // none (yet or any more): the video menu and the capture buttons reach it.
  // Clock is the program's clock (it outlives the window): the tick parks
  // and calls the deferred messages by it.
  TMainForm(std::function<TYoutubeCtrl*(int)> Player, const TProgramClock& Clock, QWidget* Parent = nullptr);
  ~TMainForm() override;

  // Height of the custom title bar in pixels.
  int TitleBarHeight = 0;

  // Deferred receiver that finishes start-up.
  void OnShown(PAppMessage AppMessage);
  // The 100 ms tick.
  void Timer1Timer();

  TAniIndicator* AniIndicator() const { return AniIndicator1; }
  const TSearchTab& SearchTab() const { return FSearchTab; }
  const TMapTab& MapTab() const { return FMapTab; }

  // The settings page; exists from creation to destruction.
  TOptionsPage* OptionsPage() const { return FOptionsPage.get(); }
  // The controller of player Index (1..4), or nullptr.
  TYoutubeCtrl* GetYoutubeCtrl(int Index) const;

  // The players' control bundles, from construction on (the program binds
  // them to the players, PlayerBindingUnit), and the history shown on the
  // History tab.
  const TVideoCtrls* PlayerControls(int PlayerNo) const;
  const TDirectViewCtrls* DirectViewControls(int PlayerNo) const;
  // The wall has Count cells: the tab shows four panels or Count compact
  // rows (the controls above are then the rows').
  void SetCellCount(int Count);
  int CellCount() const;
  // Player PlayerNo's panel or row is marked (0: none).
  void SelectPlayer(int PlayerNo);
  // The layout box shows layout Name.
  void SetLayoutChoice(const QString& Name);
  // The saved layouts' names, for the "Layouts" menu.
  void SetSavedLayouts(const QStringList& Names);
  void ShowHistory(THistory* History);
  // The window positions into the settings (only what the user moved).
  void StoreWindowPositions();
  // Closing: the tick stops for good and the window announces nothing more
  // (its tab, list and history signals are cut).
  void CloseDown();

  // The tray icon: a click or double click brings this window back; a menu
  // item runs the command of its tag.
  void TrayIconClick();
  void TrayIconDblClick();
  void TrayMenuClick(QAction* Sender);

  // The overlay over the settings page (the colour picker shows in it).
  void ShowPopup() override;
  void HidePopup() override;
  QWidget* PopupBase() const override { return FPopupBase; }

 signals:
  // The window has first been shown and the tick has come: start-up is due
  // (connect directly; Started follows once the receivers have run).
  void StartUpDue();
  // Start-up has finished (OnShown ran).
  void Started();
  // Each 100 ms tick, after the deferred messages.
  void Ticked();
  // The "Map" tab was shown (true) or left for another tab (false).
  void MapTabShown(bool Shown);
  // The search button or Enter in the keyword box; the keyword's clear button.
  void SearchClicked();
  void ClearKeywordClicked();
  // A history row's play button (Rec: its record, or nullptr).
  void HistoryRowClicked(PVideoRec Rec);
  // A right-click on the search results or the camera list at Pos (viewport
  // coordinates).
  void SearchListPressed(const QPoint& Pos);
  void CameraListPressed(const QPoint& Pos);
  // The user chose a layout in the layout box (its name).
  void LayoutChosen(const QString& Name);
  // The "Layouts" menu: keep the wall under a name, recall, rename or
  // delete a saved layout.
  void SaveLayoutAsked(const QString& Name);
  void RecallLayoutAsked(const QString& Name);
  void RenameLayoutAsked(const QString& Old, const QString& New);
  void DeleteLayoutAsked(const QString& Name);
  // A tour of the wall through a saved layout's addresses, through the
  // camera list, or no tour.
  void TourLayoutAsked(const QString& Name);
  void TourCamerasAsked();
  // ... in player PlayerNo's cell alone (its video menu).
  void TourCellAsked(int PlayerNo);
  void StopTourAsked();
  // The user clicked into player PlayerNo's panel or row.
  void PlayerSelected(int PlayerNo);
  // The user asked to close (once): the receiver closes the program (sets
  // AppClosing, saves) before Closed.
  void CloseAsked();
  // The close request has been carried out; the program may end.
  void Closed();

 protected:
  bool event(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildForm();
  QWidget* BuildLogTab();
  QWidget* BuildSettingsTab();
  QWidget* BuildVideoControlTab();
  void BuildVideoMenu();
  // Alt+1..9 (a player's ID box), Ctrl+F (the search box) and the "Keys"
  // button with its list.
  void BuildShortcuts();
  void FocusVideoIDBox(int PlayerNo);
  void FocusSearchBox();
  void KeysButtonClick();
  void MenuButtonClick(int PlayerNo);
  void CaptureButtonClick(int PlayerNo);
  void DirectAccessClick();
  void FormCreate();
  void FormActivate();
  void FormCloseQuery();
  void FormDestroy();

  void TabControl1Change(int Index);
  void BtnCloseClick();
  void BtnMinimizeClick();
  void SpeedButton2Click();
  void PopupBaseClick();

  // The search and the play menu (handed to the tabs' controllers).
  void SpeedButton4Click();
  void ClearEditButton1Click();
  void ListView1ItemClickEx(PVideoRec Rec);
  void ListView2MouseDown(const QPoint& Pos);
  void ListView3MouseDown(const QPoint& Pos);

  // Controls (object names as the forms name them).
  QWidget* Layout44 = nullptr;
  TTitleBar* Rectangle21 = nullptr;
  QLabel* TitleBarCaption = nullptr;
  QTabWidget* TabControl1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QToolButton* BtnWindowCapture = nullptr;
  QToolButton* BtnKeys = nullptr;     // opens FKeysList
  QWidget* FKeysList = nullptr;       // the keys' list, a non-modal box
  TVertScrollBox* VertScrollBox1 = nullptr;
  THorzScrollBox* HorzScrollBox1 = nullptr;
  QPushButton* Button1 = nullptr;  // "Apply"
  QPushButton* Button2 = nullptr;  // "Cancel"
  QPushButton* Button3 = nullptr;  // "Default"
  QWidget* FPopupBase = nullptr;
  QListWidget* ListView1 = nullptr;  // the history
  THistoryView* FHistoryView = nullptr;  // child of ListView1
  QMenu* PopupMenu2 = nullptr;        // a player's video menu
  TVideoMenuItems FVideoMenuItems;    // its direct-view items
  TWindowCapture* FWindowCapture = nullptr;  // child of BtnWindowCapture
  TMapTab FMapTab;                    // ListView3, Layout39, Edit2..Edit4, ComboBox1...
  TSearchTab FSearchTab;              // Edit1, SpeedButton4, BtnLive, ListView2...
  TVideoControlTab* FVideoTab = nullptr;  // the "Video Control" tab's panels and rows
  QComboBox* LayoutBox = nullptr;         // the wall's layout
  QToolButton* BtnLayouts = nullptr;      // the saved layouts' menu (LayoutsMenu)
  QMenu* LayoutsMenu = nullptr;
  QStringList FSavedLayouts;
  // LayoutsMenu anew from FSavedLayouts.
  void BuildLayoutsMenu();
  TAniIndicator* AniIndicator1 = nullptr;
  QTimer Timer1;
  std::unique_ptr<TOptionsPage> FOptionsPage;  // over the program's settings

  std::function<TYoutubeCtrl*(int)> FPlayer;
  const TProgramClock& FClock;
  TAppMessageList FMessageList;
  int FPopupMenuButton = 0;
  bool FActivated = false;
  bool FCloseQueryDone = false;
  TWindowPlacement FPlacement;
};
