/*
 * Stacks rows vertically or lines items up horizontally inside a resizable content widget. Both
 * boxes end their layout with a stretch and insert new widgets just before it, so the widgets keep
 * their order and stay packed at the start.
 */
#include "widgets/ScrollBoxUnit.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

TVertScrollBox::TVertScrollBox(QWidget* Parent) : QScrollArea(Parent) {
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  FContent = new QWidget;
  FContent->setObjectName(QStringLiteral("VertScrollBoxContent"));
  FRows = new QVBoxLayout(FContent);
  FRows->setContentsMargins(0, 0, 0, 0);
  FRows->setSpacing(0);
  // Takes up the spare height so that a few rows stay at the top. It must remain the last entry,
  // since AddRow inserts at count() - 1.
  FRows->addStretch(1);
  setWidget(FContent);
}

void TVertScrollBox::AddRow(QWidget* Row) {
  Row->setParent(FContent);
  // Before the trailing stretch.
  FRows->insertWidget(FRows->count() - 1, Row);
  Row->show();
}

void TVertScrollBox::ScrollToTopLeft() {
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
}

THorzScrollBox::THorzScrollBox(QWidget* Parent) : QScrollArea(Parent) {
  setWidgetResizable(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  FContent = new QWidget;
  FItems = new QHBoxLayout(FContent);
  FItems->setContentsMargins(2, 2, 2, 2);
  FItems->setSpacing(2);
  FItems->addStretch(1);
  setWidget(FContent);
}

void THorzScrollBox::AddItem(QWidget* Item) {
  Item->setParent(FContent);
  FItems->insertWidget(FItems->count() - 1, Item);
  Item->show();
}

void THorzScrollBox::wheelEvent(QWheelEvent* Event) {
  // A vertical wheel scrolls the bar sideways.
  const int Delta = Event->angleDelta().y() != 0 ? Event->angleDelta().y() : Event->angleDelta().x();
  // Half the wheel angle in pixels: one usual notch of 120 moves the bar by 60, wheel up going
  // left. The scroll bar limits the value to its range.
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() - Delta / 2);
  Event->accept();
}
