#include "app/MainFormUnit.h"

#include "sources/LiveCamUnit.h"
#include "players/MapCtrlUnit.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/AniIndicatorUnit.h"
#include "app/ApplicationUnit.h"
#include "app/PlayerPanelUnit.h"
#include "widgets/TitleBarUnit.h"
#include "app/TrayIconUnit.h"
#include "widgets/ColorDialogFormUnit.h"
#include "players/DirectViewUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "resources/ImageListUnit.h"
#include "resources/ResourceUnit.h"
#include "settings/OptionsUnit.h"
#include "widgets/OptionsPageUnit.h"
#include "widgets/ScrollBoxUnit.h"
#include "stores/HistoryUnit.h"
#include "stores/TransformHistoryUnit.h"
#include "stores/LogUnit.h"
#include "upload/UploadUnit.h"
#include "widgets/LogMemoUnit.h"

namespace {

constexpr int FormWidth = 640;
constexpr int ClientHeight = 400;
constexpr int LogBarHeight = 32;
constexpr int CaptureButtonSide = 32;
constexpr int MenuBarHeight = 32;

QWidget* MakeTab(QTabWidget* Tabs, const QString& Name, const QString& Text) {
  auto* Page = new QWidget(Tabs);
  Page->setObjectName(Name);
  Tabs->addTab(Page, Text);
  return Page;
}

}  // namespace

TMainForm::TMainForm(QWidget* Parent) : QWidget(Parent), Timer1(this) {
  BuildForm();
  FormCreate();
}

TMainForm::~TMainForm() { FormDestroy(); }

void TMainForm::BuildForm() {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Video Control"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setWindowIcon(ProgramIcon());

  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);

  Layout44 = new QWidget(this);
  Layout44->setObjectName(QStringLiteral("Layout44"));
  Layout44->setFixedHeight(TTitleBar::Height);
  auto* BarLayout = new QVBoxLayout(Layout44);
  BarLayout->setContentsMargins(0, 0, 0, 0);
  Rectangle21 = new TTitleBar(Layout44);
  Rectangle21->setObjectName(QStringLiteral("Rectangle21"));
  BarLayout->addWidget(Rectangle21);
  TitleBarCaption = Rectangle21->Caption();
  TitleBarCaption->setText(QStringLiteral("Quorvane - this app can be minimized to the Notification Area"));
  connect(Rectangle21, &TTitleBar::CloseClicked, this, &TMainForm::BtnCloseClick);
  connect(Rectangle21, &TTitleBar::MinimizeClicked, this, &TMainForm::BtnMinimizeClick);
  Column->addWidget(Layout44);

  TabControl1 = new QTabWidget(this);
  TabControl1->setObjectName(QStringLiteral("TabControl1"));
  TabControl1->setTabPosition(QTabWidget::South);
  TabControl1->setDocumentMode(true);
  TabControl1->addTab(BuildVideoControlTab(), QStringLiteral("Video Control"));
  FMapTab = BuildMapTab(TabControl1);
  TabControl1->addTab(FMapTab.Page, QStringLiteral("Map"));
  FMapTab.ListView3->viewport()->installEventFilter(this);
  connect(FMapTab.BtnLiveCamDownload, &QToolButton::clicked, this, [this] {
    if (FMapCtrl) FMapCtrl->LoadCamList(nullptr);
  });
  QWidget* HistoryTab = MakeTab(TabControl1, QStringLiteral("TabItem2"), QStringLiteral("History"));
  auto* HistoryColumn = new QVBoxLayout(HistoryTab);
  HistoryColumn->setContentsMargins(0, 0, 0, 0);
  ListView1 = new QListWidget(HistoryTab);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  HistoryColumn->addWidget(ListView1);
  FSearchTab = BuildSearchTab(TabControl1);
  TabControl1->addTab(FSearchTab.Page, QStringLiteral("Search"));
  connect(FSearchTab.SpeedButton4, &QToolButton::clicked, this, &TMainForm::SpeedButton4Click);
  connect(FSearchTab.Edit1, &QLineEdit::returnPressed, this, &TMainForm::SpeedButton4Click);
  connect(FSearchTab.ClearEditButton1, &QToolButton::clicked, this, &TMainForm::ClearEditButton1Click);
  FSearchTab.ListView2->viewport()->installEventFilter(this);
  BuildPlayMenu();
  TabControl1->addTab(BuildLogTab(), QStringLiteral("Log"));
  TabControl1->addTab(BuildSettingsTab(), QStringLiteral("Settings"));
  Column->addWidget(TabControl1, 1);

  BtnWindowCapture = new QToolButton(this);
  BtnWindowCapture->setObjectName(QStringLiteral("BtnWindowCapture"));
  BtnWindowCapture->setToolTip(QStringLiteral("capture Quorvane window"));
  BtnWindowCapture->setIcon(WindowImage(ImageIndex::WindowCapture));
  BtnWindowCapture->setIconSize(QSize(24, 24));
  BtnWindowCapture->setAutoRaise(true);
  BtnWindowCapture->setFixedSize(CaptureButtonSide, CaptureButtonSide);
  FWindowCapture = new TWindowCapture(BtnWindowCapture);

  AniIndicator1 = new TAniIndicator(this);
  AniIndicator1->setObjectName(QStringLiteral("AniIndicator1"));
  AniIndicator1->hide();

  Timer1.setObjectName(QStringLiteral("Timer1"));
  Timer1.setInterval(100);
  connect(&Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);

  // The log shows its entries here from now on.
  SetLogMemo(Memo1);
}

