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

TPlayerPanelBinding::TPlayerPanelBinding(const TVideoCtrls& Ctrls, const TDirectViewCtrls& DirectCtrls,
                                         TYoutubeCtrl& Player)
    : FCtrls(Ctrls), FDirect(DirectCtrls), FPlayer(Player) {
  const TVideoCtrls& C = FCtrls;
  // The panel's commands.
  connect(C.BtnPlay, &QToolButton::clicked, &Player, &TYoutubeCtrl::BtnPlayOnClick);
  connect(C.BtnPause, &QToolButton::clicked, &Player, &TYoutubeCtrl::BtnPauseOnClick);
  connect(C.BtnStop, &QToolButton::clicked, &Player, &TYoutubeCtrl::BtnStopOnClick);
  connect(C.BtnVolumeDown, &QToolButton::clicked, &Player, &TYoutubeCtrl::BtnVolumeDownOnClick);
  connect(C.BtnVolumeUp, &QToolButton::clicked, &Player, &TYoutubeCtrl::BtnVolumeUpOnClick);
  connect(C.BtnMute, &QToolButton::clicked, &Player, &TYoutubeCtrl::BtnMuteOnClick);
  connect(C.BtnClearID, &QAction::triggered, this, [this] { FCtrls.VideoIDBox->clear(); });
  connect(C.BtnVideoLoad, &QToolButton::clicked, this, &TPlayerPanelBinding::BtnVideoLoadOnClick);
  // Enter in the box loads, as the load button does (which is off while the box is empty).
  connect(C.VideoIDBox, &QLineEdit::returnPressed, this, [this] {
    if (FCtrls.BtnVideoLoad->isEnabled()) BtnVideoLoadOnClick();
  });
  connect(C.VideoIDBox, &QLineEdit::textChanged, this, &TPlayerPanelBinding::VideoIDBoxOnChangeTracking);
  connect(C.InitVolume, qOverload<int>(&QSpinBox::valueChanged), &Player, &TYoutubeCtrl::SetStartVolume);
  C.BtnVideoLoad->setIcon(WindowImage(ImageIndex::LoadEnabled));

  // What the player announces.
  connect(&Player, &TYoutubeCtrl::AddressChanged, C.VideoIDBox, &QLineEdit::setText);
  connect(&Player, &TYoutubeCtrl::TitleChanged, C.VideoTitle, &QLabel::setText);
  connect(&Player, &TYoutubeCtrl::LocationChanged, C.VideoLocation, &QLabel::setText);
  connect(&Player, &TYoutubeCtrl::ThumbnailChanged, this, &TPlayerPanelBinding::ShowThumbnail);
  connect(&Player, &TYoutubeCtrl::LiveChanged, C.LivePanel, &QWidget::setVisible);
  connect(&Player, &TYoutubeCtrl::LookChanged, this, &TPlayerPanelBinding::ShowLook);
  connect(&Player, &TYoutubeCtrl::SoundChanged, this, &TPlayerPanelBinding::ShowSound);
  connect(&Player, &TYoutubeCtrl::StateChanged, this, &TPlayerPanelBinding::ShowState);
  connect(&Player, &TYoutubeCtrl::StartVolumeChanged, this, [this](int Volume) {
    const QSignalBlocker Quiet(FCtrls.InitVolume);
    FCtrls.InitVolume->setValue(Volume);
  });
  connect(&Player, &TYoutubeCtrl::FailureChanged, this, &TPlayerPanelBinding::ShowFailure);
  connect(&Player, &TYoutubeCtrl::VolumeNoted, this, &TPlayerPanelBinding::ShowVolumeNote);
  FVolumeNoteTimer.setSingleShot(true);
  FVolumeNoteTimer.setInterval(TYoutubeVideoForm::CellNoteMs);
  connect(&FVolumeNoteTimer, &QTimer::timeout, C.VolumeNote, &QWidget::hide);

  // Direct view's switches, tab and frame counter.
  TDirectViewCtrl& Direct = Player.DirectControl();
  const TDirectViewCtrls& D = FDirect;
  D.TabControl->setCurrentIndex(0);
  // -1..1 in steps of 0.05.
  D.BrightnessTrackBar->setRange(-DirectBrightnessSteps, DirectBrightnessSteps);
  D.BrightnessTrackBar->setValue(0);
  D.BrightnessTrackBar->setToolTip(QStringLiteral("0"));
  D.FrameCounter->setCursor(Qt::PointingHandCursor);
  D.FrameCounter->installEventFilter(this);
  connect(D.ContrastCheckBox, &QCheckBox::toggled, &Direct, &TDirectViewCtrl::SetContrast);
  connect(D.AutoLevelsCheckBox, &QCheckBox::toggled, &Direct, &TDirectViewCtrl::SetAutoLevels);
  connect(D.TransformCheckBox, &QCheckBox::toggled, &Direct, &TDirectViewCtrl::SetTransform);
  connect(D.BrightnessTrackBar, &QSlider::valueChanged, this, [this, &Direct](int Step) {
    const double Value = Step / double(DirectBrightnessSteps);
    FDirect.BrightnessTrackBar->setToolTip(QString::number(Value, 'f', 2));
    Direct.SetBrightness(Value);
  });
  connect(&Direct, &TDirectViewCtrl::SwitchesChanged, this, &TPlayerPanelBinding::ShowSwitches);
  connect(&Direct, &TDirectViewCtrl::TabWanted, D.TabControl, &QTabWidget::setCurrentIndex);
  connect(&Direct, &TDirectViewCtrl::CounterChanged, D.FrameCounter, &QLabel::setText);

  // What the player holds now.
  C.VideoIDBox->setText(Player.Address());
  C.VideoTitle->setText(Player.Title());
  {
    const QSignalBlocker Quiet(C.InitVolume);
    C.InitVolume->setValue(Player.StartVolume());
  }
  ShowLook(PlayerPageFor(Player.VideoType()).Look());
  ShowState(Player.PlayerState());
  ShowSound(Player.Volume(), Player.Muted());
  ShowFailure(Player.LoadFailure());
  VideoIDBoxOnChangeTracking();
}

