/*
 * Builds the frameless window that splits one area into player cells and lays notices, failure
 * texts, short notes, a marking frame and a clock over them. Players reach their cell through
 * small adapters that count from 1, while the arrays behind them count from 0. The overlays are
 * children of the window and not of the cells, so a change of layout, grid size or filled cell
 * goes through PlaceCells, which sets the cells first and then what is positioned from them.
 * Whether an overlay is wanted is kept apart from whether it is on screen, and ShowOverlays joins
 * the two. The clock runs on Timer1, which each tick stops and starts again at its end.
 */
#include "players/YoutubeVideoFormUnit.h"

#include <algorithm>

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

#include "widgets/TitleBarUnit.h"
#include "widgets/WindowChromeUnit.h"
#include "widgets/WidgetLookUnit.h"
#include "settings/IniFileUnit.h"
#include "settings/OptionsUnit.h"
#include "stores/LogUnit.h"

TYoutubeVideoForm* YoutubeVideoForm = nullptr;

namespace {

constexpr QSize NoticeSize(180, 57);
constexpr int NoticeRise = 100;  // the notice's top sits this far above the cell's bottom
// The window's fill until FormShow reads the background colour from the options.
constexpr QRgb DesignFill = 0xFF404040;

// The leading sign and digits of a part as a whole number (0 without digits).
int LeadingNumber(const QString& Part) {
  // Text after the digits is ignored, so " -3h" gives -3. Digits too large for an int give 0,
  // because toInt fails with 0.
  const QRegularExpressionMatch M = QRegularExpression(QStringLiteral("^\\s*([+-]?\\d+)")).match(Part);
  return M.hasMatch() ? M.captured(1).toInt() : 0;
}

// The frame of the program's first other shown window (the control window),
// or an empty rectangle.
QRect OtherWindowFrame(const QWidget* Self) {
  for (const QWidget* W : QApplication::topLevelWidgets()) {
    if (W == Self || !W->isVisible()) continue;
    // Open menus and tooltips are top-level widgets too, so the window type decides which ones
    // count.
    const Qt::WindowType Type = W->windowType();
    if (Type == Qt::Window || Type == Qt::Tool || Type == Qt::Dialog) return W->frameGeometry();
  }
  return QRect();
}

// One cell of the window as its player sees it.
class TWindowCell : public TPlayerCell {
 public:
  // Only the reference is stored, so the adapters can be made before the window has any of its
  // widgets.
  TWindowCell(TYoutubeVideoForm& Window, int PlayerNo) : FWindow(Window), FPlayerNo(PlayerNo) {}
  // Null while the current layout has no such cell, so the host can come and go with SetLayout.
  QWidget* Host() const override { return FWindow.GetBase(FPlayerNo - 1); }
  void ShowNotice(TCellNotice Notice) override {
    switch (Notice) {
      case TCellNotice::AutoStart: return FWindow.PrepareAutoStart(FPlayerNo);
      case TCellNotice::VideoSite: return FWindow.PrepareYoutubeVideo(FPlayerNo);
      case TCellNotice::ScheduledReset: return FWindow.PrepareResetPlayer(FPlayerNo);
    }
  }
  void HideNotice() override { FWindow.HidePopup(FPlayerNo); }
  void ShowFailure(const QString& Text) override { FWindow.ShowFailure(FPlayerNo, Text); }
  void HideFailure() override { FWindow.HideFailure(FPlayerNo); }
  void ShowNote(const QString& Text) override { FWindow.ShowCellNote(FPlayerNo, Text); }
  bool Drawn() const override { return FWindow.CellDrawn(FPlayerNo); }

 private:
  TYoutubeVideoForm& FWindow;
  int FPlayerNo;
};

}  // namespace

