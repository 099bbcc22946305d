#include "app/PlayerPanelUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "resources/ImageListUnit.h"
#include "resources/ResourceUnit.h"

namespace {

// The button panels of players 1..4, as the form names them.
const char* const ButtonPanelNames[4] = {"Layout6", "Layout1", "Layout19", "Layout26"};

// An icon-only button, so the hint is its only text. The 18 pixel icon in a 26 pixel square leaves
// 4 pixels on each side.
QToolButton* CommandButton(QWidget* Parent, const QString& Name, const QString& Hint, int Image) {
  auto* B = new QToolButton(Parent);
  B->setObjectName(Name);
  B->setToolTip(Hint);
  B->setIcon(WindowImage(Image));
  B->setIconSize(QSize(18, 18));
  B->setAutoRaise(true);
  B->setFixedSize(26, 26);
  return B;
}

// The mark is hidden explicitly, so showing the panel does not show it too; it needs its own
// show(). A hidden label takes no room in its layout.
QWidget* Mark(QWidget* Parent, const QString& Name, const QString& Text, const QString& Style) {
  auto* M = new QLabel(Text, Parent);
  M->setObjectName(Name);
  M->setStyleSheet(Style);
  M->hide();
  return M;
}

// A wrapped text that is cut at the bottom of the room it gets instead of
// asking for more, so a long title never makes its panel taller.
class TClippedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // A word-wrapped QLabel reports a height that depends on its width, and layouts pass that up to
  // the panel. With false they go by the size policy and hint alone.
  bool hasHeightForWidth() const override { return false; }
};

// The gauge (GaugeWidth wide) and the six command buttons into
// C.ButtonPanel's row Buttons; Side is a button's side (the gauge is as high).
void AddCommandButtons(TVideoCtrls& C, QHBoxLayout* Buttons, const QString& Sfx, int Side, int GaugeWidth) {
  C.FrameState = new QFrame(C.ButtonPanel);
  C.FrameState->setObjectName(QStringLiteral("FrameState") + Sfx);
  C.FrameState->setFixedSize(GaugeWidth, Side);
  C.FrameState->setFrameShape(QFrame::Box);
  C.GaugeState = new QFrame(C.FrameState);
  C.GaugeState->setObjectName(QStringLiteral("GaugeState") + Sfx);
  C.GaugeState->setAutoFillBackground(true);
  Buttons->addWidget(C.FrameState);
  C.BtnPlay = CommandButton(C.ButtonPanel, QStringLiteral("BtnPlay") + Sfx, QStringLiteral("Play"), ImageIndex::Play);
  C.BtnPause = CommandButton(C.ButtonPanel, QStringLiteral("BtnPause") + Sfx, QStringLiteral("Pause"), ImageIndex::Pause);
  C.BtnStop = CommandButton(C.ButtonPanel, QStringLiteral("BtnStop") + Sfx, QStringLiteral("Reset"), ImageIndex::Reset);
  C.BtnVolumeDown = CommandButton(C.ButtonPanel, QStringLiteral("BtnVolumeDown") + Sfx, QStringLiteral("Volume Down"),
                                  ImageIndex::VolumeDown);
  C.BtnVolumeUp = CommandButton(C.ButtonPanel, QStringLiteral("BtnVolumeUp") + Sfx, QStringLiteral("Volume Up"),
                                ImageIndex::VolumeUp);
  C.BtnMute = CommandButton(C.ButtonPanel, QStringLiteral("BtnMute") + Sfx, QStringLiteral("Mute"), ImageIndex::Mute);
  C.BtnMute->setCheckable(true);
  for (QToolButton* B : {C.BtnPlay, C.BtnPause, C.BtnStop, C.BtnVolumeDown, C.BtnVolumeUp, C.BtnMute}) {
    B->setFixedSize(Side, Side);
    Buttons->addWidget(B);
  }
}

}  // namespace

