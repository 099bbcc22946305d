/*
 * Builds the control window and passes what the user does there on to the rest of the program. The
 * constructor makes the widgets first (BuildForm) and then applies settings, size and positions
 * (FormCreate), which relies on those widgets. The first activation or showing posts a message;
 * the timer's tick serves it, and OnShown then announces start-up. Most clicks leave as signals,
 * while the video menu's commands go straight to the player whose number was stored when the menu
 * opened. Closing runs once, and the destructor cuts connections, drops parked messages and
 * detaches the log before the child widgets go.
 */
#include "app/MainFormUnit.h"


#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/AniIndicatorUnit.h"
#include "app/HistoryTabUnit.h"
#include "app/PlayerPanelUnit.h"
#include "app/VideoControlTabUnit.h"
#include "app/TrayIconUnit.h"
#include "players/PlayerKeysUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "resources/ImageListUnit.h"
#include "settings/OptionsUnit.h"
#include "stores/LogUnit.h"
#include "widgets/ColorDialogFormUnit.h"
#include "widgets/LogMemoUnit.h"
#include "widgets/OptionsPageUnit.h"
#include "widgets/ScrollBoxUnit.h"
#include "widgets/TitleBarUnit.h"
#include "widgets/WindowChromeUnit.h"

namespace {

constexpr int FormWidth = 640;
// The height below the title bar; FormCreate adds the bar's height to it.
constexpr int ClientHeight = 400;
constexpr int LogBarHeight = 32;
// Also the room kept free beside the settings page's buttons.
constexpr int CaptureButtonSide = 32;
constexpr int MenuBarHeight = 32;

// addTab makes the tab widget's inner stack the parent of the page, so the page is freed with the
// tabs.
QWidget* MakeTab(QTabWidget* Tabs, const QString& Name, const QString& Text) {
  auto* Page = new QWidget(Tabs);
  Page->setObjectName(Name);
  Tabs->addTab(Page, Text);
  return Page;
}

}  // namespace

// FormCreate uses widgets that BuildForm makes, so the two calls can't change places.
TMainForm::TMainForm(std::function<TYoutubeCtrl*(int)> Player, const TProgramClock& Clock, QWidget* Parent)
    : QWidget(Parent), Timer1(this), FPlayer(std::move(Player)), FClock(Clock) {
  BuildForm();
  FormCreate();
}

TMainForm::~TMainForm() { FormDestroy(); }