// "5:45" gives 5 * 60 + 45 = 345 and "-3:30" gives -180 - 30 = -210. A part after a second colon
// is ignored.
int TimeZoneOffsetMinutes(const QString& Setting) {
  const QString T = Setting.trimmed();
  const QStringList Parts = T.split(QLatin1Char(':'));
  int Minutes = LeadingNumber(Parts.value(0)) * 60;
  if (Parts.size() > 1) {
    const int Extra = LeadingNumber(Parts[1]);
    // The sign is read from the text and not from the hours: in "-0:30" the hours are 0 and have
    // lost it, yet the result must be -30.
    Minutes += T.startsWith(QLatin1Char('-')) ? -Extra : Extra;
  }
  return Minutes;
}

// The plus is added only when the setting has no sign of its own: "9" becomes "UTC +9", "-3:30"
// stays as it is.
QString TimeZoneHeading(const QString& Setting) {
  const bool Signed = Setting.startsWith(QLatin1Char('-')) || Setting.startsWith(QLatin1Char('+'));
  return QStringLiteral("LocalTime (UTC ") + (Signed ? QString() : QStringLiteral("+")) + Setting + QLatin1Char(')');
}

TYoutubeVideoForm::TYoutubeVideoForm(QWidget* Parent) : QWidget(Parent), Timer1(this) {
  setObjectName(QStringLiteral("YoutubeVideoForm"));
  // One adapter for each possible cell, whatever the layout, so a pointer handed out by Cell()
  // stays good when the layout changes.
  for (int N = 1; N <= MaxCells; ++N) FCells[size_t(N - 1)] = std::make_unique<TWindowCell>(*this, N);
  setWindowTitle(QStringLiteral("Quorvane"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setWindowIcon(ProgramIcon());
  SetFillColor(this, DesignFill);

  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);
  auto* Layout2 = new QWidget(this);
  Layout2->setObjectName(QStringLiteral("Layout2"));
  Layout2->setFixedHeight(TTitleBar::Height);
  auto* BarLayout = new QVBoxLayout(Layout2);
  BarLayout->setContentsMargins(0, 0, 0, 0);
  Rectangle6 = new TTitleBar(Layout2, false);
  Rectangle6->setObjectName(QStringLiteral("Rectangle6"));
  Rectangle6->Caption()->setObjectName(QStringLiteral("Label7"));
  Rectangle6->Caption()->setText(QStringLiteral("Quorvane Player"));
  BarLayout->addWidget(Rectangle6);
  connect(Rectangle6, &TTitleBar::MinimizeClicked, this, &TYoutubeVideoForm::BtnMinimizeClick);
  // The layouts, from the title bar.
  FLayoutMenu = new QMenu(this);
  FLayoutMenu->setObjectName(QStringLiteral("LayoutMenu"));
  // The menu item keeps a reference to the layout, and SetLayout compares layouts by address, so
  // the list must hold the same objects for as long as the window lives.
  for (const TLayout& L : Layouts()) {
    QAction* Item = FLayoutMenu->addAction(L.Title, this, [this, &L] { SetLayout(L); });
    Item->setCheckable(true);
    Item->setData(L.Name);
  }
  // The check mark is set when the menu opens, so it is also right after a SetLayout that did not
  // come from this menu.
  connect(FLayoutMenu, &QMenu::aboutToShow, this, [this] {
    for (QAction* Item : FLayoutMenu->actions()) Item->setChecked(Item->data().toString() == FLayout->Name);
  });
  Rectangle6->AddMenuButton(QStringLiteral("BtnLayout"), QStringLiteral("Layout"), FLayoutMenu);
  Column->addWidget(Layout2);

  // The cells are placed by the layout (PlaceCells), not by a Qt layout.
  GridPanelLayout1 = new QWidget(this);
  GridPanelLayout1->setObjectName(QStringLiteral("GridPanelLayout1"));
  // The grid gets its size from the column layout, so its own resize event is the moment when the
  // cells can be placed.
  GridPanelLayout1->installEventFilter(this);
  // All cells are made once and later only shown or hidden; a change of layout never destroys a
  // cell widget.
  for (int I = 0; I < MaxCells; ++I) {
    auto* Cell = new QWidget(GridPanelLayout1);
    Cell->setObjectName(QStringLiteral("Base%1").arg(I + 1));
    SetFillColor(Cell, 0xFF000000);
    Cell->setVisible(I < FLayout->Count());
    FBases[I] = Cell;
  }
  Column->addWidget(GridPanelLayout1, 1);

  for (int I = 0; I < MaxCells; ++I) {
    FPopups[I] = new QFrame(this);
    FPopups[I]->setObjectName(QStringLiteral("Popup%1").arg(I + 1));
    FPopups[I]->setFixedSize(NoticeSize);
    FPopups[I]->setStyleSheet(QStringLiteral("QFrame#Popup%1 { background: #FFFFE0; border: 1px solid rgba(160,160,160,128); }")
                                  .arg(I + 1));
    auto* L = new QVBoxLayout(FPopups[I]);
    FLabels[I] = new QLabel(FPopups[I]);
    // Numbered from 3, since Label1 and Label2 are the two lines of the clock.
    FLabels[I]->setObjectName(QStringLiteral("Label%1").arg(I + 3));
    FLabels[I]->setAlignment(Qt::AlignCenter);
    FLabels[I]->setWordWrap(false);
    SetPixelFontSize(FLabels[I], 14);
    L->addWidget(FLabels[I]);
    FPopups[I]->hide();
    FFailures[I] = new QLabel(this);
    FFailures[I]->setObjectName(QStringLiteral("Failure%1").arg(I + 1));
    // Plain text, so that angle brackets in a failure message are shown and not read as markup.
    FFailures[I]->setTextFormat(Qt::PlainText);
    FFailures[I]->setAlignment(Qt::AlignCenter);
    FFailures[I]->setWordWrap(true);
    FFailures[I]->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: rgba(0,0,0,160); padding: 6px 10px; }"));
    SetPixelFontSize(FFailures[I], 16);
    FFailures[I]->hide();
    FCellNotes[I] = new QLabel(this);
    FCellNotes[I]->setObjectName(QStringLiteral("CellNote%1").arg(I + 1));
    FCellNotes[I]->setTextFormat(Qt::PlainText);
    FCellNotes[I]->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: rgba(0,0,0,160); padding: 4px 10px; }"));
    SetPixelFontSize(FCellNotes[I], 18);
    FCellNotes[I]->hide();
    // After its timeout a single-shot timer is no longer active, which is what keeps ShowOverlays
    // from bringing the note back.
    FCellNoteTimers[I].setSingleShot(true);
    connect(&FCellNoteTimers[I], &QTimer::timeout, this, [this, I] { FCellNotes[I]->hide(); });
  }

  FMark = new QFrame(this);
  FMark->setObjectName(QStringLiteral("CellMark"));
  FMark->setStyleSheet(QStringLiteral("QFrame#CellMark { border: 3px solid #1E88E5; background: transparent; }"));
  // Mouse clicks pass through the frame to the cell under it.
  FMark->setAttribute(Qt::WA_TransparentForMouseEvents);
  FMark->hide();
  FMarkTimer.setSingleShot(true);
  connect(&FMarkTimer, &QTimer::timeout, this, [this] { MarkCell(0); });

  PopupLocalTime = new QFrame(this);
  PopupLocalTime->setObjectName(QStringLiteral("PopupLocalTime"));
  PopupLocalTime->resize(200, 64);
  PopupLocalTime->setStyleSheet(QStringLiteral(
      "QFrame#PopupLocalTime { background: rgba(64,64,64,160); border: 1px solid #404040; } QLabel { color: white; }"));
  auto* ClockColumn = new QVBoxLayout(PopupLocalTime);
  ClockColumn->setContentsMargins(8, 4, 8, 4);
  ClockColumn->setSpacing(0);
  Label1 = new QLabel(PopupLocalTime);
  Label1->setObjectName(QStringLiteral("Label1"));
  SetPixelFontSize(Label1, 12.5);
  Label2 = new QLabel(PopupLocalTime);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setWordWrap(false);
  SetPixelFontSize(Label2, 20);
  ClockColumn->addWidget(Label1, 0, Qt::AlignTop);
  ClockColumn->addWidget(Label2, 1);
  PopupLocalTime->hide();

  // FormCreate
  TitleBarHeight = TTitleBar::Height;
  // The timer is only set up here; showing the window starts it. Four ticks a second keep the
  // shown time close to the real one.
  Timer1.setInterval(250);
  connect(&Timer1, &QTimer::timeout, this, &TYoutubeVideoForm::Timer1Timer);
}

