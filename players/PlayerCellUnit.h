#pragma once
// The cell a player shows its content in, as the player sees it: the widget
// its web view covers, the notice while a load is being prepared, the text of
// a failed load, and a short note ("Volume 70"). The player window gives one
// per cell (TYoutubeVideoForm::Cell); a test may hand a stand-in. Main thread
// only.

class QString;
class QWidget;

// The notices a cell shows while a load is prepared.
enum class TCellNotice {
  AutoStart,       // the staggered restore of the last run's content
  VideoSite,       // the video site's player page is starting
  ScheduledReset,  // the scheduled reload of a camera page
};

class TPlayerCell {
 public:
  virtual ~TPlayerCell() = default;
  // The widget the player's web view covers and follows; nullptr: none.
  virtual QWidget* Host() const = 0;
  virtual void ShowNotice(TCellNotice Notice) = 0;
  virtual void HideNotice() = 0;
  // A failed load's text over the cell, until HideFailure.
  virtual void ShowFailure(const QString& Text) = 0;
  virtual void HideFailure() = 0;
  // A short text at the top of the cell for a moment.
  virtual void ShowNote(const QString& Text) = 0;
  // The cell's picture is on screen: its window shown and not minimised,
  // the cell not hidden behind a filled one.
  virtual bool Drawn() const = 0;
};
