#pragma once
// What a player does and shows per kind of page, written once per video
// type: the blank page (bsNone), the video site's player page (bsInIFrame),
// the site's own page (bsInNoneIFrame), the user's own page (bsDirect) and
// the camera page (bsRtsp). Each page has its commands (play, pause, mute,
// volume; none on the blank and the user's page) and its look on the
// player's controls (TPageLook). PlayerPageFor picks the page of a video
// type; the controller asks it and never switches on the type itself.
//
// A command reaches its player only through TPlayerPageHost. It honours the
// player's busy guard as the page needs: a command that declines leaves the
// guard as it found it. Failures (a script that cannot be sent) go to the
// caller, which logs them with the command's context.

#include <QString>

#include "core/VideoTypesUnit.h"

class TEdgeGate;

// What a page's commands reach of their player (the controller).
class TPlayerPageHost {
 public:
  // The bridge to the page; nullptr when the page has none.
  virtual TEdgeGate* PageGate() const = 0;
  // Runs Script in the page itself (a page without a bridge).
  virtual void RunPageScript(const QString& Script) = 0;
  // The busy guard: a command is being sent to the page.
  virtual bool GateBusy() const = 0;
  virtual void SetGateBusy(bool Busy) = 0;
  // An embedded video was loaded into the player page.
  virtual bool VideoLoaded() const = 0;
  virtual TPlayerState PageState() const = 0;
  // The page took State (the gauge shows it).
  virtual void PageStateChanged(TPlayerState State) = 0;
  // The mute state as the page answered it.
  virtual void SetMutedByPage(bool Muted) = 0;

 protected:
  ~TPlayerPageHost() = default;
};

// How the player's controls show a page.
struct TPageLook {
  bool StateHint = false;       // the gauge's hint shows the state and the volume
  bool Commands = true;         // the command buttons are on
  bool StateColour = false;     // the gauge keeps the state's colour (else white)
  bool EmbedPanel = false;      // the "embedded" panel shows
  bool ClearThumbnail = false;  // the thumbnail goes back to the empty picture
  bool ClearText = false;       // the ID box and the title are emptied
  bool HideLive = false;        // the "live" panel hides
  bool SiteVideo = false;       // the address is a video ID of the site (or none):
                                // its thumbnail, title and watch address can be copied
};

class TPlayerPage {
 public:
  virtual ~TPlayerPage() = default;
  virtual TPageLook Look() const = 0;
  // The suffix of the pause and mute commands' log contexts ("_0", "_1",
  // "_2"; empty for a page without commands).
  virtual const char* ContextSuffix() const { return ""; }
  // Starts playing; false when the command declined (the busy guard is
  // left as it was), true when it was sent or there was nothing to send.
  virtual bool Play(TPlayerPageHost&) const { return true; }
  // Pauses; false when the command declined.
  virtual bool Pause(TPlayerPageHost&) const { return true; }
  // Sends the mute state Muted (already toggled by the caller).
  virtual void Mute(TPlayerPageHost&, bool /*Muted*/) const {}
  // Sends Volume (0..100); true when the gauge is to show it.
  virtual bool SetVolume(TPlayerPageHost& Host, int Volume) const;
};

// The page commands for a video type.
const TPlayerPage& PlayerPageFor(TVideoType Type);