TYoutubeVideoForm::~TYoutubeVideoForm() { Timer1.stop(); }

// Hiding leaves Timer1 running: its ticks find the window invisible and only rearm. The first show
// also runs FormShow, through showEvent.
void TYoutubeVideoForm::SetFormVisible(bool Visible) {
  if (Visible) {
    // Off the taskbar like the control window while the tray icon can bring
    // it back (the windows are made in either order).
    if (TTitleBar::MinimizeHides() && windowType() != Qt::Tool) HideAppOnTaskbar(this);
    // Back from the tray also when the window manager had minimised it.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    Timer1.start();
  } else {
    PopupLocalTime->hide();
    hide();
  }
}

void TYoutubeVideoForm::BtnMinimizeClick() {
  if (TTitleBar::MinimizeHides())
    SetFormVisible(false);
  else
    showMinimized();
}

// Index counts from 0, unlike the player numbers. Cells beyond the layout exist but are answered
// with null.
QWidget* TYoutubeVideoForm::GetBase(int Index) const {
  return Index >= 0 && Index < FLayout->Count() ? FBases[Index] : nullptr;
}

// Checked against MaxCells and not the layout, so a player keeps its adapter while its cell is out
// of the layout; calls that would show something are then ignored.
TPlayerCell* TYoutubeVideoForm::Cell(int PlayerNo) const {
  return PlayerNo >= 1 && PlayerNo <= MaxCells ? FCells[size_t(PlayerNo - 1)].get() : nullptr;
}