QWidget* TMainForm::BuildLogTab() {
  auto* Page = new QWidget(TabControl1);
  Page->setObjectName(QStringLiteral("TabItem4"));
  auto* Column = new QVBoxLayout(Page);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);

  auto* Bar = new QFrame(Page);
  Bar->setObjectName(QStringLiteral("ToolBar1"));
  Bar->setFixedHeight(LogBarHeight);
  auto* BarRow = new QHBoxLayout(Bar);
  BarRow->setContentsMargins(8, 0, 4, 0);
  auto* Title = new QLabel(QStringLiteral("Debug Log"), Bar);
  Title->setObjectName(QStringLiteral("Label1"));
  BarRow->addWidget(Title, 1);
  SpeedButton2 = new QToolButton(Bar);
  SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
  SpeedButton2->setText(QStringLiteral("Clear"));
  SpeedButton2->setToolTip(QStringLiteral("Clear the log"));
  connect(SpeedButton2, &QToolButton::clicked, this, &TMainForm::SpeedButton2Click);
  BarRow->addWidget(SpeedButton2);
  Column->addWidget(Bar);

  Memo1 = new QPlainTextEdit(Page);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Column->addWidget(Memo1, 1);
  return Page;
}

QWidget* TMainForm::BuildVideoControlTab() {
  auto* Page = new QWidget(TabControl1);
  Page->setObjectName(QStringLiteral("TabItem1"));
  auto* Grid = new QGridLayout(Page);
  Grid->setContentsMargins(2, 2, 2, 2);
  Grid->setSpacing(2);
  for (int N = 1; N <= 4; ++N) {
    FPanels[size_t(N - 1)] = std::make_unique<TPlayerPanel>(BuildPlayerPanel(Page, N));
    Grid->addWidget(FPanels[size_t(N - 1)]->Panel, (N - 1) / 2, (N - 1) % 2);
    QToolButton* Menu = FPanels[size_t(N - 1)]->MenuButton;
    connect(Menu, &QToolButton::clicked, this, [this, N] { MenuButtonClick(N); });
    connect(FPanels[size_t(N - 1)]->CaptureButton, &QToolButton::clicked, this, [this, N] { CaptureButtonClick(N); });
  }
  // Two columns and two rows of equal size, whatever the panels show.
  for (int I = 0; I < 2; ++I) {
    Grid->setColumnStretch(I, 1);
    Grid->setRowStretch(I, 1);
  }
  BuildVideoMenu();
  return Page;
}

