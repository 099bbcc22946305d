/*
 * Draws a ring of fading spokes that a repeating timer advances, and drives it with a single-shot
 * time-out. The widget keeps what was asked for (FWanted) apart from whether its timer runs, so
 * hiding pauses the turning and showing resumes it. The controller starts and stops its time-out
 * and the widget together.
 */
#include "app/AniIndicatorUnit.h"

#include <QPainter>

namespace {
constexpr int Spokes = 12;
}

TAniIndicator::TAniIndicator(QWidget* Parent) : QWidget(Parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(50, 50);
  FTimer.setInterval(80);
  connect(&FTimer, &QTimer::timeout, this, [this] {
    FStep = (FStep + 1) % Spokes;
    update();
  });
}

void TAniIndicator::SetAnimating(bool On) {
  FWanted = On;
  if (On && isVisible()) {
    FTimer.start();
  } else {
    FTimer.stop();
  }
  update();
}

void TAniIndicator::showEvent(QShowEvent* Event) {
  if (FWanted) FTimer.start();
  QWidget::showEvent(Event);
}

void TAniIndicator::hideEvent(QHideEvent* Event) {
  FTimer.stop();
  QWidget::hideEvent(Event);
}

void TAniIndicator::paintEvent(QPaintEvent*) {
  QPainter G(this);
  G.setRenderHint(QPainter::Antialiasing);
  G.translate(width() / 2.0, height() / 2.0);
  const double Radius = qMin(width(), height()) / 2.0;
  // With FStep 3, spoke 3 has age 0 and alpha 1.0, spoke 2 has age 1 and alpha 0.92, and spoke 4
  // has age 11 and alpha 0.08. Adding Spokes keeps the remainder from going negative.
  for (int I = 0; I < Spokes; ++I) {
    // The spoke at the current step is the darkest; the ones behind it fade.
    const int Age = (FStep - I + Spokes) % Spokes;
    QColor C(0x40, 0x40, 0x40);
    C.setAlphaF(FWanted ? 1.0 - double(Age) / Spokes : 0.25);
    G.setPen(QPen(C, Radius / 6.0, Qt::SolidLine, Qt::RoundCap));
    G.drawLine(QPointF(0, -Radius * 0.45), QPointF(0, -Radius * 0.9));
    G.rotate(360.0 / Spokes);
  }
}

TAniIndicatorCtrl::TAniIndicatorCtrl(QWidget* Form, TAniIndicator* AniIndicator)
    : FAniIndicator(AniIndicator), Timer(new QTimer(Form)) {
  Timer->setSingleShot(true);
  Timer->setInterval(FInterval * 1000);
  QObject::connect(Timer, &QTimer::timeout, Timer, [this] { TimerOnTimer(); });
}

TAniIndicatorCtrl::~TAniIndicatorCtrl() {
  try {
    // The form may have deleted its timer already; the QPointer is then null and the delete does
    // nothing.
    delete Timer.data();
  } catch (...) {
  }
}

void TAniIndicatorCtrl::ShowIndicator(bool On) {
  if (!FAniIndicator) return;
  // On a hidden widget this only records the wish; the showEvent that setVisible raises then
  // starts the turning.
  FAniIndicator->SetAnimating(On);
  FAniIndicator->setVisible(On);
  if (On) FAniIndicator->raise();
}

void TAniIndicatorCtrl::SetEnabled(bool Value) {
  // Enabling twice does not restart a running time-out.
  if (Value == FEnabled) return;
  FEnabled = Value;
  if (Value) {
    if (Timer) Timer->start(FInterval * 1000);
    ShowIndicator(true);
  } else {
    if (Timer) Timer->stop();
    ShowIndicator(false);
    FInterval = DefaultInterval;
  }
}

void TAniIndicatorCtrl::SetTIndPosition(TIndPosition IndPosition) {
  if (FAniIndicator) FAniIndicator->move(IndPosition == TIndPosition::ipSearch ? 296 : 40, 176);
}

void TAniIndicatorCtrl::TimerOnTimer() {
  if (Timer) Timer->stop();
  // Cleared before the callback, so the callback can enable the controller again.
  FEnabled = false;
  ShowIndicator(false);
  if (FCallback) FCallback(this);
}