// The filled cell is given up before PlaceCells, so the new layout's own rectangles apply. The
// signals come last, when the cells are already in place, and the end of the filling is announced
// before the layout.
void TYoutubeVideoForm::SetLayout(const TLayout& Layout) {
  if (&Layout == FLayout) return;
  FLayout = &Layout;
  const bool WasFilled = FFilled != 0;
  FFilled = 0;
  for (int I = 0; I < MaxCells; ++I) {
    if (I >= FLayout->Count()) {
      // A cell beyond the layout shows nothing of its own.
      FNoticeUp[I] = false;
      // With the notice flag this is what ShowOverlays reads: an empty text and a stopped timer
      // let PlaceCells hide the overlays, and nothing old returns when a later layout has the cell
      // again.
      FFailures[I]->clear();
      FCellNoteTimers[I].stop();
    }
  }
  PlaceCells();
  if (WasFilled) emit FilledCellChanged(0);
  emit LayoutChanged(*FLayout);
}

// The order matters: notices, clock and mark are computed from the geometry set in the first loop.
// Cells that are not shown keep their last geometry.
void TYoutubeVideoForm::PlaceCells() {
  const QSize Area = GridPanelLayout1->size();
  const std::vector<QRect> Rects = CellRects(*FLayout, Area);
  for (int I = 0; I < MaxCells; ++I) {
    const bool InLayout = I < FLayout->Count();
    const bool Shown = InLayout && CellShown(I);
    // A filled cell takes the single rectangle of the "1x1" layout for the whole area. That layout
    // must exist, as the result of FindLayout is used unchecked.
    if (Shown) FBases[I]->setGeometry(FFilled != 0 ? CellRects(*FindLayout(QStringLiteral("1x1")), Area, 0)[0]
                                                   : Rects[size_t(I)]);
    FBases[I]->setVisible(Shown);
  }
  PlaceNotices();
  for (int I = 0; I < MaxCells; ++I) ShowOverlays(I);
  SetPopupPlacement();
  // Moves the mark along with its cell, or hides it if the cell is gone. MarkCell restarts the
  // timer, so the mark's time begins again.
  if (FMark->isVisible()) MarkCell(FMarked);
}

