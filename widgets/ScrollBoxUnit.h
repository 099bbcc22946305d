#pragma once
// The two scroll boxes of the settings page: a vertical one that stacks the
// editor rows from top to bottom, and a horizontal menu bar whose buttons
// line up from left to right and scroll with the mouse wheel.

#include <QScrollArea>

class QHBoxLayout;
class QVBoxLayout;

class TVertScrollBox : public QScrollArea {
  Q_OBJECT
 public:
  explicit TVertScrollBox(QWidget* Parent);
  // Appends a row below the existing ones.
  void AddRow(QWidget* Row);
  QWidget* Content() const { return FContent; }
  void ScrollToTopLeft();

 private:
  QWidget* FContent = nullptr;
  QVBoxLayout* FRows = nullptr;
};

class THorzScrollBox : public QScrollArea {
  Q_OBJECT
 public:
  explicit THorzScrollBox(QWidget* Parent);
  // Appends a widget right of the existing ones.
  void AddItem(QWidget* Item);
  QWidget* Content() const { return FContent; }

 protected:
  void wheelEvent(QWheelEvent* Event) override;

 private:
  QWidget* FContent = nullptr;
  QHBoxLayout* FItems = nullptr;
};