// Makes the widgets and connects them without reading settings; FormCreate does that. The tab
// widget must exist before the Build methods of the single tabs run, since they use it as a
// parent.
void TMainForm::BuildForm() {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Video Control"));
  // Without the system's frame there are no system buttons, so the title bar widget below supplies
  // close and minimise.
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
  // The hint about the notification area only where there is one to go to.
  TitleBarCaption->setText(TrayAvailable()
                               ? QStringLiteral("Quorvane - this app can be minimized to the Notification Area")
                               : QStringLiteral("Quorvane"));
  connect(Rectangle21, &TTitleBar::CloseClicked, this, &TMainForm::BtnCloseClick);
  connect(Rectangle21, &TTitleBar::MinimizeClicked, this, &TMainForm::BtnMinimizeClick);
  Column->addWidget(Layout44);

  TabControl1 = new QTabWidget(this);
  TabControl1->setObjectName(QStringLiteral("TabControl1"));
  TabControl1->setTabPosition(QTabWidget::South);
  TabControl1->setDocumentMode(true);
  // This tab has to stay first: FormCreate and FocusVideoIDBox reach it by index 0. The map and
  // search tabs are found by their page instead.
  TabControl1->addTab(BuildVideoControlTab(), QStringLiteral("Video Control"));
  FMapTab = BuildMapTab(TabControl1);
  TabControl1->addTab(FMapTab.Page, QStringLiteral("Map"));
  // Mouse presses on a list arrive at its viewport, not at the list itself, so the filter goes
  // there.
  FMapTab.ListView3->viewport()->installEventFilter(this);
  QWidget* HistoryTab = MakeTab(TabControl1, QStringLiteral("TabItem2"), QStringLiteral("History"));
  auto* HistoryColumn = new QVBoxLayout(HistoryTab);
  HistoryColumn->setContentsMargins(0, 0, 0, 0);
  ListView1 = new QListWidget(HistoryTab);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  HistoryColumn->addWidget(ListView1);
  FSearchTab = BuildSearchTab(TabControl1);
  TabControl1->addTab(FSearchTab.Page, QStringLiteral("Search"));
  connect(FSearchTab.SpeedButton4, &QToolButton::clicked, this, &TMainForm::SpeedButton4Click);
  // Return in the box and a click on the button start the same search.
  connect(FSearchTab.Edit1, &QLineEdit::returnPressed, this, &TMainForm::SpeedButton4Click);
  connect(FSearchTab.ClearEditButton1, &QToolButton::clicked, this, &TMainForm::ClearEditButton1Click);
  FSearchTab.ListView2->viewport()->installEventFilter(this);
  TabControl1->addTab(BuildLogTab(), QStringLiteral("Log"));
  TabControl1->addTab(BuildSettingsTab(), QStringLiteral("Settings"));
  Column->addWidget(TabControl1, 1);

  // The button belongs to no layout; FormCreate places it by hand over the tab bar.
  BtnWindowCapture = new QToolButton(this);
  BtnWindowCapture->setObjectName(QStringLiteral("BtnWindowCapture"));
  BtnWindowCapture->setToolTip(QStringLiteral("capture Quorvane window"));
  BtnWindowCapture->setIcon(WindowImage(ImageIndex::WindowCapture));
  BtnWindowCapture->setIconSize(QSize(24, 24));
  BtnWindowCapture->setAutoRaise(true);
  BtnWindowCapture->setFixedSize(CaptureButtonSide, CaptureButtonSide);
  FWindowCapture = new TWindowCapture(BtnWindowCapture);
  // Makes the remaining buttons of the bottom row too, which FormCreate then moves beside the
  // capture button.
  BuildShortcuts();

  AniIndicator1 = new TAniIndicator(this);
  AniIndicator1->setObjectName(QStringLiteral("AniIndicator1"));
  AniIndicator1->hide();

  Timer1.setObjectName(QStringLiteral("Timer1"));
  // A tick every 100 ms at most: Timer1Timer restarts the timer after its work. It starts in
  // FormCreate.
  Timer1.setInterval(100);
  connect(&Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);

  // The log shows its entries here from now on.
  SetLogMemo(Memo1);
}

// Makes Memo1, which BuildForm registers as the log's display once the tabs are complete.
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
  // A long entry stays on one line and is reached by scrolling.
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Column->addWidget(Memo1, 1);
  return Page;
}

// The video menu is made along with the tab, so it exists before a player's menu button can be
// clicked.
QWidget* TMainForm::BuildVideoControlTab() {
  FVideoTab = new TVideoControlTab(TabControl1);
  connect(FVideoTab, &TVideoControlTab::MenuButtonClicked, this, &TMainForm::MenuButtonClick);
  connect(FVideoTab, &TVideoControlTab::CaptureButtonClicked, this, &TMainForm::CaptureButtonClick);
  connect(FVideoTab, &TVideoControlTab::PlayerSelected, this, &TMainForm::PlayerSelected);
  BuildVideoMenu();
  return FVideoTab->Page();
}

// One menu serves the players in turn. Its actions look up FPopupMenuButton when they are
// triggered, so MenuButtonClick must store the number before the menu opens.
void TMainForm::BuildVideoMenu() {
  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
  // The lookup runs at the click and may find no player, so each action that uses it tests for
  // null first.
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
  // Qt flips the check mark on a click by itself; ShowViewMode sets it from the player's real
  // state before the next opening.
  FVideoMenuItems.SwitchRendering->setCheckable(true);
  FVideoMenuItems.CropRotate = PopupMenu2->addAction(QStringLiteral("Crop and Rotate tool"), this, [Player] {
    if (TYoutubeCtrl* C = Player()) C->ShowTransformSettingDialog();
  });
  PopupMenu2->addSeparator();
  // Reports the cell's number without looking up a player, so it works for a cell that has none.
  PopupMenu2->addAction(QStringLiteral("Tour the chosen cameras here"), this,
                        [this] { emit TourCellAsked(FPopupMenuButton); });
}