bool TYoutubeVideoForm::CellDrawn(int PlayerNo) const {
  // Qt still calls a minimised window visible, hence both tests.
  return isVisible() && !isMinimized() && PlayerNo >= 1 && CellShown(PlayerNo - 1);
}

// 0 or a number outside the layout removes the mark, which is how its timer ends it.
void TYoutubeVideoForm::MarkCell(int PlayerNo) {
  FMarked = PlayerNo >= 1 && PlayerNo <= FLayout->Count() ? PlayerNo : 0;
  if (FMarked == 0 || !CellShown(FMarked - 1)) {
    FMark->hide();
    FMarkTimer.stop();
    return;
  }
  const QWidget* Cell = FBases[FMarked - 1];
  // The cell's position is relative to the grid, while the mark is a child of the window, so it
  // has to be mapped.
  FMark->setGeometry(QRect(Cell->mapTo(this, QPoint(0, 0)), Cell->size()));
  FMark->show();
  FMark->raise();
  FMarkTimer.start(MarkMs);
}

bool TYoutubeVideoForm::eventFilter(QObject* Watched, QEvent* Event) {
  // The event is only observed and still goes on to the grid.
  if (Watched == GridPanelLayout1 && Event->type() == QEvent::Resize) PlaceCells();
  return QWidget::eventFilter(Watched, Event);
}

// 0 ends the filling. The number already filled changes nothing and sends no signal.
void TYoutubeVideoForm::SetFilledCell(int PlayerNo) {
  if (PlayerNo < 0 || PlayerNo > FLayout->Count() || PlayerNo == FFilled) return;
  FFilled = PlayerNo;
  PlaceCells();
  emit FilledCellChanged(FFilled);
}

void TYoutubeVideoForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (!FShown) {
    // Set before the call, so a show event caused inside FormShow cannot run it a second time.
    FShown = true;
    FormShow();
  }
}

// Runs once, at the first show. The size is set before the placement, which has to fit the window
// to the screen.
void TYoutubeVideoForm::FormShow() {
  FPopupSize = QSizeF();
  if (Options != nullptr) {
    ApplyBackColor();
    // The title bar's height is added on top, so the grid below keeps the full picture size, such
    // as 1280 x 720. Other values leave the size alone.
    switch (Options->General()->WindowSize()) {
      case 0: setFixedSize(1280, TitleBarHeight + 720); break;
      case 1: setFixedSize(1920, TitleBarHeight + 1080); break;
      case 2: setFixedSize(3840, TitleBarHeight + 2160); break;
      default: break;
    }
    // Never larger than the screen (the grid keeps 16:9); with no stored
    // position, beside the control window when the screen has room for it.
    const QPoint Stored(Options->NonUI()->YoutubeFormLeft(), Options->NonUI()->YoutubeFormTop());
    const TMemIniFile* Ini = Options->Ini();
    // Only when neither coordinate is stored does this count as a first placement; one stored
    // value is enough to use the stored position.
    if (Ini != nullptr && !Ini->ValueExists(QStringLiteral("NonUI"), QStringLiteral("YoutubeFormLeft")) &&
        !Ini->ValueExists(QStringLiteral("NonUI"), QStringLiteral("YoutubeFormTop")))
      FPlacement.PlaceFirst(this, OtherWindowFrame(this), Stored, TitleBarHeight, true);
    else
      FPlacement.Place(this, Stored, TitleBarHeight, true, OtherWindowFrame(this));
    Rectangle6->SetColor(QColor::fromRgba(Options->General()->TitleBarColor()));
  }
  // Makes the next clock tick measure the clock's box for the window size chosen above.
  FTheFirst = true;
  Timer1.start();
}

