#pragma once
// The control window: a borderless window with its own title bar and six
// tabs at the bottom, and the 100 ms tick that drives the deferred-message
// queue. The program object (app/ProgramUnit) makes it and owns everything
// long-lived; the window's handlers hand over to the program's services.
//
// Life cycle: constructed (FormCreate) -> first shown (posts OnShown, which
// the next tick runs: the program's start-up) -> close request
// (FormCloseQuery: AppClosing, the program saves) -> destroyed by the
// program (FormDestroy: the tick stops, the positions are stored).

#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

#include "app/CaptureUnit.h"
#include "app/MapTabUnit.h"
#include "app/SearchTabUnit.h"
#include "core/AppMessageUnit.h"
#include "widgets/PopupHostUnit.h"
#include "widgets/WindowPlaceUnit.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class THistory;
class TProgram;
class TYoutubeCtrl;
struct TPlayerPanel;
struct TVideoCtrls;
struct TDirectViewCtrls;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class TAniIndicator;
class TAniIndicatorCtrl;
class THistoryView;
class TMapCtrl;
class THorzScrollBox;
class TOptionsPage;
class TTitleBar;
class TTrayIconWin;
class TVertScrollBox;

class TMainForm : public QWidget, public TPopupHost {
  Q_OBJECT
 public:
  explicit TMainForm(TProgram* Program, QWidget* Parent = nullptr);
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

  // The program's services, as the window's users know them.
  // The tray icon; exists from creation to destruction.
  TTrayIconWin* TrayIcon() const;
  // The settings page; exists from creation to destruction.
  TOptionsPage* OptionsPage() const { return FOptionsPage.get(); }
  // The busy indicator's controller; exists from start-up (OnShown) on.
  TAniIndicatorCtrl* AniIndicatorCtrl() const;
  // The controller of player Index (1..4), or nullptr.
  TYoutubeCtrl* GetYoutubeCtrl(int Index) const;
  // What the play menu plays: a video ID or a camera's stream URL.
  const QString& ListviewVideoID() const;
  // A search is running.
  bool Searching() const;
  // The map controller; exists once the "Map" tab has been opened.
  TMapCtrl* MapCtrl() const;

  // For the program's start-up: the players' control bundles (made by
  // PreparePlayerControls, pointing at the cells of the player window when
  // there is one), and the history shown on the History tab.
  void PreparePlayerControls();
  TVideoCtrls* PlayerControls(int PlayerNo) const;
  TDirectViewCtrls* DirectViewControls(int PlayerNo) const;
  void ShowHistory(THistory* History);
  // The window positions into the settings (only what the user moved).
  void StoreWindowPositions();
  // Closing: the tick stops for good and the window hands nothing more over
  // to the program (its tab, list and history signals are cut).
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
  // Start-up has finished (OnShown ran).
  void Started();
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
  // Alt+1..4 (a player's ID box), Ctrl+F (the search box) and the "Keys"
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
  std::array<std::unique_ptr<TPlayerPanel>, 4> FPanels;
  std::array<std::unique_ptr<TVideoCtrls>, 4> FVideoCtrls;
  std::array<std::unique_ptr<TDirectViewCtrls>, 4> FDirectViewCtrls;
  TAniIndicator* AniIndicator1 = nullptr;
  QTimer Timer1;
  std::unique_ptr<TOptionsPage> FOptionsPage;  // over the program's settings

  TProgram* FProgram;
  TAppMessageList FMessageList;
  int FPopupMenuButton = 0;
  bool FActivated = false;
  bool FCloseQueryDone = false;
  TWindowPlacement FPlacement;
};