void TMainForm::BuildVideoMenu() {
  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
  const auto Player = [this] { return GetYoutubeCtrl(FPopupMenuButton); };
  FVideoMenuItems.ScreenShot =
      PopupMenu2->addAction(WindowImage(ImageIndex::Capture), QStringLiteral("Screen shot"), this, [Player] {
        if (TYoutubeCtrl* C = Player()) C->BitmapToClipboard();
      });
  PopupMenu2->addSeparator();
  PopupMenu2->addAction(QStringLiteral("Copy video title "), this, [Player] {
    if (TYoutubeCtrl* C = Player()) C->CopyVideoTitle();
  });
  PopupMenu2->addAction(QStringLiteral("Copy thumbnail"), this, [Player] {
    if (TYoutubeCtrl* C = Player()) C->CopyThumbnail();
  });
  PopupMenu2->addAction(QStringLiteral("Copy video url"), this, [Player] {
    if (TYoutubeCtrl* C = Player()) C->CopyVideoUrl();
  });
  PopupMenu2->addSeparator();
  PopupMenu2->addAction(QStringLiteral("Direct Access"), this, &TMainForm::DirectAccessClick);
  PopupMenu2->addAction(QStringLiteral("Reset"), this, [Player] {
    if (TYoutubeCtrl* C = Player()) C->Reset();
  });
  PopupMenu2->addSeparator();
  FVideoMenuItems.SwitchRendering = PopupMenu2->addAction(QStringLiteral("Switch rendering mode"), this, [Player] {
    if (TYoutubeCtrl* C = Player()) C->SwithDirectView();
  });
  FVideoMenuItems.SwitchRendering->setCheckable(true);
  FVideoMenuItems.CropRotate = PopupMenu2->addAction(QStringLiteral("Crop and Rotate tool"), this, [Player] {
    if (TYoutubeCtrl* C = Player()) C->ShowTransformSettingDialog();
  });
}

void TMainForm::MenuButtonClick(int PlayerNo) {
  FPopupMenuButton = PlayerNo;
  const TYoutubeCtrl* Shown = GetYoutubeCtrl(PlayerNo);
  ShowViewMode(FVideoMenuItems, Shown != nullptr && Shown->DirectView());
  QToolButton* Button = FPanels[size_t(PlayerNo - 1)]->MenuButton;
  PopupMenu2->popup(Button->mapToGlobal(QPoint(0, Button->height() * 2)));
}

void TMainForm::CaptureButtonClick(int PlayerNo) {
  if (TYoutubeCtrl* Player = GetYoutubeCtrl(PlayerNo)) Player->BitmapToClipboard();
}

void TMainForm::DirectAccessClick() {
  TYoutubeCtrl* Player = GetYoutubeCtrl(FPopupMenuButton);
  if (Player == nullptr) return;
  bool Ok = false;
  const QString Url =
      QInputDialog::getText(this, QStringLiteral("Input Youtube video Url"), QStringLiteral("Url"), QLineEdit::Normal,
                            QString(), &Ok);
  if (Ok && !Url.isEmpty()) Player->DirectAccessTo(Url);
}

TYoutubeCtrl* TMainForm::GetYoutubeCtrl(int Index) const {
  return Index >= 1 && Index <= 4 ? FYoutubeCtrl[size_t(Index - 1)].get() : nullptr;
}