// Stores the number first, then brings the menu's state up to date, then opens it. A missing
// player shows as not in direct view.
void TMainForm::MenuButtonClick(int PlayerNo) {
  FPopupMenuButton = PlayerNo;
  const TYoutubeCtrl* Shown = GetYoutubeCtrl(PlayerNo);
  ShowViewMode(FVideoMenuItems, Shown != nullptr && Shown->DirectView());
  const TPlayerPanel* Panel = FVideoTab->Controls(PlayerNo);
  if (Panel == nullptr) return;
  QToolButton* Button = Panel->MenuButton;
  // The menu opens one button height below the button: with a height of 24 it starts 48 under the
  // button's top edge. popup returns at once, and the chosen action runs later.
  PopupMenu2->popup(Button->mapToGlobal(QPoint(0, Button->height() * 2)));
}

// Does the same as "Screen shot" in the menu, but takes the number from the button, so
// FPopupMenuButton stays as it was.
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
  // Cancelling or leaving the box empty changes nothing in the player.
  if (Ok && !Url.isEmpty()) Player->DirectAccessTo(Url);
}

// Null when no lookup function was given or when the function finds no player, so callers must
// test the result.
TYoutubeCtrl* TMainForm::GetYoutubeCtrl(int Index) const { return FPlayer ? FPlayer(Index) : nullptr; }

// The pointer leads into the panel itself and holds only while that panel exists; it is null when
// there is no panel of that number.
const TVideoCtrls* TMainForm::PlayerControls(int PlayerNo) const {
  const TPlayerPanel* Panel = FVideoTab->Controls(PlayerNo);
  return Panel != nullptr ? &Panel->Ctrls : nullptr;
}

const TDirectViewCtrls* TMainForm::DirectViewControls(int PlayerNo) const {
  const TPlayerPanel* Panel = FVideoTab->Controls(PlayerNo);
  return Panel != nullptr ? &Panel->DirectCtrls : nullptr;
}

// The video tab keeps the number of cells; the form holds no copy that could differ from it.
void TMainForm::SetCellCount(int Count) { FVideoTab->SetCount(Count); }

int TMainForm::CellCount() const { return FVideoTab->Count(); }

void TMainForm::SelectPlayer(int PlayerNo) { FVideoTab->Select(PlayerNo); }

// Shows a layout chosen elsewhere. The box's signals are blocked meanwhile, so the change isn't
// reported back as a choice of the user.
void TMainForm::SetLayoutChoice(const QString& Name) {
  const QSignalBlocker Quiet(LayoutBox);
  // An unknown name gives index -1, which leaves the box without a selection.
  LayoutBox->setCurrentIndex(LayoutBox->findData(Name));
}

// The view is a child of ListView1 and goes with it; the form keeps the pointer for CloseDown,
// which cuts this connection.
void TMainForm::ShowHistory(THistory* History) {
  FHistoryView = new THistoryView(ListView1, History);
  connect(FHistoryView, &THistoryView::AccessoryClicked, this, &TMainForm::ListView1ItemClickEx);
}

// Lays out the two scroll boxes and the three buttons but connects none of them; FormCreate hands
// them to the options page, which works on them.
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
  // The right margin is 8 + 32 = 40, so the last button keeps clear of the capture button's
  // column.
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
  // An alpha of 96 out of 255 darkens the page by about 38 percent and leaves it readable.
  FPopupBase->setStyleSheet(QStringLiteral("#PopupBase { background: rgba(0, 0, 0, 96); }"));
  // The overlay is watched for clicks and the page for size changes, because the overlay is in no
  // layout and has to be resized by hand.
  FPopupBase->installEventFilter(this);
  Page->installEventFilter(this);
  return Page;
}

// Returning false lets the watched widget handle the event as usual, while true swallows it. The
// lists get false, so a right press still reaches them; the overlay gets true.
bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FSearchTab.ListView2->viewport() && Event->type() == QEvent::MouseButtonPress) {
    const auto* Press = static_cast<QMouseEvent*>(Event);
    // The position is in the viewport's coordinates, the ones a list's itemAt expects.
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
    // The click only closes the overlay and goes no further.
    return true;
  }
  // The lists' viewports are watched before the overlay is made, so the pointer is tested before
  // its parent is asked for.
  if (FPopupBase != nullptr && Watched == FPopupBase->parentWidget() && Event->type() == QEvent::Resize)
    FPopupBase->setGeometry(FPopupBase->parentWidget()->rect());
  return QWidget::eventFilter(Watched, Event);
}

