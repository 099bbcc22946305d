/*
 * Turns a play, pause, mute or volume request into a script for the kind of page a player shows.
 * The page objects hold no data, so PlayerPageFor hands out one shared const object per kind, and
 * whatever varies comes from the host passed in. Two kinds send calls over the host's bridge, one
 * scripts the video element in the page itself, and the others keep the base class's commands. A
 * command that takes the busy guard sets it just before sending and does not release it, so the
 * guard must be cleared elsewhere before the next guarded command gets through.
 */
#include "players/PlayerPageUnit.h"

#include "bridge/EdgeGateUnit.h"
#include "stores/LogUnit.h"

namespace {

// Index 0 takes the first match; if the page has no such element, the statement joined to it fails
// in the page.
const char VideoElement[] = "document.getElementsByClassName(\"video-stream html5-main-video\")[0]";

// 50 gives "0.50" and 7 gives "0.07"; QString::number ignores the user's locale, so the script
// gets a point and not a comma.
QString Fraction(int Volume) { return QString::number(Volume / 100.0, 'f', 2); }

// Statement has to start with its dot, as in ".play();", because it is joined straight onto the
// element.
QString OnVideoElement(const QString& Statement) { return QString::fromLatin1(VideoElement) + Statement; }

// The blank page: nothing to command.
class TBlankPage : public TPlayerPage {
 public:
  TPageLook Look() const override {
    TPageLook L;
    L.ClearThumbnail = true;
    L.HideLive = true;
    L.SiteVideo = true;
    return L;
  }
};

// The user's own page, opened as typed: nothing to command.
class TOwnPage : public TPlayerPage {
 public:
  TPageLook Look() const override {
    TPageLook L;
    L.Commands = false;
    L.ClearThumbnail = true;
    L.ClearText = true;
    L.HideLive = true;
    return L;
  }
};

// The video site's player page, commanded through the bridge.
class TEmbeddedPage : public TPlayerPage {
 public:
  TPageLook Look() const override {
    TPageLook L;
    L.StateHint = true;
    L.StateColour = true;
    L.EmbedPanel = true;
    L.SiteVideo = true;
    return L;
  }
  const char* ContextSuffix() const override { return "_1"; }
  bool Play(TPlayerPageHost& Host) const override {
    // Every reason to decline is checked before the guard is taken, so a false return leaves
    // nothing to undo.
    if (Host.GateBusy() || !Host.VideoLoaded() || Host.PageState() == TPlayerState::psPlaying || !Host.PageGate())
      return false;
    Host.SetGateBusy(true);
    Host.PageGate()->CallScript(QStringLiteral("playVideo()"));
    return true;
  }
  bool Pause(TPlayerPageHost& Host) const override {
    if (Host.GateBusy() || !Host.VideoLoaded() || Host.PageState() != TPlayerState::psPlaying || !Host.PageGate())
      return false;
    Host.SetGateBusy(true);
    Host.PageGate()->CallScript(QStringLiteral("pauseVideo()"));
    return true;
  }
  // The wanted state is ignored because the page's script toggles; the page's answer then tells
  // the host which state it ended in.
  void Mute(TPlayerPageHost& Host, bool) const override {
    if (Host.GateBusy() || !Host.PageGate() ||
        (Host.PageState() != TPlayerState::psPlaying && Host.PageState() != TPlayerState::psPaused))
      return;
    Host.SetGateBusy(true);
    TPlayerPageHost* Player = &Host;
    Host.PageGate()->CallScript(QStringLiteral("Do_toggleMute_Player()"), [Player](const QString& Answer) {
      // An empty answer leaves the host's mute state as it was; any text other than "True" counts
      // as unmuted.
      if (Answer.isEmpty()) return;
      LogDebug(QStringLiteral("Mute: ") + Answer);
      Player->SetMutedByPage(Answer == QLatin1String("True"));
    });
  }
};

// The video site's own page: its video element, scripted directly.
class TSitePage : public TPlayerPage {
 public:
  TPageLook Look() const override {
    TPageLook L;
    L.SiteVideo = true;
    return L;
  }
  const char* ContextSuffix() const override { return "_0"; }
  bool Play(TPlayerPageHost& Host) const override {
    Host.RunPageScript(OnVideoElement(QStringLiteral(".play();")));
    // No answer is read from the script, so the new state is reported at once, without waiting for
    // the page.
    Host.PageStateChanged(TPlayerState::psPlaying);
    return true;
  }
  bool Pause(TPlayerPageHost& Host) const override {
    Host.RunPageScript(OnVideoElement(QStringLiteral(".pause();")));
    Host.PageStateChanged(TPlayerState::psPaused);
    return true;
  }
  void Mute(TPlayerPageHost& Host, bool Muted) const override {
    if (Host.GateBusy()) return;
    Host.SetGateBusy(true);
    Host.RunPageScript(OnVideoElement(Muted ? QStringLiteral(".muted = true;") : QStringLiteral(".muted = false;")));
  }
  bool SetVolume(TPlayerPageHost& Host, int Volume) const override {
    Host.RunPageScript(OnVideoElement(QStringLiteral(".volume = ") + Fraction(Volume) + QLatin1Char(';')));
    // False keeps the gauge from showing this volume, although the script was sent.
    return false;
  }
};

// The camera page, commanded through the bridge.
class TCameraPage : public TPlayerPage {
 public:
  TPageLook Look() const override {
    TPageLook L;
    L.StateHint = true;
    L.ClearThumbnail = true;
    L.ClearText = true;
    L.HideLive = true;
    return L;
  }
  const char* ContextSuffix() const override { return "_2"; }
  bool Play(TPlayerPageHost& Host) const override {
    // Unlike Pause, this neither checks nor takes the guard, so play goes out even while another
    // command holds it.
    if (Host.PageGate()) Host.PageGate()->CallScript(QStringLiteral("playVideo()"));
    return true;
  }
  bool Pause(TPlayerPageHost& Host) const override {
    if (Host.GateBusy() || !Host.PageGate()) return false;
    Host.SetGateBusy(true);
    Host.PageGate()->CallScript(QStringLiteral("pauseVideo()"));
    return true;
  }
  void Mute(TPlayerPageHost& Host, bool Muted) const override {
    if (Host.GateBusy() || !Host.PageGate()) return;
    Host.SetGateBusy(true);
    Host.PageGate()->CallScript(Muted ? QStringLiteral("muteVideo(true)") : QStringLiteral("muteVideo(false)"));
  }
  bool SetVolume(TPlayerPageHost& Host, int Volume) const override {
    // This page takes a fraction where the base class sends the whole number: 35 becomes
    // setVolume(0.35) here and Do_setVolume_Player(35) there.
    if (Host.PageGate()) Host.PageGate()->CallScript(QStringLiteral("setVolume(") + Fraction(Volume) + QLatin1Char(')'));
    return true;
  }
};

}  // namespace

bool TPlayerPage::SetVolume(TPlayerPageHost& Host, int Volume) const {
  // The player page's call; a page without a bridge gets nothing.
  if (Host.PageGate()) Host.PageGate()->CallScript(QStringLiteral("Do_setVolume_Player(%1)").arg(Volume));
  return true;
}

// The pages are built on the first call and live until the program ends, so callers may keep the
// reference. bsNone and a value outside the enum both end at the blank page.
const TPlayerPage& PlayerPageFor(TVideoType Type) {
  static const TBlankPage Blank;
  static const TEmbeddedPage Embedded;
  static const TSitePage Site;
  static const TOwnPage Own;
  static const TCameraPage Camera;
  switch (Type) {
    case TVideoType::bsNone: break;
    case TVideoType::bsInIFrame: return Embedded;
    case TVideoType::bsInNoneIFrame: return Site;
    case TVideoType::bsDirect: return Own;
    case TVideoType::bsRtsp: return Camera;
  }
  return Blank;
}
