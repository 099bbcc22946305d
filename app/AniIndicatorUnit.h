#pragma once
// A spinning busy indicator. It turns while it is enabled (SetAnimating) and
// visible; the busy-indicator controller decides when and where it shows.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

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

class TAniIndicatorCtrl;
// Called when the time-out expires; Sender is the controller.
using TAniIndicatorCallBack = std::function<void(TAniIndicatorCtrl* Sender)>;

// Shows the busy indicator while something runs and reports a time-out when
// it runs longer than Interval seconds. Main thread only.
class TAniIndicatorCtrl {
 public:
  enum class TIndPosition { ipSearch, ipListview };

  TAniIndicatorCtrl(QWidget* Form, TAniIndicator* AniIndicator);
  virtual ~TAniIndicatorCtrl();
  TAniIndicatorCtrl(const TAniIndicatorCtrl&) = delete;
  TAniIndicatorCtrl& operator=(const TAniIndicatorCtrl&) = delete;

  bool Enabled() const { return FEnabled; }
  // On: the time-out starts and the indicator shows and turns. Off: both
  // stop and the time-out returns to 30 seconds.
  void SetEnabled(bool Value);
  // The time-out in seconds for the next start.
  void SetInterval(int Seconds) { FInterval = Seconds; }
  void SetCallBack(TAniIndicatorCallBack CallBack) { FCallback = std::move(CallBack); }
  void SetTIndPosition(TIndPosition IndPosition);

 private:
  static constexpr int DefaultInterval = 30;
  void TimerOnTimer();
  void ShowIndicator(bool On);

  QPointer<TAniIndicator> FAniIndicator;
  bool FEnabled = false;
  QPointer<QTimer> Timer;  // owned by the form
  int FInterval = DefaultInterval;
  TAniIndicatorCallBack FCallback;
};
