#include "app/MainFormUnit.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/AniIndicatorUnit.h"
#include "app/ApplicationUnit.h"
#include "app/TitleBarUnit.h"
#include "resources/ImageListUnit.h"
#include "resources/ResourceUnit.h"
#include "stores/LogUnit.h"

namespace {

constexpr int FormWidth = 640;
constexpr int ClientHeight = 400;
constexpr int LogBarHeight = 32;
constexpr int CaptureButtonSide = 32;
// The title bar's fill until the settings supply TitleBarColor.
constexpr QRgb DefaultTitleBarColor = 0xFF9CBBF3;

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
  setWindowIcon(AppIcon());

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
  MakeTab(TabControl1, QStringLiteral("TabItem1"), QStringLiteral("Video Control"));
  MakeTab(TabControl1, QStringLiteral("TabItem6"), QStringLiteral("Map"));
  MakeTab(TabControl1, QStringLiteral("TabItem2"), QStringLiteral("History"));
  MakeTab(TabControl1, QStringLiteral("TabItem3"), QStringLiteral("Search"));
  TabControl1->addTab(BuildLogTab(), QStringLiteral("Log"));
  MakeTab(TabControl1, QStringLiteral("TabItem5"), QStringLiteral("Settings"));
  Column->addWidget(TabControl1, 1);

  BtnWindowCapture = new QToolButton(this);
  BtnWindowCapture->setObjectName(QStringLiteral("BtnWindowCapture"));
  BtnWindowCapture->setToolTip(QStringLiteral("capture Quorvane window"));
  BtnWindowCapture->setIcon(WindowImage(ImageIndex::WindowCapture));
  BtnWindowCapture->setIconSize(QSize(24, 24));
  BtnWindowCapture->setAutoRaise(true);
  BtnWindowCapture->setFixedSize(CaptureButtonSide, CaptureButtonSide);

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

void TMainForm::FormCreate() {
  // 1. Program folders and the browser emulation value.
  InitAppFolders();

  // 2. The settings object is created here and reads the INI file.

  // 3. Geometry (the position comes from the settings); the size is fixed.
  TitleBarHeight = int(std::lround(double(Layout44->height())));
  setFixedSize(FormWidth, TitleBarHeight + ClientHeight);
  Rectangle21->SetColor(QColor::fromRgba(DefaultTitleBarColor));

  // 4. Off the taskbar, and the notification-area icon, come here.

  // 5. The placeholder picture.
  NoImageBitmap = QImage(ResourcePath(QStringLiteral("NoImage")));

  // 6. Start on "Video Control"; the caption follows the tab from now on.
  TabControl1->setCurrentIndex(0);
  connect(TabControl1, &QTabWidget::currentChanged, this, &TMainForm::TabControl1Change);

  // 7. The deferred-message queue and its tick.
  AppMessageQueue = new TAppMessageQueue;
  Timer1.start();
  FMessageList.Clear();
  FPopupMenuButton = 0;

  // 8. The upload worker is created and started here when uploading is configured.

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
  // The live-camera list is fetched and the player window shown here.
  AppMessage.reset();
  try {
    // The transform store, the control bundles, the four player controllers,
    // the history and the busy-indicator controller are created here.
  } catch (...) {
    LogException(QStringLiteral("TMainForm.OnShown"));
  }
  emit Started();
}

void TMainForm::Timer1Timer() {
  Timer1.stop();
  try {
    ServeAppMessages(AppMessageQueue, FMessageList, [] { return Now(); });
    // The periodic picture save is posted here while AutoSaveJpg is on.
  } catch (...) {
    LogException(QStringLiteral("TMainForm.Timer1Timer"));
  }
  if (!AppClosing) Timer1.start();
}

void TMainForm::TabControl1Change(int Index) {
  // The map's web view is shown on "Map" and hidden on the other tabs.
  TitleBarCaption->setText(TabControl1->tabText(Index));
}

void TMainForm::BtnCloseClick() { close(); }

void TMainForm::BtnMinimizeClick() { hide(); }

void TMainForm::SpeedButton2Click() { Memo1->clear(); }

void TMainForm::closeEvent(QCloseEvent* Event) {
  // The close is never refused.
  Event->accept();
  if (FCloseQueryDone) return;
  FCloseQueryDone = true;
  FormCloseQuery();
  emit Closed();
}

void TMainForm::FormCloseQuery() {
  AppClosing = true;
  // Under one guard that silently ends at the first failure: each player
  // stores its video and frees its browser, the window positions and the map
  // centre are stored, and the settings, history and transform store are
  // written.
}

void TMainForm::FormDestroy() {
  AppClosing = true;
  Timer1.stop();

  // The notification-area icon is freed here.
  NoImageBitmap = QImage();

  // Queued and parked messages are freed without being called.
  TAppMessageQueue* Queue = AppMessageQueue;
  if (Queue != nullptr) Queue->Clear();
  AppMessageQueue = nullptr;
  delete Queue;
  FMessageList.Clear();

  // Then: the players and their control bundles, the settings (after storing
  // the window positions once more), the history, the transform store, the
  // search results, the live-camera list, the busy indicator, the map
  // controller and the upload worker.
  SetLogMemo(nullptr);
}