TPlayerPanel BuildPlayerPanel(QWidget* Parent, int N) {
  const QString Sfx = QStringLiteral("_%1").arg(N);
  TPlayerPanel P;
  TVideoCtrls& C = P.Ctrls;
  TDirectViewCtrls& D = P.DirectCtrls;

  auto* Panel = new QFrame(Parent);
  Panel->setObjectName(QStringLiteral("PlayerPanel") + Sfx);
  Panel->setFrameShape(QFrame::StyledPanel);
  // The panel's width comes from the grid alone, never from the texts it
  // shows, so its controls stay where they are when a title arrives.
  Panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  P.Panel = Panel;
  auto* Column = new QVBoxLayout(Panel);
  Column->setContentsMargins(4, 4, 4, 4);
  Column->setSpacing(3);

  // The ID box row.
  auto* Top = new QHBoxLayout;
  auto* Number = new QLabel(QString::number(N), Panel);
  Number->setStyleSheet(QStringLiteral("font-weight: bold;"));
  Top->addWidget(Number);
  C.VideoIDBox = new QLineEdit(Panel);
  C.VideoIDBox->setObjectName(QStringLiteral("VideoID") + Sfx);
  C.VideoIDBox->setToolTip(QStringLiteral("URL or Youtube Video ID"));
  C.VideoIDBox->setPlaceholderText(QStringLiteral("URL or Youtube Video ID"));
  C.BtnClearID = C.VideoIDBox->addAction(WindowImage(ImageIndex::Close), QLineEdit::TrailingPosition);
  C.BtnClearID->setObjectName(QStringLiteral("BtnClearID") + Sfx);
  C.BtnClearID->setIcon(BlackImage(BlackIndex::CancelClean));
  Top->addWidget(C.VideoIDBox, 1);
  C.BtnVideoLoad = CommandButton(Panel, QStringLiteral("BtnVideoLoad") + Sfx, QStringLiteral("Load Video"),
                                 ImageIndex::LoadDisabled);
  C.BtnVideoLoad->setEnabled(false);
  Top->addWidget(C.BtnVideoLoad);
  C.InitVolume = new QSpinBox(Panel);
  C.InitVolume->setObjectName(QStringLiteral("InitVolume") + Sfx);
  C.InitVolume->setRange(0, 100);
  C.InitVolume->setValue(50);
  C.InitVolume->setToolTip(QStringLiteral("Initial volume"));
  Top->addWidget(C.InitVolume);
  P.MenuButton = CommandButton(Panel, QStringLiteral("MenuButton") + Sfx, QStringLiteral("Video Menu"),
                               ImageIndex::VideoMenu);
  P.MenuButton->setProperty("Tag", N);
  Top->addWidget(P.MenuButton);
  P.CaptureButton = CommandButton(Panel, QStringLiteral("CaptureButton") + Sfx, QStringLiteral("Capture"),
                                  ImageIndex::Capture);
  P.CaptureButton->setProperty("Tag", N);
  Top->addWidget(P.CaptureButton);
  Column->addLayout(Top);

  // Thumbnail, title / direct-view tabs, marks.
  auto* Middle = new QHBoxLayout;
  C.Thumbnail = new QLabel(Panel);
  C.Thumbnail->setObjectName(QStringLiteral("Thumbnail") + Sfx);
  C.Thumbnail->setFixedSize(80, 45);
  // The placeholder comes once the controller starts; the panel is built first.
  if (!NoImageBitmap.isNull())
    C.Thumbnail->setPixmap(QPixmap::fromImage(NoImageBitmap).scaled(80, 45, Qt::KeepAspectRatio));
  Middle->addWidget(C.Thumbnail, 0, Qt::AlignTop);
  D.TabControl = new QTabWidget(Panel);
  D.TabControl->setObjectName(QStringLiteral("TabControl") + Sfx);
  D.TabControl->tabBar()->hide();
  D.TabControl->setDocumentMode(true);
  auto* TitleTab = new QWidget;
  auto* TitleColumn = new QVBoxLayout(TitleTab);
  TitleColumn->setContentsMargins(0, 0, 0, 0);
  C.VideoTitle = new TClippedLabel(TitleTab);
  C.VideoTitle->setObjectName(QStringLiteral("VideoTitle") + Sfx);
  C.VideoTitle->setWordWrap(true);
  C.VideoTitle->setTextFormat(Qt::PlainText);
  C.VideoTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  C.VideoTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  C.VideoLocation = new QLabel(TitleTab);
  C.VideoLocation->setObjectName(QStringLiteral("VideoLocation") + Sfx);
  C.VideoLocation->setTextFormat(Qt::PlainText);
  C.VideoLocation->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  TitleColumn->addWidget(C.VideoTitle, 1);
  TitleColumn->addWidget(C.VideoLocation);
  D.TabControl->addTab(TitleTab, QStringLiteral("Title"));
  auto* DirectTab = new QWidget;
  auto* DirectGrid = new QGridLayout(DirectTab);
  DirectGrid->setContentsMargins(0, 0, 0, 0);
  D.ContrastCheckBox = new QCheckBox(QStringLiteral("Brightness"), DirectTab);
  D.ContrastCheckBox->setObjectName(QStringLiteral("BlurCheckBox") + Sfx);
  D.BrightnessTrackBar = new QSlider(Qt::Horizontal, DirectTab);
  D.BrightnessTrackBar->setObjectName(QStringLiteral("BlurTrackBar") + Sfx);
  D.BrightnessTrackBar->setRange(-20, 20);
  D.BrightnessTrackBar->setToolTip(QStringLiteral("0"));
  D.AutoLevelsCheckBox = new QCheckBox(QStringLiteral("Auto Levels"), DirectTab);
  D.AutoLevelsCheckBox->setObjectName(QStringLiteral("AutoLevelsCheckBox") + Sfx);
  D.TransformCheckBox = new QCheckBox(QStringLiteral("Transform"), DirectTab);
  D.TransformCheckBox->setObjectName(QStringLiteral("TransFormCheckBox") + Sfx);
  DirectGrid->addWidget(D.ContrastCheckBox, 0, 0);
  DirectGrid->addWidget(D.BrightnessTrackBar, 0, 1);
  DirectGrid->addWidget(D.AutoLevelsCheckBox, 1, 0);
  DirectGrid->addWidget(D.TransformCheckBox, 1, 1);
  D.TabControl->addTab(DirectTab, QStringLiteral("Direct view"));
  Middle->addWidget(D.TabControl, 1);
  auto* Marks = new QVBoxLayout;
  C.LivePanel = Mark(Panel, QStringLiteral("LivePanel") + Sfx, QStringLiteral("● Live"),
                     QStringLiteral("color: #E53935; font-weight: bold;"));
  C.EmbedPanel = Mark(Panel, QStringLiteral("EmbedPanel") + Sfx, QStringLiteral("iFrame"),
                      QStringLiteral("color: #1E88E5; font-weight: bold;"));
  Marks->addWidget(C.LivePanel);
  Marks->addWidget(C.EmbedPanel);
  Marks->addStretch(1);
  Middle->addLayout(Marks);
  Column->addLayout(Middle, 1);

  // The gauge and the six command buttons.
  C.ButtonPanel = new QWidget(Panel);
  C.ButtonPanel->setObjectName(QString::fromLatin1(ButtonPanelNames[N - 1]));
  auto* Buttons = new QHBoxLayout(C.ButtonPanel);
  Buttons->setContentsMargins(0, 0, 0, 0);
  Buttons->setSpacing(2);
  AddCommandButtons(C, Buttons, Sfx, 26, 12);
  C.VolumeNote = new QLabel(C.ButtonPanel);
  C.VolumeNote->setObjectName(QStringLiteral("VolumeNote") + Sfx);
  C.VolumeNote->setTextFormat(Qt::PlainText);
  C.VolumeNote->hide();
  Buttons->addWidget(C.VolumeNote);
  Buttons->addStretch(1);
  D.FrameCounter = new QLabel(C.ButtonPanel);
  D.FrameCounter->setObjectName(QStringLiteral("FrameCounter") + Sfx);
  Buttons->addWidget(D.FrameCounter);
  // Why the last load failed, the whole text on a line of its own above the
  // buttons, wrapped when the panel is narrow (and as the hint too).
  C.LoadFailure = new QLabel(Panel);
  C.LoadFailure->setObjectName(QStringLiteral("LoadFailure") + Sfx);
  C.LoadFailure->setTextFormat(Qt::PlainText);
  C.LoadFailure->setStyleSheet(QStringLiteral("color: #C62828;"));
  C.LoadFailure->setWordWrap(true);
  C.LoadFailure->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  C.LoadFailure->hide();
  Column->addWidget(C.LoadFailure);
  Column->addWidget(C.ButtonPanel);
  return P;
}