// The size is taken again at each opening, so the overlay fits even if the page was laid out
// since.
void TMainForm::ShowPopup() {
  if (AppClosing) return;
  FPopupBase->setGeometry(FPopupBase->parentWidget()->rect());
  FPopupBase->show();
  FPopupBase->raise();
}

// Hides the colour picker's base together with the overlay, and does nothing while the program
// closes. The picker may not exist yet, hence the two null tests.
void TMainForm::HidePopup() {
  if (AppClosing) return;
  FPopupBase->hide();
  if (ColorDialogForm != nullptr && ColorDialogForm->FormBase != nullptr) ColorDialogForm->FormBase->hide();
}

void TMainForm::PopupBaseClick() { HidePopup(); }

// Needs the global Options to be set. The size is fixed before the placement, and the first tab is
// chosen before the tab signal is connected.
void TMainForm::FormCreate() {
  // The program has made the folders, the settings and the queue. The
  // settings page over the settings.
  FOptionsPage = std::make_unique<TOptionsPage>(*Options, VertScrollBox1, HorzScrollBox1, Button1, Button2, Button3);

  // Geometry: the position from the settings; the size is fixed.
  TitleBarHeight = int(std::lround(double(Layout44->height())));
  // The width is 640 and the height the bar's plus 400: a bar of 30 would give 640 x 430.
  setFixedSize(FormWidth, TitleBarHeight + ClientHeight);
  FPlacement.Place(this, QPoint(Options->NonUI()->MainFormLeft(), Options->NonUI()->MainFormTop()), TitleBarHeight);
  Rectangle21->SetColor(QColor::fromRgba(Options->General()->TitleBarColor()));

  // Start on "Video Control" with the settings overlay hidden; the caption
  // follows the tab from now on.
  TabControl1->setCurrentIndex(0);
  FPopupBase->hide();
  // Connected after the first tab is set, so choosing it sends no MapTabShown and the start
  // caption stays.
  connect(TabControl1, &QTabWidget::currentChanged, this, &TMainForm::TabControl1Change);

  // The deferred-message queue's tick.
  Timer1.start();
  // The list starts empty, and no tick can come in between, since the timer fires only from the
  // event loop.
  FMessageList.Clear();
  FPopupMenuButton = 0;

  // The window-capture button sits at the bottom right, over the tab bar.
  BtnWindowCapture->move(width() - CaptureButtonSide - 2, height() - CaptureButtonSide - 1);
  BtnWindowCapture->raise();
  // raise() is needed since the buttons lie over the tab widget; the left edge here is 606 - 48 -
  // 4 = 554.
  BtnKeys->move(BtnWindowCapture->x() - BtnKeys->width() - 4, height() - BtnKeys->height() - 4);
  BtnKeys->raise();
  LayoutBox->setFixedWidth(84);
  // 554 - 84 - 4 = 466; the width has to be set first because the position depends on it.
  LayoutBox->move(BtnKeys->x() - LayoutBox->width() - 4, height() - LayoutBox->height() - 4);
  LayoutBox->raise();
  // This button's width follows its text, so it is settled before the position is worked out from
  // it.
  BtnLayouts->adjustSize();
  BtnLayouts->move(LayoutBox->x() - BtnLayouts->width() - 4, height() - BtnLayouts->height() - 4);
  BtnLayouts->raise();
}

