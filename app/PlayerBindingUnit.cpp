/*
 * Connects one player to the widgets of one control panel, in both directions. Clicks and edits go
 * to the player or its direct view control, and the player's change signals come back to the Show
 * methods, which update the widgets. The constructor makes the connections first and then shows
 * the player's present state, since signals sent earlier aren't repeated. Where showing a value
 * would send it back as a user's edit, the widget's signals are blocked.
 */
#include "app/PlayerBindingUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <cmath>

#include "players/DirectViewCtrlUnit.h"
#include "players/PlayerPageUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "resources/ImageListUnit.h"
#include "resources/ResourceUnit.h"
#include "widgets/WidgetLookUnit.h"

// The player is held by reference and must outlive the binding's use of it. The address box, load
// button, state frame, gauge and failure label are used without a null test, so even a compact row
// has to have them.
TPlayerPanelBinding::TPlayerPanelBinding(const TVideoCtrls& Ctrls, const TDirectViewCtrls& DirectCtrls,
                                         TYoutubeCtrl& Player)
    : FCtrls(Ctrls), FDirect(DirectCtrls), FPlayer(Player) {
  const TVideoCtrls& C = FCtrls;
  // A compact row has some of the controls only: what it lacks is skipped.
  const auto Click = [this](QToolButton* Button, void (TYoutubeCtrl::*Command)()) {
    // The player is the receiver, so Qt drops the connection when either it or the button is
    // destroyed.
    if (Button != nullptr) connect(Button, &QToolButton::clicked, &FPlayer, Command);
  };
  const auto Show = [this](auto* Widget, auto Signal, auto Slot) {
    if (Widget != nullptr) connect(&FPlayer, Signal, Widget, Slot);
  };
  // The panel's commands.
  Click(C.BtnPlay, &TYoutubeCtrl::BtnPlayOnClick);
  Click(C.BtnPause, &TYoutubeCtrl::BtnPauseOnClick);
  Click(C.BtnStop, &TYoutubeCtrl::BtnStopOnClick);
  Click(C.BtnVolumeDown, &TYoutubeCtrl::BtnVolumeDownOnClick);
  Click(C.BtnVolumeUp, &TYoutubeCtrl::BtnVolumeUpOnClick);
  Click(C.BtnMute, &TYoutubeCtrl::BtnMuteOnClick);
  if (C.BtnClearID != nullptr) connect(C.BtnClearID, &QAction::triggered, this, [this] { FCtrls.VideoIDBox->clear(); });
  // Loading goes through the binding, not straight to the player, because the text has to be read
  // from the box at the moment of the click.
  connect(C.BtnVideoLoad, &QToolButton::clicked, this, &TPlayerPanelBinding::BtnVideoLoadOnClick);
  // Enter in the box loads, as the load button does (which is off while the box is empty).
  connect(C.VideoIDBox, &QLineEdit::returnPressed, this, [this] {
    if (FCtrls.BtnVideoLoad->isEnabled()) BtnVideoLoadOnClick();
  });
  connect(C.VideoIDBox, &QLineEdit::textChanged, this, &TPlayerPanelBinding::VideoIDBoxOnChangeTracking);
  if (C.InitVolume != nullptr)
    connect(C.InitVolume, qOverload<int>(&QSpinBox::valueChanged), &Player, &TYoutubeCtrl::SetStartVolume);
  C.BtnVideoLoad->setIcon(WindowImage(ImageIndex::LoadEnabled));

  // What the player announces.
  Show(C.VideoIDBox, &TYoutubeCtrl::AddressChanged, &QLineEdit::setText);
  Show(C.VideoTitle, &TYoutubeCtrl::TitleChanged, &QLabel::setText);
  Show(C.VideoLocation, &TYoutubeCtrl::LocationChanged, &QLabel::setText);
  Show(C.LivePanel, &TYoutubeCtrl::LiveChanged, &QWidget::setVisible);
  connect(&Player, &TYoutubeCtrl::ThumbnailChanged, this, &TPlayerPanelBinding::ShowThumbnail);
  connect(&Player, &TYoutubeCtrl::LookChanged, this, &TPlayerPanelBinding::ShowLook);
  connect(&Player, &TYoutubeCtrl::SoundChanged, this, &TPlayerPanelBinding::ShowSound);
  connect(&Player, &TYoutubeCtrl::StateChanged, this, &TPlayerPanelBinding::ShowState);
  if (C.InitVolume != nullptr)
    connect(&Player, &TYoutubeCtrl::StartVolumeChanged, this, [this](int Volume) {
      // Without the blocker, setValue would emit valueChanged and pass the player's own value back
      // through SetStartVolume.
      const QSignalBlocker Quiet(FCtrls.InitVolume);
      FCtrls.InitVolume->setValue(Volume);
    });
  connect(&Player, &TYoutubeCtrl::FailureChanged, this, &TPlayerPanelBinding::ShowFailure);
  connect(&Player, &TYoutubeCtrl::VolumeNoted, this, &TPlayerPanelBinding::ShowVolumeNote);
  // One shot per note: the timeout hides the label, and the timer rests until ShowVolumeNote
  // starts it again.
  FVolumeNoteTimer.setSingleShot(true);
  FVolumeNoteTimer.setInterval(TYoutubeVideoForm::CellNoteMs);
  if (C.VolumeNote != nullptr) connect(&FVolumeNoteTimer, &QTimer::timeout, C.VolumeNote, &QWidget::hide);

  // Direct view's switches, tab and frame counter, where the panel has them.
  TDirectViewCtrl& Direct = Player.DirectControl();
  const TDirectViewCtrls& D = FDirect;
  if (D.TabControl != nullptr) {
    D.TabControl->setCurrentIndex(0);
    connect(&Direct, &TDirectViewCtrl::TabWanted, D.TabControl, &QTabWidget::setCurrentIndex);
  }
  if (D.BrightnessTrackBar != nullptr) {
    // -1..1 in steps of 0.05.
    D.BrightnessTrackBar->setRange(-DirectBrightnessSteps, DirectBrightnessSteps);
    // Set before valueChanged is connected, so preparing the slider sends no brightness to the
    // direct view.
    D.BrightnessTrackBar->setValue(0);
    D.BrightnessTrackBar->setToolTip(QStringLiteral("0"));
    connect(D.BrightnessTrackBar, &QSlider::valueChanged, this, [this, &Direct](int Step) {
      // The slider holds whole steps: at 0.05 a step, position 5 becomes 0.25 and position -20
      // becomes -1. Dividing by a double avoids integer division, which would give 0 for nearly
      // every position.
      const double Value = Step / double(DirectBrightnessSteps);
      FDirect.BrightnessTrackBar->setToolTip(QString::number(Value, 'f', 2));
      Direct.SetBrightness(Value);
    });
  }
  if (D.FrameCounter != nullptr) {
    D.FrameCounter->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so presses on the counter are caught in eventFilter.
    D.FrameCounter->installEventFilter(this);
    connect(&Direct, &TDirectViewCtrl::CounterChanged, D.FrameCounter, &QLabel::setText);
  }
  if (D.ContrastCheckBox != nullptr)
    connect(D.ContrastCheckBox, &QCheckBox::toggled, &Direct, &TDirectViewCtrl::SetContrast);
  if (D.AutoLevelsCheckBox != nullptr)
    connect(D.AutoLevelsCheckBox, &QCheckBox::toggled, &Direct, &TDirectViewCtrl::SetAutoLevels);
  if (D.TransformCheckBox != nullptr)
    connect(D.TransformCheckBox, &QCheckBox::toggled, &Direct, &TDirectViewCtrl::SetTransform);
  // The contrast box stands for the whole group here: ShowSwitches also uses the brightness slider
  // and the other two boxes untested, so a panel with this box must have them all.
  if (D.ContrastCheckBox != nullptr)
    connect(&Direct, &TDirectViewCtrl::SwitchesChanged, this, &TPlayerPanelBinding::ShowSwitches);

  // What the player holds now.
  C.VideoIDBox->setText(Player.Address());
  if (C.VideoTitle != nullptr) C.VideoTitle->setText(Player.Title());
  if (C.VideoLocation != nullptr) C.VideoLocation->setText(Player.Location());
  if (C.LivePanel != nullptr) C.LivePanel->setVisible(Player.Live());
  ShowThumbnail(Player.Thumbnail());
  if (C.InitVolume != nullptr) {
    // Blocked because valueChanged is already connected, and showing the start volume must not
    // count as setting it.
    const QSignalBlocker Quiet(C.InitVolume);
    C.InitVolume->setValue(Player.StartVolume());
  }
  ShowLook(PlayerPageFor(Player.VideoType()).Look());
  ShowState(Player.PlayerState());
  ShowSound(Player.Volume(), Player.Muted());
  ShowFailure(Player.LoadFailure());
  if (D.ContrastCheckBox != nullptr) ShowSwitches(Direct.Switches());
  // Called directly because setText emits no textChanged when the text stays the same; a box that
  // was and remains empty would otherwise leave the load button's state unset.
  VideoIDBoxOnChangeTracking();
}