void TYoutubeVideoForm::ApplyBackColor() {
  if (Options == nullptr) return;
  const QColor Back = QColor::fromRgba(Options->General()->VideoBackColor());
  // Called on clock ticks, so the fill is set only when the colour really differs.
  if (palette().color(QPalette::Window) != Back) SetFillColor(this, Back.rgba());
}

void TYoutubeVideoForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  PlaceNotices();
  SetPopupPlacement();
}

void TYoutubeVideoForm::PlaceNotices() {
  for (int I = 0; I < FLayout->Count(); ++I) {
    const QRect Cell(FBases[I]->mapTo(this, QPoint(0, 0)), FBases[I]->size());
    // QRect's bottom is the last row inside, hence the + 1. For a cell of 640 x 360 at 0,0 the
    // notice goes to x = 319 - 90 = 229 and y = 360 - 100 = 260.
    FPopups[I]->move(Cell.center().x() - NoticeSize.width() / 2, Cell.bottom() + 1 - NoticeRise);
    PlaceFailure(I);
    PlaceCellNote(I);
  }
}

void TYoutubeVideoForm::PlaceCellNote(int Index) {
  QLabel* L = FCellNotes[Index];
  const QRect Cell(FBases[Index]->mapTo(this, QPoint(0, 0)), FBases[Index]->size());
  L->adjustSize();
  L->move(Cell.left() + 12, Cell.top() + 12);
}

void TYoutubeVideoForm::PlaceFailure(int Index) {
  QLabel* L = FFailures[Index];
  const QRect Cell(FBases[Index]->mapTo(this, QPoint(0, 0)), FBases[Index]->size());
  // At most 480, at least 40, else 8 pixels free on each side: a cell 300 wide gives 284.
  const int Width = std::max(40, std::min(Cell.width() - 16, 480));
  // The width must be fixed before adjustSize: the text wraps, so its height, needed for the
  // centring, follows from the width.
  L->setFixedWidth(Width);
  L->adjustSize();
  L->move(Cell.center().x() - Width / 2, Cell.center().y() - L->height() / 2);
}

// Each overlay has its own sign of being wanted: the notice its flag, the failure its text, the
// note its running timer. Behind a filled cell they stay wanted and reappear when the cell does.
// The raises run in this order, so the note ends on top.
void TYoutubeVideoForm::ShowOverlays(int Index) {
  const bool Shown = CellShown(Index);
  FPopups[Index]->setVisible(FNoticeUp[Index] && Shown);
  FFailures[Index]->setVisible(!FFailures[Index]->text().isEmpty() && Shown);
  FCellNotes[Index]->setVisible(FCellNoteTimers[Index].isActive() && Shown);
  if (FPopups[Index]->isVisible()) FPopups[Index]->raise();
  if (FFailures[Index]->isVisible()) FFailures[Index]->raise();
  if (FCellNotes[Index]->isVisible()) FCellNotes[Index]->raise();
}

void TYoutubeVideoForm::ShowFailure(int PlayerNo, const QString& Text) {
  if (PlayerNo < 1 || PlayerNo > FLayout->Count()) return;
  FFailures[PlayerNo - 1]->setText(Text);
  PlaceFailure(PlayerNo - 1);
  ShowOverlays(PlayerNo - 1);
}

void TYoutubeVideoForm::HideFailure(int PlayerNo) {
  if (PlayerNo < 1 || PlayerNo > FLayout->Count()) return;
  FFailures[PlayerNo - 1]->hide();
  // Hiding alone would not last: with a text left, the next ShowOverlays would show the label
  // again.
  FFailures[PlayerNo - 1]->clear();
}