void TMainForm::BuildShortcuts() {
  for (int N = 1; N <= 9; ++N) {
    // The digit keys follow one another in Qt's key codes, so N = 3 gives Alt+3. N is captured by
    // value, since the loop's variable is gone when the key is pressed.
    auto* Key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + N)), this);
    connect(Key, &QShortcut::activated, this, [this, N] { FocusVideoIDBox(N); });
  }
  auto* Find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
  connect(Find, &QShortcut::activated, this, &TMainForm::FocusSearchBox);

  BtnKeys = new QToolButton(this);
  BtnKeys->setObjectName(QStringLiteral("BtnKeys"));
  BtnKeys->setText(QStringLiteral("Keys"));
  BtnKeys->setToolTip(QStringLiteral("The keys of the player window and of this window"));
  BtnKeys->setAutoRaise(true);
  BtnKeys->setFixedSize(48, CaptureButtonSide - 6);
  connect(BtnKeys, &QToolButton::clicked, this, &TMainForm::KeysButtonClick);

  // The wall's layout, beside the keys.
  LayoutBox = new QComboBox(this);
  LayoutBox->setObjectName(QStringLiteral("LayoutBox"));
  LayoutBox->setToolTip(QStringLiteral("The layout of the player window"));
  // The title is what the user sees and the name is the item's data; the name is what LayoutChosen
  // and SetLayoutChoice use.
  for (const TLayout& L : Layouts()) LayoutBox->addItem(L.Title, L.Name);
  LayoutBox->setCurrentIndex(LayoutBox->findData(DefaultLayout().Name));
  LayoutBox->setFixedHeight(CaptureButtonSide - 6);
  // activated comes from the user's choice and not from setCurrentIndex, so it also fires when the
  // same layout is picked again.
  connect(LayoutBox, qOverload<int>(&QComboBox::activated), this,
          [this](int Index) { emit LayoutChosen(LayoutBox->itemData(Index).toString()); });

  // The saved layouts.
  LayoutsMenu = new QMenu(this);
  LayoutsMenu->setObjectName(QStringLiteral("LayoutsMenu"));
  BtnLayouts = new QToolButton(this);
  BtnLayouts->setObjectName(QStringLiteral("BtnLayouts"));
  BtnLayouts->setText(QStringLiteral("Layouts"));
  BtnLayouts->setToolTip(QStringLiteral("Keep the wall under a name, or bring a kept one back"));
  BtnLayouts->setAutoRaise(true);
  // A click opens the menu directly; the button has no action of its own.
  BtnLayouts->setPopupMode(QToolButton::InstantPopup);
  BtnLayouts->setMenu(LayoutsMenu);
  BtnLayouts->setFixedHeight(CaptureButtonSide - 6);
  BtnLayouts->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
  // Fills the menu with its fixed entries; the kept layouts come with SetSavedLayouts.
  BuildLayoutsMenu();
}

// Replaces the whole list and rebuilds the menu, so the caller passes the complete names and not
// just a change.
void TMainForm::SetSavedLayouts(const QStringList& Names) {
  FSavedLayouts = Names;
  BuildLayoutsMenu();
}

// Starts from an empty menu each time. The entries only emit signals; FSavedLayouts changes when
// SetSavedLayouts brings a new list.
void TMainForm::BuildLayoutsMenu() {
  LayoutsMenu->clear();
  LayoutsMenu->addAction(QStringLiteral("Save layout as…"), this, [this] {
    bool Ok = false;
    const QString Name = QInputDialog::getText(this, QStringLiteral("Save layout as"), QStringLiteral("Name"),
                                               QLineEdit::Normal, QString(), &Ok);
    // The name goes out trimmed, and one made of blanks is treated like a cancelled dialog.
    if (Ok && !Name.trimmed().isEmpty()) emit SaveLayoutAsked(Name.trimmed());
  });
  LayoutsMenu->addAction(QStringLiteral("Tour the chosen cameras (Map list)"), this, [this] { emit TourCamerasAsked(); });
  LayoutsMenu->addAction(QStringLiteral("Stop the tour"), this, [this] { emit StopTourAsked(); });
  // The entries below work on kept layouts and are left out when there are none.
  if (FSavedLayouts.isEmpty()) return;
  LayoutsMenu->addSeparator();
  // The name is copied into the action, so it stays valid when FSavedLayouts is replaced.
  for (const QString& Name : FSavedLayouts)
    LayoutsMenu->addAction(Name, this, [this, Name] { emit RecallLayoutAsked(Name); });
  LayoutsMenu->addSeparator();
  // Asks for one of the kept names; the list can't be typed into. An empty result stands for
  // cancelled, which the callers test.
  const auto Choose = [this](const QString& Title) {
    bool Ok = false;
    const QString Name =
        QInputDialog::getItem(this, Title, QStringLiteral("Layout"), FSavedLayouts, 0, false, &Ok);
    return Ok ? Name : QString();
  };
  LayoutsMenu->addAction(QStringLiteral("Rename…"), this, [this, Choose] {
    const QString Old = Choose(QStringLiteral("Rename a layout"));
    if (Old.isEmpty()) return;
    bool Ok = false;
    const QString New = QInputDialog::getText(this, QStringLiteral("Rename a layout"), QStringLiteral("New name"),
                                              QLineEdit::Normal, Old, &Ok);
    // Nothing is sent for an unchanged name: "Wall " typed over "Wall" is trimmed to the same text
    // and ignored.
    if (Ok && !New.trimmed().isEmpty() && New.trimmed() != Old) emit RenameLayoutAsked(Old, New.trimmed());
  });
  LayoutsMenu->addAction(QStringLiteral("Tour through a kept layout…"), this, [this, Choose] {
    const QString Name = Choose(QStringLiteral("Tour through a kept layout"));
    if (!Name.isEmpty()) emit TourLayoutAsked(Name);
  });
  LayoutsMenu->addAction(QStringLiteral("Delete…"), this, [this, Choose] {
    const QString Name = Choose(QStringLiteral("Delete a layout"));
    if (!Name.isEmpty()) emit DeleteLayoutAsked(Name);
  });
}

