#pragma once
// A player's page commands (TYoutubeCtrl owns one): the bridge to the page
// (the gate), the busy guard, and play, pause, mute and volume sent the way
// the page of the player's video type takes them (PlayerPageUnit). What the
// page answers goes back into the player's state.
//
// Every command catches and logs its own failure with its
// "TYoutubeCtrl.<Button>" context; one that the page declines leaves the busy
// guard as it was. Main thread only.

#include <memory>

#include "players/PlayerPageUnit.h"

class QString;
class TEdgeGate;
class TYoutubeCtrl;

class TPlayerCommands : private TPlayerPageHost {
 public:
  explicit TPlayerCommands(TYoutubeCtrl& Player);
  ~TPlayerCommands();
  TPlayerCommands(const TPlayerCommands&) = delete;
  TPlayerCommands& operator=(const TPlayerCommands&) = delete;

  // The bridge to the page in the player's web view, made anew / dropped.
  void CreateGate();
  void FreeGate();
  TEdgeGate* Gate() const { return FGate.get(); }
  bool Busy() const { return FBusy; }
  void SetBusy(bool Busy) { FBusy = Busy; }
  // An embedded video was loaded into the player page.
  void SetVideoLoaded(bool Loaded) { FVideoLoaded = Loaded; }
  // The page is gone: no bridge, no guard, nothing loaded.
  void Clear();

  void Play();
  void Pause();
  // Sends the player's (already toggled) mute state.
  void SendMute(bool Muted);
  // Sends Volume; true when the gauge is to show it.
  bool SendVolume(int Volume);

 private:
  // What the page commands reach (TPlayerPageHost).
  TEdgeGate* PageGate() const override { return FGate.get(); }
  void RunPageScript(const QString& Script) override;
  bool GateBusy() const override { return FBusy; }
  void SetGateBusy(bool Busy) override { FBusy = Busy; }
  bool VideoLoaded() const override { return FVideoLoaded; }
  TPlayerState PageState() const override;
  void PageStateChanged(TPlayerState State) override;
  void SetMutedByPage(bool Muted) override;
  const TPlayerPage& Page() const;

  TYoutubeCtrl& FPlayer;
  std::unique_ptr<TEdgeGate> FGate;
  bool FBusy = false;
  bool FVideoLoaded = false;
};