QLabel* TYoutubeVideoForm::FailureLabel(int PlayerNo) const {
  return PlayerNo >= 1 && PlayerNo <= MaxCells ? FFailures[PlayerNo - 1] : nullptr;
}

void TYoutubeVideoForm::ShowCellNote(int PlayerNo, const QString& Text, int Ms) {
  if (PlayerNo < 1 || PlayerNo > FLayout->Count()) return;
  FCellNotes[PlayerNo - 1]->setText(Text);
  PlaceCellNote(PlayerNo - 1);
  // Started before ShowOverlays, which shows the note only while the timer runs. A new note
  // restarts the time of the one before.
  FCellNoteTimers[PlayerNo - 1].start(Ms);
  ShowOverlays(PlayerNo - 1);
}

QLabel* TYoutubeVideoForm::CellNoteLabel(int PlayerNo) const {
  return PlayerNo >= 1 && PlayerNo <= MaxCells ? FCellNotes[PlayerNo - 1] : nullptr;
}

void TYoutubeVideoForm::ShowNotice(int PlayerNo, const QString& Text) {
  if (PlayerNo < 1 || PlayerNo > FLayout->Count()) return;
  FLabels[PlayerNo - 1]->setText(Text);
  PlaceNotices();
  FNoticeUp[PlayerNo - 1] = true;
  ShowOverlays(PlayerNo - 1);
}

void TYoutubeVideoForm::PrepareAutoStart(int PlayerNo) { ShowNotice(PlayerNo, QStringLiteral("preparing auto start ...")); }

void TYoutubeVideoForm::PrepareYoutubeVideo(int PlayerNo) {
  ShowNotice(PlayerNo, QStringLiteral("preparing Youtube video ..."));
}

void TYoutubeVideoForm::PrepareResetPlayer(int PlayerNo) {
  ShowNotice(PlayerNo, PlayerNo == 1 ? QStringLiteral("scheduled reset...") : QStringLiteral("scheduled reset ..."));
}

void TYoutubeVideoForm::HidePopup(int PlayerNo) {
  if (PlayerNo < 1 || PlayerNo > FLayout->Count()) return;
  // Without this the notice would return at the next PlaceCells.
  FNoticeUp[PlayerNo - 1] = false;
  FPopups[PlayerNo - 1]->hide();
}

QLabel* TYoutubeVideoForm::NoticeLabel(int PlayerNo) const {
  return PlayerNo >= 1 && PlayerNo <= MaxCells ? FLabels[PlayerNo - 1] : nullptr;
}

// Tells whether the notice is wanted, not whether it can be seen: it stays true while the window
// is hidden or another cell fills it.
bool TYoutubeVideoForm::NoticeVisible(int PlayerNo) const {
  return PlayerNo >= 1 && PlayerNo <= FLayout->Count() && FNoticeUp[PlayerNo - 1];
}

// The clock sits flush inside the grid. For a grid of 1280 x 720 at 0,40 and a box of 200 x 64,
// placement 1 gives x = 1280 - 200 = 1080 and y = 760 - 64 = 696.
void TYoutubeVideoForm::SetPopupPlacement() {
  const QRect Grid(GridPanelLayout1->mapTo(this, QPoint(0, 0)), GridPanelLayout1->size());
  const QSize Box = PopupLocalTime->size();
  QPoint At;
  switch (FPopupPlacement) {
    case 0: At = QPoint(Grid.left(), Grid.bottom() + 1 - Box.height()); break;
    case 1: At = QPoint(Grid.right() + 1 - Box.width(), Grid.bottom() + 1 - Box.height()); break;
    case 2: At = Grid.topLeft(); break;
    case 3: At = QPoint(Grid.right() + 1 - Box.width(), Grid.top()); break;
    case 4: At = QPoint(Grid.center().x() - Box.width() / 2, Grid.center().y() - Box.height() / 2); break;
    case 5: At = QPoint(Grid.center().x() - Box.width() / 2, Grid.bottom() + 1 - Box.height()); break;
    case 6: At = QPoint(Grid.center().x() - Box.width() / 2, Grid.top()); break;
    case 7: At = QPoint(Grid.left(), Grid.center().y() - Box.height() / 2); break;
    case 8: At = QPoint(Grid.right() + 1 - Box.width(), Grid.center().y() - Box.height() / 2); break;
    // An unknown placement leaves the clock where it is.
    default: return;
  }
  PopupLocalTime->move(At);
}