// The tab is switched first, because a box on a hidden page can't take the focus. For a number
// without a panel the tab still changes and nothing else happens.
void TMainForm::FocusVideoIDBox(int PlayerNo) {
  try {
    if (TabControl1->currentIndex() != 0) TabControl1->setCurrentIndex(0);
    const TPlayerPanel* Panel = FVideoTab->Controls(PlayerNo);
    if (QLineEdit* Box = Panel != nullptr ? Panel->Ctrls.VideoIDBox : nullptr) {
      Box->setFocus(Qt::ShortcutFocusReason);
      // With the old text selected, typing replaces it.
      Box->selectAll();
    }
  } catch (...) {
    LogException(QStringLiteral("TMainForm.FocusVideoIDBox"));
  }
}

// Finds the tab by its page, so the order of the tabs doesn't matter here.
void TMainForm::FocusSearchBox() {
  try {
    TabControl1->setCurrentWidget(FSearchTab.Page);
    FSearchTab.Edit1->setFocus(Qt::ShortcutFocusReason);
    FSearchTab.Edit1->selectAll();
  } catch (...) {
    LogException(QStringLiteral("TMainForm.FocusSearchBox"));
  }
}

// The window is made at the first click and kept; Close hides it, so later clicks show the same
// one again.
void TMainForm::KeysButtonClick() {
  try {
    if (FKeysList == nullptr) {
      // The dialog flag makes it a window of its own, while the parent still frees it with the
      // form.
      FKeysList = new QWidget(this, Qt::Dialog);
      FKeysList->setObjectName(QStringLiteral("KeysList"));
      FKeysList->setWindowTitle(QStringLiteral("Keys"));
      auto* Column = new QVBoxLayout(FKeysList);
      auto* Text = new QLabel(PlayerKeysHelp(), FKeysList);
      Text->setObjectName(QStringLiteral("KeysText"));
      // Plain text keeps signs such as "<" in the help from being read as markup.
      Text->setTextFormat(Qt::PlainText);
      Text->setTextInteractionFlags(Qt::TextSelectableByMouse);
      Column->addWidget(Text);
      auto* Close = new QPushButton(QStringLiteral("Close"), FKeysList);
      connect(Close, &QPushButton::clicked, FKeysList, &QWidget::hide);
      Column->addWidget(Close, 0, Qt::AlignRight);
    }
    FKeysList->show();
    FKeysList->raise();
    FKeysList->activateWindow();
  } catch (...) {
    LogException(QStringLiteral("TMainForm.KeysButtonClick"));
  }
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
  // Posted and not called, so start-up runs from a later timer tick, after this window event has
  // been dealt with.
  PostAppMessage(QString(), Reciever(this, &TMainForm::OnShown), 0);
}

// Runs from the message queue, once, since FormActivate posts a single message.
void TMainForm::OnShown(PAppMessage AppMessage) {
  LogDebug(QStringLiteral("TMainForm.OnShown"));
  // Gives up this hold on the message before the start-up work begins.
  AppMessage.reset();
  // Directly connected start-up handlers finish before Started goes out, which is when RunProgram
  // opens the parked addresses.
  emit StartUpDue();
  emit Started();
}

