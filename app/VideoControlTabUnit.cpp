/*
 * Builds both forms of the player controls once, a grid of four panels and a list of MaxCells
 * rows, as two pages of one stack. SetCount picks the page and hides what lies beyond the count,
 * so a change of layout makes and destroys no widgets here. Controls turns a player number into
 * the controls on the page in use; Select and eventFilter both go through it. Clicks and focus
 * reach eventFilter from every widget that was inside a panel or row at construction.
 */
#include "app/VideoControlTabUnit.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <algorithm>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Every widget under Root sends its clicks and focus to Filter.
void WatchAll(QWidget* Root, QObject* Filter) {
  Root->installEventFilter(Filter);
  for (QWidget* W : Root->findChildren<QWidget*>()) W->installEventFilter(Filter);
}

// The mark of the selected panel or row.
void Mark(QWidget* Panel, bool On) {
  if (Panel == nullptr) return;
  // The object name in the selector keeps the border off the frames and labels inside the panel,
  // which a plain QFrame rule would also match. Unmarking clears the panel's whole style sheet, so
  // a style of its own set there would be lost.
  Panel->setStyleSheet(On ? QStringLiteral("QFrame#%1 { border: 2px solid #1E88E5; }").arg(Panel->objectName())
                          : QString());
}

}  // namespace

TVideoControlTab::TVideoControlTab(QWidget* Parent) : QObject(Parent) {
  FStack = new QStackedWidget(Parent);
  FStack->setObjectName(QStringLiteral("TabItem1"));

  auto* Panels = new QWidget(FStack);
  Panels->setObjectName(QStringLiteral("PanelGrid"));
  auto* Grid = new QGridLayout(Panels);
  Grid->setContentsMargins(2, 2, 2, 2);
  Grid->setSpacing(2);
  for (int N = 1; N <= 4; ++N) {
    TPlayerPanel& P = FPanels[size_t(N - 1)];
    P = BuildPlayerPanel(Panels, N);
    Grid->addWidget(P.Panel, (N - 1) / 2, (N - 1) % 2);
    P.Ctrls.LivePanel->hide();
    P.Ctrls.EmbedPanel->hide();
    P.DirectCtrls.TabControl->setCurrentIndex(0);
  }
  // Two columns and two rows of equal size, whatever the panels show.
  for (int I = 0; I < 2; ++I) {
    Grid->setColumnStretch(I, 1);
    Grid->setRowStretch(I, 1);
  }
  FStack->addWidget(Panels);

  auto* Scroll = new QScrollArea(FStack);
  Scroll->setObjectName(QStringLiteral("PlayerRows"));
  Scroll->setWidgetResizable(true);
  Scroll->setFrameShape(QFrame::NoFrame);
  auto* List = new QWidget(Scroll);
  auto* Column = new QVBoxLayout(List);
  Column->setContentsMargins(2, 2, 2, 2);
  Column->setSpacing(1);
  for (int N = 1; N <= MaxCells; ++N) {
    TPlayerPanel& R = FRows[size_t(N - 1)];
    R = BuildPlayerRow(List, N);
    Column->addWidget(R.Panel);
  }
  // The stretch takes the spare height, so a few rows stay together at the top.
  Column->addStretch(1);
  Scroll->setWidget(List);
  FStack->addWidget(Scroll);

  for (int N = 1; N <= MaxCells; ++N) {
    for (const TPlayerPanel* P : {N <= 4 ? &FPanels[size_t(N - 1)] : nullptr, &FRows[size_t(N - 1)]}) {
      if (P == nullptr) continue;
      // The number sits on the outermost widget of a panel or row, where eventFilter finds it by
      // climbing from the widget clicked. Both forms of a cell carry the same number, so listeners
      // need not know which page is shown.
      P->Panel->setProperty("PlayerNo", N);
      WatchAll(P->Panel, this);
      connect(P->MenuButton, &QToolButton::clicked, this, [this, N] { emit MenuButtonClicked(N); });
      if (P->CaptureButton != nullptr)
        connect(P->CaptureButton, &QToolButton::clicked, this, [this, N] { emit CaptureButtonClicked(N); });
    }
  }
  SetCount(4);
}

QWidget* TVideoControlTab::Page() const { return FStack; }

void TVideoControlTab::SetCount(int Count) {
  FCount = std::clamp(Count, 1, MaxCells);
  FStack->setCurrentIndex(Compact() ? 1 : 0);
  for (int N = 1; N <= MaxCells; ++N) FRows[size_t(N - 1)].Panel->setVisible(N <= FCount);
  // A wall of fewer than four cells shows only their panels, in their places.
  for (int N = 1; N <= 4; ++N) {
    // A hidden panel keeps its space in the grid: with a count of 3, the lower right quarter stays
    // empty and the other three do not move.
    QSizePolicy Policy = FPanels[size_t(N - 1)].Panel->sizePolicy();
    Policy.setRetainSizeWhenHidden(true);
    FPanels[size_t(N - 1)].Panel->setSizePolicy(Policy);
    FPanels[size_t(N - 1)].Panel->setVisible(N <= FCount);
  }
  if (FSelected > FCount) Select(0);
}

const TPlayerPanel* TVideoControlTab::Controls(int PlayerNo) const {
  if (PlayerNo < 1 || PlayerNo > FCount) return nullptr;
  // Player 2 is FPanels[1] on a wall of four and FRows[1] on a wall of five, so a pointer fetched
  // before the count crosses four names controls on the hidden page.
  return Compact() ? &FRows[size_t(PlayerNo - 1)] : &FPanels[size_t(PlayerNo - 1)];
}

void TVideoControlTab::Select(int PlayerNo) {
  if (PlayerNo == FSelected) return;
  for (const TPlayerPanel* P : {Controls(FSelected), Controls(PlayerNo)})
    if (P != nullptr) Mark(P->Panel, P == Controls(PlayerNo));
  // A number outside the wall is stored as 0, no selection. No signal is sent from here;
  // PlayerSelected comes only from eventFilter.
  FSelected = PlayerNo >= 1 && PlayerNo <= FCount ? PlayerNo : 0;
}

bool TVideoControlTab::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type Type = Event->type();
  if (Type == QEvent::MouseButtonPress || Type == QEvent::FocusIn) {
    for (QObject* O = Watched; O != nullptr; O = O->parent()) {
      const QVariant No = O->property("PlayerNo");
      if (!No.isValid()) continue;
      // A click into a panel of the other page does not count.
      const TPlayerPanel* Shown = Controls(No.toInt());
      // A click often brings a press and a focus change, and the comparison with FSelected lets
      // only the first announce the player. The selection is updated before the signal, so a slot
      // that reads Selected() gets the new number.
      if (Shown != nullptr && Shown->Panel == O && No.toInt() != FSelected) {
        Select(No.toInt());
        emit PlayerSelected(No.toInt());
      }
      break;
    }
  }
  return QObject::eventFilter(Watched, Event);
}