void TYoutubeVideoForm::Timer1Timer() {
  // Stopped for the length of the tick and rearmed on each way out, so ticks cannot overlap. Once
  // AppClosing is set, the timer is not started again.
  Timer1.stop();
  const auto Rearm = [this] {
    if (!AppClosing) Timer1.start();
  };
  if (!isVisible() || isMinimized() || Options == nullptr) {
    PopupLocalTime->hide();
    return Rearm();
  }
  if (!Options->General()->ShowLocalTime()) {
    PopupLocalTime->hide();
    return Rearm();
  }
  // The settings are read on each tick, so a changed position takes effect without a signal.
  if (Options->General()->ClockPosition() != FPopupPlacement) {
    FPopupPlacement = Options->General()->ClockPosition();
    SetPopupPlacement();
  }
  PopupLocalTime->show();
  PopupLocalTime->raise();
  ApplyBackColor();
  try {
    const QString Setting = Options->General()->TiemZoneOffset();
    const QDateTime Utc = QDateTime::currentDateTimeUtc();
    // The offset is added to the time itself, so the date moves with it: 22:30 UTC with "9" is
    // shown as 07:30 of the next day.
    const QDateTime Local = Utc.addSecs(qint64(TimeZoneOffsetMinutes(Setting)) * 60);
    Label1->setText(TimeZoneHeading(Setting));
    const QLocale L = QLocale::system();
    Label2->setText(L.toString(Local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                    L.toString(Local.time(), QLocale::LongFormat).remove(QStringLiteral(" UTC")));
    // The size is not valid until the block below has measured it; from then on it is applied
    // again on each tick.
    if (FPopupSize.width() > 0) PopupLocalTime->resize(FPopupSize.toSize());
    if (FTheFirst) {
      // Cleared first, so an exception further down does not repeat the measuring on every tick.
      FTheFirst = false;
      const int Size = Options->General()->WindowSize();
      // The factors follow the window widths: 1920 / 1280 = 1.5 and 3840 / 1280 = 3. At 1.5 the
      // time is 30 pixels high and the box 96.
      const double Scale = Size == 1 ? 1.5 : Size == 2 ? 3.0 : 1.0;
      SetPixelFontSize(Label1, 12.5 * Scale);
      SetPixelFontSize(Label2, 20 * Scale);
      Label2->adjustSize();
      const int Height = int(std::lround(64 * Scale));
      // Needs the text and font set above. The spare 15 percent leaves room for times that come
      // out a little wider than the measured one.
      const int Width = int(std::lround(1.15 * Label2->sizeHint().width()));
      PopupLocalTime->resize(Width, Height);
      FPopupSize = QSizeF(Width, Height);
      Label2->setAlignment(Qt::AlignCenter);
      FPopupPlacement = Options->General()->ClockPosition();
      // Placed after the resize, as the right, bottom and centred positions depend on the size of
      // the box.
      SetPopupPlacement();
      PopupLocalTime->hide();
      PopupLocalTime->show();
      PopupLocalTime->raise();
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeVideoForm.Timer1Timer"));
  }
  // Outside the try block, so the clock goes on after a logged exception.
  Rearm();
}
