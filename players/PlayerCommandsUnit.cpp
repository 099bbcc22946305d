/*
 * Passes play, pause, mute and volume commands to the page object that PlayerPageFor gives for the
 * player's current video type. The page receives this object with each command, and the script,
 * state and mute methods here forward to the player. Play, Pause and SendMute log whatever the
 * page throws and still clear the busy flag; SendVolume does neither, so an exception there
 * reaches the caller.
 */
#include "players/PlayerCommandsUnit.h"

#include <QString>

#include "bridge/EdgeGateUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "stores/LogUnit.h"

TPlayerCommands::TPlayerCommands(TYoutubeCtrl& Player) : FPlayer(Player) {}

TPlayerCommands::~TPlayerCommands() = default;

const TPlayerPage& TPlayerCommands::Page() const { return PlayerPageFor(FPlayer.FVideoType); }

void TPlayerCommands::CreateGate() {
  // A gate still held is destroyed only after the new one is built.
  FGate = std::make_unique<TEdgeGate>(&FPlayer, FPlayer.FWebBrowser.data(), QStringLiteral("delphi"),
                                      FPlayer.PlayerNo(), FPlayer.FIn.Post);
}

void TPlayerCommands::FreeGate() { FGate.reset(); }

void TPlayerCommands::Clear() {
  FBusy = false;
  FVideoLoaded = false;
  FreeGate();
}

void TPlayerCommands::RunPageScript(const QString& Script) {
  // Without a web view the script is dropped silently.
  if (FPlayer.FWebBrowser) FPlayer.FWebBrowser->ExecuteScript(Script);
}

TPlayerState TPlayerCommands::PageState() const { return FPlayer.FPlayerState; }

void TPlayerCommands::PageStateChanged(TPlayerState State) { FPlayer.PlayerStateChangedNow(State); }

// The current volume is passed along, so only the mute state changes.
void TPlayerCommands::SetMutedByPage(bool Muted) { FPlayer.SetSound(FPlayer.FVolume, Muted); }

void TPlayerCommands::Play() {
  try {
    // A command the page declines leaves the busy guard as it was.
    if (!Page().Play(*this)) return;
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.BtnPlayOnClick"));
  }
  FBusy = false;
}

void TPlayerCommands::Pause() {
  // Looked up outside the try, because the handler needs the page for its log context.
  const TPlayerPage& Shown = Page();
  try {
    if (!Shown.Pause(*this)) return;
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.BtnPauseOnClick") + QLatin1String(Shown.ContextSuffix()));
  }
  FBusy = false;
}

void TPlayerCommands::SendMute(bool Muted) {
  const TPlayerPage& Shown = Page();
  try {
    Shown.Mute(*this, Muted);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.BtnMuteOnClick") + QLatin1String(Shown.ContextSuffix()));
  }
  FBusy = false;
}

bool TPlayerCommands::SendVolume(int Volume) { return Page().SetVolume(*this, Volume); }