QWidget* TMainForm::BuildSettingsTab() {
  auto* Page = new QWidget(TabControl1);
  Page->setObjectName(QStringLiteral("TabItem5"));
  auto* Column = new QVBoxLayout(Page);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);

  auto* MenuRow = new QHBoxLayout;
  MenuRow->setContentsMargins(0, 0, 8, 0);
  HorzScrollBox1 = new THorzScrollBox(Page);
  HorzScrollBox1->setObjectName(QStringLiteral("HorzScrollBox1"));
  HorzScrollBox1->setFixedHeight(MenuBarHeight);
  MenuRow->addWidget(HorzScrollBox1, 1);
  auto* Prompt = new QLabel(QStringLiteral("Click a menu button"), Page);
  Prompt->setObjectName(QStringLiteral("Label3"));
  MenuRow->addWidget(Prompt);
  Column->addLayout(MenuRow);

  VertScrollBox1 = new TVertScrollBox(Page);
  VertScrollBox1->setObjectName(QStringLiteral("VertScrollBox1"));
  Column->addWidget(VertScrollBox1, 1);

  auto* ButtonRow = new QHBoxLayout;
  ButtonRow->setContentsMargins(8, 4, 8 + CaptureButtonSide, 4);
  ButtonRow->addStretch(1);
  Button1 = new QPushButton(QStringLiteral("Apply"), Page);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button2 = new QPushButton(QStringLiteral("Cancel"), Page);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button3 = new QPushButton(QStringLiteral("Default"), Page);
  Button3->setObjectName(QStringLiteral("Button3"));
  for (QPushButton* B : {Button1, Button2, Button3}) ButtonRow->addWidget(B);
  Column->addLayout(ButtonRow);

  // The overlay covers the whole page while the colour picker shows.
  FPopupBase = new QWidget(Page);
  FPopupBase->setObjectName(QStringLiteral("PopupBase"));
  FPopupBase->setAttribute(Qt::WA_StyledBackground);
  FPopupBase->setStyleSheet(QStringLiteral("#PopupBase { background: rgba(0, 0, 0, 96); }"));
  FPopupBase->installEventFilter(this);
  Page->installEventFilter(this);
  return Page;
}

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FSearchTab.ListView2->viewport() && Event->type() == QEvent::MouseButtonPress) {
    const auto* Press = static_cast<QMouseEvent*>(Event);
    if (Press->button() == Qt::RightButton) ListView2MouseDown(Press->position().toPoint());
    return false;
  }
  if (Watched == FMapTab.ListView3->viewport() && Event->type() == QEvent::MouseButtonPress) {
    const auto* Press = static_cast<QMouseEvent*>(Event);
    if (Press->button() == Qt::RightButton) ListView3MouseDown(Press->position().toPoint());
    return false;
  }
  if (Watched == FPopupBase && Event->type() == QEvent::MouseButtonPress) {
    PopupBaseClick();
    return true;
  }
  if (FPopupBase != nullptr && Watched == FPopupBase->parentWidget() && Event->type() == QEvent::Resize)
    FPopupBase->setGeometry(FPopupBase->parentWidget()->rect());
  return QWidget::eventFilter(Watched, Event);
}

void TMainForm::ShowPopup() {
  if (AppClosing) return;
  FPopupBase->setGeometry(FPopupBase->parentWidget()->rect());
  FPopupBase->show();
  FPopupBase->raise();
}

void TMainForm::HidePopup() {
  if (AppClosing) return;
  FPopupBase->hide();
  if (ColorDialogForm != nullptr && ColorDialogForm->FormBase != nullptr) ColorDialogForm->FormBase->hide();
}

void TMainForm::PopupBaseClick() { HidePopup(); }

void TMainForm::FormCreate() {
  // 1. Program folders and the browser emulation value.
  InitAppFolders();

  // 2. The settings, read from the INI file, and the settings page over them.
  Options = new TOptions;
  FOptionsPage = std::make_unique<TOptionsPage>(*Options, VertScrollBox1, HorzScrollBox1, Button1, Button2, Button3);

  // 3. Geometry: the position from the settings; the size is fixed.
  TitleBarHeight = int(std::lround(double(Layout44->height())));
  setFixedSize(FormWidth, TitleBarHeight + ClientHeight);
  FPlacement.Place(this, QPoint(Options->NonUI()->MainFormLeft(), Options->NonUI()->MainFormTop()), TitleBarHeight);
  Rectangle21->SetColor(QColor::fromRgba(Options->General()->TitleBarColor()));

  // 4. Off the taskbar (when the tray can bring the window back), the tray icon.
  FTrayIcon = SetUpTrayIcon(this, [this] { TrayIconClick(); }, [this] { TrayIconDblClick(); },
                            [this](QAction* Sender) { TrayMenuClick(Sender); });

  // 5. The placeholder picture.
  NoImageBitmap = QImage();
  LoadBitmapFromResource(QStringLiteral("NoImage"), NoImageBitmap);

  // 6. Start on "Video Control" with the settings overlay hidden; the
  // caption follows the tab from now on.
  TabControl1->setCurrentIndex(0);
  FPopupBase->hide();
  connect(TabControl1, &QTabWidget::currentChanged, this, &TMainForm::TabControl1Change);

  // 7. The deferred-message queue and its tick.
  AppMessageQueue = new TAppMessageQueue;
  Timer1.start();
  FMessageList.Clear();
  FPopupMenuButton = 0;

  // 8. The upload worker (a child of this window, freed in FormDestroy),
  // only when the periodic save is on and the FTP login is set: without it
  // nothing is uploaded in this run. Its first picture is due one interval
  // from now.
  if (Options->NonUI()->AutoSaveJpg() && !Options->FTP()->UserName().isEmpty() &&
      !Options->FTP()->Password().isEmpty()) {
    auto* FtpClass = new TFTPClass(this);
    RequestUpload = [] { UploadRequest = true; };
    FtpClass->Start();
    FNextUploadTime = IncSecond(Now(), std::max(Options->NonUI()->FTPInterval(), 1));
  }

  // 10. Failures that escape any handler are logged from now on.
  TApplication::LogUnhandledFailures(true);

  // The window-capture button sits at the bottom right, over the tab bar.
  BtnWindowCapture->move(width() - CaptureButtonSide - 2, height() - CaptureButtonSide - 1);
  BtnWindowCapture->raise();
}

