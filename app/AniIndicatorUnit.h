#pragma once
// A spinning busy indicator. It turns while it is enabled (SetAnimating) and
// visible; the busy-indicator controller decides when and where it shows.

#include <QTimer>
#include <QWidget>

class TAniIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit TAniIndicator(QWidget* Parent);

  void SetAnimating(bool On);
  bool IsAnimating() const { return FTimer.isActive(); }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  QTimer FTimer;
  bool FWanted = false;
  int FStep = 0;
};