// The timer is stopped during the work, so a handler that runs its own event loop, such as a
// dialog, can't bring a second tick in on top of this one.
void TMainForm::Timer1Timer() {
  Timer1.stop();
  try {
    // The clock is passed as a function, so the time is read when the queue asks for it. If
    // serving throws, this round's Ticked is left out.
    ServeAppMessages(AppMessageQueue, FMessageList, [this] { return FClock.Now(); });
    emit Ticked();
  } catch (...) {
    LogException(QStringLiteral("TMainForm.Timer1Timer"));
  }
  // The 100 ms are counted from the end of the work. Once the program is closing the timer stays
  // off.
  if (!AppClosing) Timer1.start();
}

// The signal goes out at each change of tab, with false for a change between two other tabs as
// well.
void TMainForm::TabControl1Change(int Index) {
  // The map's web view is shown on "Map" and hidden on the other tabs; the
  // map itself is made the first time its tab opens.
  emit MapTabShown(TabControl1->widget(Index) == FMapTab.Page);
  TitleBarCaption->setText(TabControl1->tabText(Index));
}

void TMainForm::BtnCloseClick() { close(); }

// Whether the window disappears or goes to the taskbar is the title bar's answer, asked at each
// click.
void TMainForm::BtnMinimizeClick() {
  if (TTitleBar::MinimizeHides())
    hide();
  else
    showMinimized();
}

// A click and a double click do the same, so a double click that also reports a single one does no
// harm.
void TMainForm::TrayIconClick() { BringBackWindow(this); }

void TMainForm::TrayIconDblClick() { BringBackWindow(this); }

void TMainForm::TrayMenuClick(QAction* Sender) { RunTrayCommand(TTrayIconWin::Tag(Sender), this, YoutubeVideoForm); }

// Clears only what the tab displays.
void TMainForm::SpeedButton2Click() { Memo1->clear(); }

void TMainForm::closeEvent(QCloseEvent* Event) {
  // The close is never refused.
  Event->accept();
  if (FCloseQueryDone) return;
  // Set before the signals go out, so a second close, even one made by a handler of CloseAsked,
  // ends at the test above.
  FCloseQueryDone = true;
  // CloseAsked goes out while the objects are still there; Closed follows and lets RunProgram end
  // the loop.
  FormCloseQuery();
  emit Closed();
}

// Puts the positions into the settings object. The player window may be missing, and its stored
// position is then left alone.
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

void TMainForm::FormCloseQuery() { emit CloseAsked(); }

// May run more than once: FormDestroy calls it again, and stopping the timer, removing a filter or
// disconnecting twice has no effect.
void TMainForm::CloseDown() {
  Timer1.stop();
  // From now on nothing is handed over: the program's objects are going.
  disconnect(TabControl1, nullptr, this, nullptr);
  // From here on a right press in either list is no longer reported.
  FSearchTab.ListView2->viewport()->removeEventFilter(this);
  FMapTab.ListView3->viewport()->removeEventFilter(this);
  if (FHistoryView != nullptr) disconnect(FHistoryView, nullptr, this, nullptr);
}

// Runs in the destructor's body, before Qt frees the child widgets, so the memo and the scroll
// boxes still exist during these steps.
void TMainForm::FormDestroy() {
  CloseDown();
  // Parked messages are freed without being called.
  FMessageList.Clear();
  FOptionsPage.reset();  // the page before the settings it shows go
  // The log lets go of Memo1 here, because entries may still be written after the memo has been
  // freed.
  SetLogMemo(nullptr);
}

// ------------------------------------------------ the tabs' controllers

void TMainForm::ListView3MouseDown(const QPoint& Pos) { emit CameraListPressed(Pos); }

// The signal carries no keyword; whoever handles it has to get the text from the search tab's box.
void TMainForm::SpeedButton4Click() { emit SearchClicked(); }

void TMainForm::ClearEditButton1Click() { emit ClearKeywordClicked(); }

// Comes from a row's play button and passes its record on as received.
void TMainForm::ListView1ItemClickEx(PVideoRec Rec) { emit HistoryRowClicked(Rec); }

// Called for right presses only, with a position inside the list's viewport; it may lie on no row
// at all.
void TMainForm::ListView2MouseDown(const QPoint& Pos) { emit SearchListPressed(Pos); }