bool TMainForm::event(QEvent* Event) {
  // The first activation (or first showing, where the platform activates no
  // window) finishes start-up.
  if (Event->type() == QEvent::WindowActivate || Event->type() == QEvent::Show) FormActivate();
  return QWidget::event(Event);
}

void TMainForm::FormActivate() {
  if (FActivated) return;
  FActivated = true;
  PostAppMessage(QString(), Reciever(this, &TMainForm::OnShown), 0);
}

void TMainForm::OnShown(PAppMessage AppMessage) {
  LogDebug(QStringLiteral("TMainForm.OnShown"));
  // The camera list, before anything else (the window waits for it).
  try {
    if (SetUkraineLiveCamList()) SetRtspMeResult(LiveCamList);
  } catch (...) {
    LogException(QStringLiteral("TMainForm.OnShown"));
  }
  if (YoutubeVideoForm != nullptr) YoutubeVideoForm->SetFormVisible(true);
  AppMessage.reset();
  try {
    FTransformHistory = std::make_unique<TTransformHistory>();
    TransformHistory = FTransformHistory.get();
    for (int N = 1; N <= 4; ++N) {
      const size_t I = size_t(N - 1);
      FVideoCtrls[I] = std::make_unique<TVideoCtrls>(FPanels[I]->Ctrls);
      FDirectViewCtrls[I] = std::make_unique<TDirectViewCtrls>(FPanels[I]->DirectCtrls);
      FVideoCtrls[I]->WebBrowserBase = YoutubeVideoForm != nullptr ? YoutubeVideoForm->GetBase(N - 1) : nullptr;
      FVideoCtrls[I]->LivePanel->hide();
      FVideoCtrls[I]->EmbedPanel->hide();
      FDirectViewCtrls[I]->TabControl->setCurrentIndex(0);
    }
    for (int N = 1; N <= 4; ++N) {
      const size_t I = size_t(N - 1);
      FYoutubeCtrl[I] = std::make_unique<TYoutubeCtrl>();
      FYoutubeCtrl[I]->Init(N, FVideoCtrls[I].get(), FDirectViewCtrls[I].get(),
                            Options != nullptr && Options->General()->BackupDesktop());
      FYoutubeCtrl[I]->LoadFromOptions();
    }
    FHistory = std::make_unique<THistory>(ListView1);
    History = FHistory.get();
    connect(FHistory.get(), &THistory::AccessoryClicked, this, &TMainForm::ListView1ItemClickEx);
    FAniIndicatorCtrl = std::make_unique<TAniIndicatorCtrl>(this, AniIndicator1);
  } catch (...) {
    LogException(QStringLiteral("TMainForm.OnShown"));
  }
  emit Started();
}

void TMainForm::Timer1Timer() {
  Timer1.stop();
  try {
    ServeAppMessages(AppMessageQueue, FMessageList, [] { return Now(); });
    if (Options != nullptr && AutoSaveDue(Options->NonUI()->AutoSaveJpg(), Now(), FNextUploadTime))
      PostAppMessage(QString(), Reciever(this, &TMainForm::AutoSaveTick), 0);
  } catch (...) {
    LogException(QStringLiteral("TMainForm.Timer1Timer"));
  }
  if (!AppClosing) Timer1.start();
}

void TMainForm::AutoSaveTick(PAppMessage) {
  // At least a second apart, whatever the file says.
  const int Seconds = Options != nullptr ? Options->NonUI()->FTPInterval() : 0;
  FNextUploadTime = IncSecond(Now(), std::max(Seconds, 1));
  PrepareWebBitmap(2);
}

