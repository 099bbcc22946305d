#pragma once
// The control window: a borderless window with its own title bar and six
// tabs at the bottom. It owns the application-wide objects for the whole run
// and drives the deferred-message queue with its 100 ms tick.
//
// Life cycle: constructed (FormCreate) -> first shown (posts OnShown, which
// the next tick runs) -> close request (FormCloseQuery: AppClosing, save)
// -> destroyed (FormDestroy: free in a fixed order).

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

#include "core/AppMessageUnit.h"
#include "app/CaptureUnit.h"
#include "core/DateTimeUnit.h"
#include "widgets/WindowPlaceUnit.h"
#include "app/MapTabUnit.h"
#include "app/SearchTabUnit.h"
#include "sources/LiveCamUnit.h"
#include "widgets/PopupHostUnit.h"
#include "sources/VideoSearchUnit.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class THistory;
class TTransformHistory;
class TYoutubeCtrl;
struct TPlayerPanel;
struct TVideoCtrls;
struct TDirectViewCtrls;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class TAniIndicator;
class TAniIndicatorCtrl;
class TMapCtrl;
class THorzScrollBox;
class TOptionsPage;
class TTitleBar;
class TTrayIconWin;
class TVertScrollBox;

class TMainForm : public QWidget, public TPopupHost {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* Parent = nullptr);
  ~TMainForm() override;

  // Height of the custom title bar in pixels.
  int TitleBarHeight = 0;

  // Deferred receiver that finishes start-up.
  void OnShown(PAppMessage AppMessage);
  // The 100 ms tick.
  void Timer1Timer();

  TAniIndicator* AniIndicator() const { return AniIndicator1; }
  // The tray icon; exists from creation to destruction.
  TTrayIconWin* TrayIcon() const { return FTrayIcon.get(); }
  // The settings page; exists from creation to destruction.
  TOptionsPage* OptionsPage() const { return FOptionsPage.get(); }
  // The busy indicator's controller; exists from start-up (OnShown) on.
  TAniIndicatorCtrl* AniIndicatorCtrl() const { return FAniIndicatorCtrl.get(); }
  // The controller of player Index (1..4), or nullptr.
  TYoutubeCtrl* GetYoutubeCtrl(int Index) const;

  // Replaces the search list with List's records and takes them over (on
  // the main thread, while the search worker waits). Nothing for an empty list.
  void SetSearchResult(TVideoRecList& List);
  // What the play menu plays: a video ID or a camera's stream URL.
  const QString& ListviewVideoID() const { return FListviewVideoID; }
  // A search is running.
  bool Searching() const { return !FVideoSearch.isNull(); }

  // Fills the "Map" tab's camera list from List (rows refer to its records).
  void SetRtspMeResult(const TLiveCamList& List);
  // Shows camera Index's thumbnail in its row (main thread, worker waiting).
  void SetThumbnailImage(int Index);
  // Makes camera MarkerNo the current and selected row; plays nothing.
  void MarkerClick(int MarkerNo);
  // The map controller; exists once the "Map" tab has been opened.
  TMapCtrl* MapCtrl() const { return FMapCtrl.get(); }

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
  void BuildPlayMenu();
  void MenuButtonClick(int PlayerNo);
  void CaptureButtonClick(int PlayerNo);
  // Deferred receiver of the periodic picture save.
  void AutoSaveTick(PAppMessage AppMessage);
  void DirectAccessClick();
  void StoreWindowPositions();
  void FormCreate();
  void FormActivate();
  void FormCloseQuery();
  void FormDestroy();

  void TabControl1Change(int Index);
  void BtnCloseClick();
  void BtnMinimizeClick();
  // The tray icon: a click or double click brings this window back; a menu
  // item runs the command of its tag.
  void TrayIconClick();
  void TrayIconDblClick();
  void TrayMenuClick(QAction* Sender);
  void SpeedButton2Click();
  void PopupBaseClick();

  // The search and the play menu.
  void SpeedButton4Click();
  void ClearEditButton1Click();
  void VideoSearchTerminate();
  void SearchTimedOut();
  void ListView1ItemClickEx(PVideoRec Rec);
  void ListView2ItemClickEx(PVideoRec Rec);
  void ListView2MouseDown(const QPoint& Pos);
  void ListView3MouseDown(const QPoint& Pos);
  void MenuItemClick(int PlayerNo);
  void OpenPlayMenu(const QPoint& ScreenPos);
  // A row's play button: remember its entry, open the play menu at the pointer.
  void PlayMenuForRow(PVideoRec Rec, const QString& Context);
  void FreeSearchResults();
  void StopVideoSearch();

  // Controls (object names as the forms name them).
  QWidget* Layout44 = nullptr;
  TTitleBar* Rectangle21 = nullptr;
  QLabel* TitleBarCaption = nullptr;
  QTabWidget* TabControl1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QToolButton* BtnWindowCapture = nullptr;
  TVertScrollBox* VertScrollBox1 = nullptr;
  THorzScrollBox* HorzScrollBox1 = nullptr;
  QPushButton* Button1 = nullptr;  // "Apply"
  QPushButton* Button2 = nullptr;  // "Cancel"
  QPushButton* Button3 = nullptr;  // "Default"
  QWidget* FPopupBase = nullptr;
  QListWidget* ListView1 = nullptr;  // the history
  QMenu* PopupMenu1 = nullptr;        // "Play with Player 1" ... "4"
  QMenu* PopupMenu2 = nullptr;        // a player's video menu
  TVideoMenuItems FVideoMenuItems;    // its direct-view items
  TWindowCapture* FWindowCapture = nullptr;  // child of BtnWindowCapture
  TMapTab FMapTab;                    // ListView3, Layout39, Edit2..Edit4, ComboBox1...
  std::unique_ptr<TMapCtrl> FMapCtrl;
  TSearchTab FSearchTab;              // Edit1, SpeedButton4, BtnLive, ListView2...
  TVideoRecList FSearchRecs;          // the search list's records, in row order
  QPointer<TVideoSearch> FVideoSearch;
  std::unique_ptr<TAniIndicatorCtrl> FAniIndicatorCtrl;
  QString FListviewVideoID;
  std::array<std::unique_ptr<TPlayerPanel>, 4> FPanels;
  std::array<std::unique_ptr<TVideoCtrls>, 4> FVideoCtrls;
  std::array<std::unique_ptr<TDirectViewCtrls>, 4> FDirectViewCtrls;
  std::array<std::unique_ptr<TYoutubeCtrl>, 4> FYoutubeCtrl;
  std::unique_ptr<THistory> FHistory;
  std::unique_ptr<TTransformHistory> FTransformHistory;
  TAniIndicator* AniIndicator1 = nullptr;
  QTimer Timer1;
  std::unique_ptr<TTrayIconWin> FTrayIcon;
  std::unique_ptr<TOptionsPage> FOptionsPage;

  TAppMessageList FMessageList;
  int FPopupMenuButton = 0;
  TDateTime FNextUploadTime;
  bool FActivated = false;
  bool FCloseQueryDone = false;
  TWindowPlacement FPlacement;
};
