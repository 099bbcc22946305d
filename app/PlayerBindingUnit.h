#pragma once
// The control window's side of one player: its panel shows what the player
// announces (the address in the box, the title, location, thumbnail, the
// live and embedded marks, the gauge with its hint, the mute button, the
// start volume, a failure, the volume note, direct view's switches, tab and
// frame counter) and turns the panel's boxes and buttons into the player's
// commands. A compact row of the panel (more cells than four) has only some
// of the controls: the address box, the load button, the gauge, the command
// buttons and the failure text are always there; what a row lacks is left
// out. The program makes one per player and frees it before the player and
// the control window go. Main thread only.

#include <QObject>
#include <QTimer>

#include "app/VideoCtrlsUnit.h"
#include "core/VideoTypesUnit.h"

class QImage;
class TYoutubeCtrl;
struct TDirectSwitches;
struct TPageLook;

class TPlayerPanelBinding : public QObject {
  Q_OBJECT
 public:
  // Ctrls and DirectCtrls are the control window's (they outlive the
  // binding), Player the player they steer; the panel shows the player's
  // state at once.
  TPlayerPanelBinding(const TVideoCtrls& Ctrls, const TDirectViewCtrls& DirectCtrls, TYoutubeCtrl& Player);
  ~TPlayerPanelBinding() override;

  // The load button: loads the box's text.
  void BtnVideoLoadOnClick();

 private:
  void VideoIDBoxOnChangeTracking();
  void ShowThumbnail(const QImage& Picture);
  void ShowLook(const TPageLook& Look);
  void ShowSound(int Volume, bool Muted);
  void ShowState(TPlayerState State);
  // The gauge's hint: the state name and the volume.
  void ShowStateHint();
  void ShowFailure(const QString& Text);
  void ShowVolumeNote(const QString& Text);
  void ShowSwitches(const TDirectSwitches& Switches);
  bool eventFilter(QObject* Watched, QEvent* Event) override;

  TVideoCtrls FCtrls;
  TDirectViewCtrls FDirect;
  TYoutubeCtrl& FPlayer;
  QTimer FVolumeNoteTimer;  // hides the volume note
};