void TMainForm::TabControl1Change(int Index) {
  // The map's web view is shown on "Map" and hidden on the other tabs; the
  // map itself is made the first time its tab opens.
  if (TabControl1->widget(Index) == FMapTab.Page) {
    if (FMapCtrl) {
      FMapCtrl->SetVisible(true);
    } else {
      TMapCtrl::TWindowHooks Hooks;
      Hooks.MarkerClick = [this](int N) { MarkerClick(N); };
      Hooks.SetThumbnailImage = [this](int N) { SetThumbnailImage(N); };
      Hooks.CamListRunning = [this](bool Running) { FMapTab.BtnLiveCamDownload->setEnabled(!Running); };
      FMapCtrl = std::make_unique<TMapCtrl>(std::move(Hooks));
      FMapCtrl->Init(FMapTab.Layout39, FMapTab.Edit2, FMapTab.Edit3, FMapTab.Edit4, FMapTab.ComboBox1,
                     FMapTab.ClearEditButton2, FMapTab.SpeedButton3);
    }
  } else if (FMapCtrl) {
    FMapCtrl->SetVisible(false);
  }
  TitleBarCaption->setText(TabControl1->tabText(Index));
}

void TMainForm::BtnCloseClick() { close(); }

void TMainForm::BtnMinimizeClick() {
  if (TTitleBar::MinimizeHides())
    hide();
  else
    showMinimized();
}

void TMainForm::TrayIconClick() { BringBackWindow(this); }

void TMainForm::TrayIconDblClick() { BringBackWindow(this); }

void TMainForm::TrayMenuClick(QAction* Sender) { RunTrayCommand(TTrayIconWin::Tag(Sender), this, YoutubeVideoForm); }

void TMainForm::SpeedButton2Click() { Memo1->clear(); }

void TMainForm::closeEvent(QCloseEvent* Event) {
  // The close is never refused.
  Event->accept();
  if (FCloseQueryDone) return;
  FCloseQueryDone = true;
  FormCloseQuery();
  emit Closed();
}

void TMainForm::StoreWindowPositions() {
  const QPoint Main = FPlacement.PositionToStore(this);
  Options->NonUI()->SetMainFormLeft(Main.x());
  Options->NonUI()->SetMainFormTop(Main.y());
  if (YoutubeVideoForm != nullptr) {
    const QPoint Players = YoutubeVideoForm->PositionToStore();
    Options->NonUI()->SetYoutubeFormLeft(Players.x());
    Options->NonUI()->SetYoutubeFormTop(Players.y());
  }
}

void TMainForm::FormCloseQuery() {
  AppClosing = true;
  // One guard: the first failure silently ends these steps.
  try {
    for (auto& Player : FYoutubeCtrl) {
      if (!Player) continue;
      Player->SaveToOptions();
      Player->FreeBrowser();
    }
    if (Options != nullptr) StoreWindowPositions();
    if (FMapCtrl) {
      if (Options != nullptr && Options->General()->SaveMapInfo()) FMapCtrl->SaveMapInfo();
      FMapCtrl->FreeBrowser();
    }
    if (Options != nullptr) Options->WriteAll();
    if (FHistory) FHistory->Save();
    if (FTransformHistory) FTransformHistory->SaveNow();
  } catch (...) {
  }
}

void TMainForm::FormDestroy() {
  AppClosing = true;
  Timer1.stop();
  // A running search gives up; its results are never handed over.
  StopVideoSearch();

  FTrayIcon.reset();
  NoImageBitmap = QImage();

  // Queued and parked messages are freed without being called.
  TAppMessageQueue* Queue = AppMessageQueue;
  if (Queue != nullptr) Queue->Clear();
  AppMessageQueue = nullptr;
  delete Queue;
  FMessageList.Clear();

  for (size_t I = 0; I < 4; ++I) {
    FYoutubeCtrl[I].reset();
    FVideoCtrls[I].reset();
    FDirectViewCtrls[I].reset();
  }

  FOptionsPage.reset();  // the page before the settings it shows
  if (Options != nullptr) {
    StoreWindowPositions();
    TOptions* Doomed = Options;
    Options = nullptr;
    delete Doomed;  // writes the file once more
  }

  History = nullptr;
  FHistory.reset();
  TransformHistory = nullptr;
  FTransformHistory.reset();  // saves once more
  FreeSearchResults();
  // A camera-list run ends before the records it reads go.
  if (FMapCtrl) FMapCtrl->StopCamList();
  if (FMapTab.ListView3 != nullptr) FMapTab.ListView3->clear();
  LiveCamList.clear();
  FAniIndicatorCtrl.reset();
  FMapCtrl.reset();
  // Then the upload worker: AppClosing has ended its loop and ends a
  // transfer within one poll; a main-thread call it waits for is dropped.
  if (auto* FtpClass = findChild<TFTPClass*>(QString(), Qt::FindDirectChildrenOnly)) {
    RequestUpload = nullptr;
    delete FtpClass;
  }
  SetLogMemo(nullptr);
}