TPlayerPanelBinding::~TPlayerPanelBinding() {
  if (FDirect.FrameCounter != nullptr) FDirect.FrameCounter->removeEventFilter(this);
}

void TPlayerPanelBinding::BtnVideoLoadOnClick() { FPlayer.Load({FCtrls.VideoIDBox->text(), TLoadOrigin::Typed}); }

// The text isn't trimmed, so a single space counts as text. The enabled state set here also
// decides whether Enter loads.
void TPlayerPanelBinding::VideoIDBoxOnChangeTracking() {
  const bool HasText = !FCtrls.VideoIDBox->text().isEmpty();
  FCtrls.BtnVideoLoad->setEnabled(HasText);
  FCtrls.BtnVideoLoad->setIcon(WindowImage(HasText ? ImageIndex::LoadEnabled : ImageIndex::LoadDisabled));
}

// A null picture falls back to the placeholder, and without that the label is cleared. Proportions
// are kept: 320 by 180 in a label of 100 by 100 becomes 100 by 56. The label's size is read now,
// so a later resize takes effect with the next picture.
void TPlayerPanelBinding::ShowThumbnail(const QImage& Picture) {
  QLabel* Box = FCtrls.Thumbnail;
  if (Box == nullptr) return;
  const QImage& Shown = Picture.isNull() ? NoImageBitmap : Picture;
  if (Shown.isNull()) return Box->clear();
  Box->setPixmap(QPixmap::fromImage(Shown).scaled(Box->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Hint and colour are only reset when the page doesn't use them; otherwise they stay as ShowState
// and ShowSound left them. The two panels follow their flags both ways.
void TPlayerPanelBinding::ShowLook(const TPageLook& Look) {
  if (!Look.StateHint) FCtrls.FrameState->setToolTip(QString());
  if (FCtrls.ButtonPanel != nullptr) FCtrls.ButtonPanel->setEnabled(Look.Commands);
  if (!Look.StateColour) SetFillColor(FCtrls.GaugeState, 0xFFFFFFFF);
  if (FCtrls.EmbedPanel != nullptr) FCtrls.EmbedPanel->setVisible(Look.EmbedPanel);
}

void TPlayerPanelBinding::ShowSound(int Volume, bool Muted) {
  FCtrls.BtnMute->setChecked(Muted);
  QFrame* Frame = FCtrls.FrameState;
  // The gauge fills from the bottom: volume 25 in a frame 40 high gives a height of 10 placed at y
  // 30. It is computed from the frame's height at this moment.
  const int Height = int(std::lround(Volume / 100.0 * Frame->height()));
  FCtrls.GaugeState->setGeometry(0, Frame->height() - Height, Frame->width(), Height);
  ShowStateHint();
}

void TPlayerPanelBinding::ShowState(TPlayerState State) {
  SetFillColor(FCtrls.GaugeState, PlayerStateColor(State));
  ShowStateHint();
}

// Reads both values from the player, so a change of state or of volume alone still gives a
// complete hint.
void TPlayerPanelBinding::ShowStateHint() {
  FCtrls.FrameState->setToolTip(PlayerStateName(FPlayer.PlayerState()) +
                                QStringLiteral(" Volume:%1/100").arg(FPlayer.Volume()));
}

// An empty text means no failure and hides the label, which is how an earlier message is cleared.
void TPlayerPanelBinding::ShowFailure(const QString& Text) {
  QLabel* Label = FCtrls.LoadFailure;
  Label->setText(Text);
  Label->setToolTip(Text);
  Label->setVisible(!Text.isEmpty());
}

void TPlayerPanelBinding::ShowVolumeNote(const QString& Text) {
  if (FCtrls.VolumeNote == nullptr) return;
  FCtrls.VolumeNote->setText(Text);
  FCtrls.VolumeNote->show();
  // Starting a running timer begins its interval again, so a second note stays up for the full
  // time.
  FVolumeNoteTimer.start();
}

void TPlayerPanelBinding::ShowSwitches(const TDirectSwitches& Switches) {
  const TDirectViewCtrls& D = FDirect;
  {
    // The setters would otherwise emit their signals and send each value back to the direct view
    // it came from.
    const QSignalBlocker A(D.ContrastCheckBox), B(D.BrightnessTrackBar), C(D.AutoLevelsCheckBox),
        E(D.TransformCheckBox);
    D.ContrastCheckBox->setChecked(Switches.Contrast);
    D.BrightnessTrackBar->setValue(int(std::lround(Switches.Brightness * DirectBrightnessSteps)));
    D.AutoLevelsCheckBox->setChecked(Switches.AutoLevels);
    D.TransformCheckBox->setChecked(Switches.Transform);
  }
  // The blocked slider didn't update its tooltip, so it is done here, from the rounded position:
  // at 0.05 a step, a brightness of 0.27 lands on position 5 and reads 0.25.
  D.BrightnessTrackBar->setToolTip(
      QString::number(D.BrightnessTrackBar->value() / double(DirectBrightnessSteps), 'f', 2));
}

// Acts on the press of any mouse button, then lets the event go on to the label as usual.
bool TPlayerPanelBinding::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FDirect.FrameCounter && Event->type() == QEvent::MouseButtonPress)
    FPlayer.DirectControl().CaptureOriginalNext();
  return QObject::eventFilter(Watched, Event);
}