TPlayerPanel BuildPlayerRow(QWidget* Parent, int N) {
  const QString Sfx = QStringLiteral("_row%1").arg(N);
  TPlayerPanel P;
  TVideoCtrls& C = P.Ctrls;

  auto* Row = new QFrame(Parent);
  Row->setObjectName(QStringLiteral("PlayerRow") + Sfx);
  Row->setFrameShape(QFrame::StyledPanel);
  Row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  P.Panel = Row;
  auto* Line = new QHBoxLayout(Row);
  Line->setContentsMargins(4, 1, 4, 1);
  Line->setSpacing(2);

  auto* Number = new QLabel(QString::number(N), Row);
  Number->setStyleSheet(QStringLiteral("font-weight: bold;"));
  Number->setFixedWidth(18);
  Line->addWidget(Number);
  C.VideoIDBox = new QLineEdit(Row);
  C.VideoIDBox->setObjectName(QStringLiteral("VideoID") + Sfx);
  C.VideoIDBox->setToolTip(QStringLiteral("URL or Youtube Video ID"));
  C.VideoIDBox->setPlaceholderText(QStringLiteral("URL or Youtube Video ID"));
  C.BtnClearID = C.VideoIDBox->addAction(WindowImage(ImageIndex::Close), QLineEdit::TrailingPosition);
  C.BtnClearID->setIcon(BlackImage(BlackIndex::CancelClean));
  Line->addWidget(C.VideoIDBox, 3);
  C.BtnVideoLoad = CommandButton(Row, QStringLiteral("BtnVideoLoad") + Sfx, QStringLiteral("Load Video"),
                                 ImageIndex::LoadDisabled);
  C.BtnVideoLoad->setEnabled(false);
  Line->addWidget(C.BtnVideoLoad);

  C.ButtonPanel = new QWidget(Row);
  C.ButtonPanel->setObjectName(QStringLiteral("Buttons") + Sfx);
  auto* Buttons = new QHBoxLayout(C.ButtonPanel);
  Buttons->setContentsMargins(0, 0, 0, 0);
  Buttons->setSpacing(1);
  AddCommandButtons(C, Buttons, Sfx, 22, 10);
  Line->addWidget(C.ButtonPanel);
  P.MenuButton = CommandButton(Row, QStringLiteral("MenuButton") + Sfx, QStringLiteral("Video Menu"),
                               ImageIndex::VideoMenu);
  P.MenuButton->setFixedSize(22, 22);
  P.MenuButton->setProperty("Tag", N);
  Line->addWidget(P.MenuButton);
  // The volume note and the failure share the rest of the line.
  C.VolumeNote = new QLabel(Row);
  C.VolumeNote->setObjectName(QStringLiteral("VolumeNote") + Sfx);
  C.VolumeNote->setTextFormat(Qt::PlainText);
  C.VolumeNote->hide();
  Line->addWidget(C.VolumeNote);
  C.LoadFailure = new QLabel(Row);
  C.LoadFailure->setObjectName(QStringLiteral("LoadFailure") + Sfx);
  C.LoadFailure->setTextFormat(Qt::PlainText);
  C.LoadFailure->setStyleSheet(QStringLiteral("color: #C62828;"));
  C.LoadFailure->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  C.LoadFailure->hide();
  Line->addWidget(C.LoadFailure, 2);
  return P;
}