// ------------------------------------------------------------ the camera list

void TMainForm::SetRtspMeResult(const TLiveCamList& List) {
  try {
    QListWidget* View = FMapTab.ListView3;
    View->setUpdatesEnabled(false);
    View->clear();
    for (const auto& Rec : List)
      if (Rec) AddCameraRow(View, *Rec);
    View->setUpdatesEnabled(true);
  } catch (...) {
    FMapTab.ListView3->setUpdatesEnabled(true);
    LogException(QStringLiteral("TMainForm.SetRtspMeResult"));
  }
}

void TMainForm::SetThumbnailImage(int Index) {
  try {
    if (Index < 0 || size_t(Index) >= LiveCamList.size() || !LiveCamList[size_t(Index)]) return;
    SetCameraRowPicture(FMapTab.ListView3, Index, LiveCamList[size_t(Index)]->Thumbnail);
  } catch (...) {
    LogException(QStringLiteral("TMainForm.SetThumbnailImage"));
  }
}

void TMainForm::MarkerClick(int MarkerNo) {
  QListWidget* View = FMapTab.ListView3;
  if (MarkerNo < 0 || MarkerNo >= View->count()) return;
  View->setCurrentRow(MarkerNo);
  View->item(MarkerNo)->setSelected(true);
  View->scrollToItem(View->item(MarkerNo));
}

void TMainForm::ListView3MouseDown(const QPoint& Pos) {
  try {
    QListWidget* View = FMapTab.ListView3;
    QListWidgetItem* Item = View->itemAt(Pos);
    if (Item == nullptr) return;
    View->setCurrentItem(Item);
    Item->setSelected(true);
    const int Row = View->row(Item);
    if (!Item->isSelected() || Row < 0 || size_t(Row) >= LiveCamList.size() || !LiveCamList[size_t(Row)]) return;
    FListviewVideoID = LiveCamList[size_t(Row)]->StreamUrl;
    OpenPlayMenu(View->viewport()->mapToGlobal(Pos) + QPoint(1, 32));
  } catch (...) {
    LogException(QStringLiteral("TMainForm.ListView3MouseDown"));
  }
}

// ---------------------------------------------------------------- the search

void TMainForm::SpeedButton4Click() {
  const QString Keyword = FSearchTab.Edit1->text().trimmed();
  FSearchTab.Edit1->setText(Keyword);
  if (Keyword.isEmpty() || FVideoSearch) return;
  if (FAniIndicatorCtrl) {
    FAniIndicatorCtrl->SetCallBack([this](TAniIndicatorCtrl*) { SearchTimedOut(); });
    FAniIndicatorCtrl->SetInterval(30);
    FAniIndicatorCtrl->SetTIndPosition(TAniIndicatorCtrl::TIndPosition::ipSearch);
    FAniIndicatorCtrl->SetEnabled(true);
  }
  auto* Search = new TVideoSearch(Keyword, FSearchTab.BtnLive->isChecked(), this,
                                  [this](TVideoRecList& List) { SetSearchResult(List); });
  // A child, so that a finished worker whose deletion is still pending when
  // the program ends goes with the window.
  Search->setParent(this);
  FVideoSearch = Search;
  connect(Search, &QThread::finished, this, &TMainForm::VideoSearchTerminate);
  Search->start();
}

void TMainForm::ClearEditButton1Click() { FSearchTab.Edit1->clear(); }

void TMainForm::VideoSearchTerminate() {
  FVideoSearch = nullptr;
  if (FAniIndicatorCtrl) FAniIndicatorCtrl->SetEnabled(false);
}

