#pragma once
// The controls of one player on the control window, handed to its panel
// binding (PlayerBindingUnit): the command buttons, the state gauge, the ID
// box and the labels (TVideoCtrls), and the direct-view controls
// (TDirectViewCtrls). The control window owns the controls; the bundles only
// point at them.

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;

struct TVideoCtrls {
  QToolButton* BtnPlay = nullptr;
  QToolButton* BtnPause = nullptr;
  QToolButton* BtnStop = nullptr;
  QToolButton* BtnVolumeDown = nullptr;
  QToolButton* BtnVolumeUp = nullptr;
  QToolButton* BtnMute = nullptr;  // stays pressed: mirrors the mute state
  QFrame* FrameState = nullptr;    // the gauge's frame; its hint shows state and volume
  QFrame* GaugeState = nullptr;    // inside FrameState, at its bottom
  QLabel* Thumbnail = nullptr;
  QLineEdit* VideoIDBox = nullptr;
  QAction* BtnClearID = nullptr;  // inside VideoIDBox
  QToolButton* BtnVideoLoad = nullptr;
  QSpinBox* InitVolume = nullptr;
  QLabel* VideoLocation = nullptr;
  QLabel* VideoTitle = nullptr;
  QLabel* LoadFailure = nullptr;  // why the last load failed; hidden when empty
  QLabel* VolumeNote = nullptr;   // "Volume N" for a moment after the volume was stepped
  QWidget* LivePanel = nullptr;
  QWidget* EmbedPanel = nullptr;
  QWidget* ButtonPanel = nullptr;
};
using PVideoCtrls = TVideoCtrls*;

struct TDirectViewCtrls {
  QTabWidget* TabControl = nullptr;
  QCheckBox* ContrastCheckBox = nullptr;
  QSlider* BrightnessTrackBar = nullptr;  // -1..1 in steps of 0.05 (as -20..20)
  QCheckBox* AutoLevelsCheckBox = nullptr;
  QCheckBox* TransformCheckBox = nullptr;
  QLabel* FrameCounter = nullptr;
};
using PDirectViewCtrls = TDirectViewCtrls*;