TPlayerPanelBinding::~TPlayerPanelBinding() {
  if (FDirect.FrameCounter != nullptr) FDirect.FrameCounter->removeEventFilter(this);
}

void TPlayerPanelBinding::BtnVideoLoadOnClick() { FPlayer.Load({FCtrls.VideoIDBox->text(), TLoadOrigin::Typed}); }

void TPlayerPanelBinding::VideoIDBoxOnChangeTracking() {
  const bool HasText = !FCtrls.VideoIDBox->text().isEmpty();
  FCtrls.BtnVideoLoad->setEnabled(HasText);
  FCtrls.BtnVideoLoad->setIcon(WindowImage(HasText ? ImageIndex::LoadEnabled : ImageIndex::LoadDisabled));
}

void TPlayerPanelBinding::ShowThumbnail(const QImage& Picture) {
  QLabel* Box = FCtrls.Thumbnail;
  const QImage& Shown = Picture.isNull() ? NoImageBitmap : Picture;
  if (Shown.isNull()) return Box->clear();
  Box->setPixmap(QPixmap::fromImage(Shown).scaled(Box->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TPlayerPanelBinding::ShowLook(const TPageLook& Look) {
  if (!Look.StateHint) FCtrls.FrameState->setToolTip(QString());
  FCtrls.ButtonPanel->setEnabled(Look.Commands);
  if (!Look.StateColour) SetFillColor(FCtrls.GaugeState, 0xFFFFFFFF);
  FCtrls.EmbedPanel->setVisible(Look.EmbedPanel);
}

void TPlayerPanelBinding::ShowSound(int Volume, bool Muted) {
  FCtrls.BtnMute->setChecked(Muted);
  QFrame* Frame = FCtrls.FrameState;
  const int Height = int(std::lround(Volume / 100.0 * Frame->height()));
  FCtrls.GaugeState->setGeometry(0, Frame->height() - Height, Frame->width(), Height);
  ShowStateHint();
}

void TPlayerPanelBinding::ShowState(TPlayerState State) {
  SetFillColor(FCtrls.GaugeState, PlayerStateColor(State));
  ShowStateHint();
}

void TPlayerPanelBinding::ShowStateHint() {
  FCtrls.FrameState->setToolTip(PlayerStateName(FPlayer.PlayerState()) +
                                QStringLiteral(" Volume:%1/100").arg(FPlayer.Volume()));
}

void TPlayerPanelBinding::ShowFailure(const QString& Text) {
  QLabel* Label = FCtrls.LoadFailure;
  Label->setText(Text);
  Label->setToolTip(Text);
  Label->setVisible(!Text.isEmpty());
}

void TPlayerPanelBinding::ShowVolumeNote(const QString& Text) {
  FCtrls.VolumeNote->setText(Text);
  FCtrls.VolumeNote->show();
  FVolumeNoteTimer.start();
}

void TPlayerPanelBinding::ShowSwitches(const TDirectSwitches& Switches) {
  const TDirectViewCtrls& D = FDirect;
  {
    const QSignalBlocker A(D.ContrastCheckBox), B(D.BrightnessTrackBar), C(D.AutoLevelsCheckBox),
        E(D.TransformCheckBox);
    D.ContrastCheckBox->setChecked(Switches.Contrast);
    D.BrightnessTrackBar->setValue(int(std::lround(Switches.Brightness * DirectBrightnessSteps)));
    D.AutoLevelsCheckBox->setChecked(Switches.AutoLevels);
    D.TransformCheckBox->setChecked(Switches.Transform);
  }
  D.BrightnessTrackBar->setToolTip(
      QString::number(D.BrightnessTrackBar->value() / double(DirectBrightnessSteps), 'f', 2));
}

bool TPlayerPanelBinding::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FDirect.FrameCounter && Event->type() == QEvent::MouseButtonPress)
    FPlayer.DirectControl().CaptureOriginalNext();
  return QObject::eventFilter(Watched, Event);
}