void TMainForm::SearchTimedOut() {
  try {
    auto* Box = new QMessageBox(QMessageBox::Information, windowTitle(),
                                QStringLiteral("Search connection time out."), QMessageBox::Ok, this);
    Box->setObjectName(QStringLiteral("SearchTimeOutBox"));
    Box->setAttribute(Qt::WA_DeleteOnClose);
    Box->open();
  } catch (...) {
    LogException(QStringLiteral("TMainForm.SearchTimedOut"));
  }
}

void TMainForm::StopVideoSearch() {
  TVideoSearch* Search = FVideoSearch.data();
  if (Search == nullptr) return;
  FVideoSearch = nullptr;
  disconnect(Search, nullptr, this, nullptr);
  Search->Cancel();
  Search->wait();
  delete Search;
}

void TMainForm::FreeSearchResults() {
  if (FSearchTab.ListView2 != nullptr) FSearchTab.ListView2->clear();
  FSearchRecs.clear();
}

void TMainForm::SetSearchResult(TVideoRecList& List) {
  if (FAniIndicatorCtrl) FAniIndicatorCtrl->SetEnabled(false);
  if (List.empty()) return;
  QListWidget* View = FSearchTab.ListView2;
  View->setUpdatesEnabled(false);
  try {
    FreeSearchResults();
    for (auto& Rec : List) {
      if (!Rec) continue;
      const PVideoRec Row = Rec.get();
      FSearchRecs.push_back(std::move(Rec));
      AddSearchRow(View, Row, [this, Row] { ListView2ItemClickEx(Row); });
    }
  } catch (...) {
    LogException(QStringLiteral("TMainForm.SetSearchResult"));
  }
  List.clear();
  View->setUpdatesEnabled(true);
}

// ------------------------------------------------------------- the play menu

void TMainForm::BuildPlayMenu() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  for (int N = 1; N <= 4; ++N) {
    QAction* Item = PopupMenu1->addAction(QStringLiteral("Play with Player %1").arg(N), this,
                                          [this, N] { MenuItemClick(N); });
    Item->setObjectName(QStringLiteral("MenuItem%1").arg(N));
    Item->setData(N);
  }
}

void TMainForm::OpenPlayMenu(const QPoint& ScreenPos) { PopupMenu1->popup(ScreenPos); }

void TMainForm::PlayMenuForRow(PVideoRec Rec, const QString& Context) {
  try {
    if (Rec != nullptr) FListviewVideoID = Rec->ID;
    OpenPlayMenu(QCursor::pos());
  } catch (...) {
    LogException(Context);
  }
}

void TMainForm::ListView1ItemClickEx(PVideoRec Rec) {
  PlayMenuForRow(Rec, QStringLiteral("TMainForm.ListView1ItemClickEx"));
}

void TMainForm::ListView2ItemClickEx(PVideoRec Rec) {
  PlayMenuForRow(Rec, QStringLiteral("TMainForm.ListView2ItemClickEx"));
}

void TMainForm::ListView2MouseDown(const QPoint& Pos) {
  try {
    QListWidget* View = FSearchTab.ListView2;
    for (int Row = 0; Row < View->count(); ++Row) {
      QListWidgetItem* Item = View->item(Row);
      const QRect Extent = View->visualItemRect(Item);
      // Top to bottom inclusive: a boundary row belongs to the upper item.
      if (Pos.y() < Extent.top() || Pos.y() > Extent.top() + Extent.height()) continue;
      View->setCurrentItem(Item);
      Item->setSelected(true);
      if (Row < int(FSearchRecs.size()) && FSearchRecs[size_t(Row)]) {
        FListviewVideoID = FSearchRecs[size_t(Row)]->ID;
        OpenPlayMenu(View->viewport()->mapToGlobal(Pos) + QPoint(1, 32));
      }
      return;
    }
  } catch (...) {
    LogException(QStringLiteral("TMainForm.ListView2MouseDown"));
  }
}

void TMainForm::MenuItemClick(int PlayerNo) {
  try {
    if (TYoutubeCtrl* Player = GetYoutubeCtrl(PlayerNo)) Player->LoadAndPlay(FListviewVideoID);
  } catch (...) {
    LogException(QStringLiteral("TMainForm.MenuItemClick"));
  }
}
