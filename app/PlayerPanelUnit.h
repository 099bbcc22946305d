#pragma once
// One player's panel on the "Video Control" tab: its ID box and load button,
// start volume, thumbnail, title and location, live and iFrame marks, the
// gauge with the six command buttons, the direct-view controls, and the
// capture and video-menu buttons. Object names carry the player number
// ("BtnPlay_2", "VideoID_2", ...); and its compact row (BuildPlayerRow).

#include <QWidget>

#include "app/VideoCtrlsUnit.h"

class QToolButton;

struct TPlayerPanel {
  QWidget* Panel = nullptr;
  TVideoCtrls Ctrls;
  TDirectViewCtrls DirectCtrls;
  QToolButton* MenuButton = nullptr;     // hint "Video Menu", tag n
  QToolButton* CaptureButton = nullptr;  // hint "Capture", tag n
};

TPlayerPanel BuildPlayerPanel(QWidget* Parent, int PlayerNo);

// One player's compact row, for walls of more than four cells: its number,
// ID box and load button, the gauge with the six command buttons, the video
// menu button, the volume note and the failure text (one line, the whole
// text as the hint). Object names end in "_rowN"; it has no start volume,
// thumbnail, title, location, marks, direct-view switches or capture button
// (those controls are nullptr).
TPlayerPanel BuildPlayerRow(QWidget* Parent, int PlayerNo);
