#pragma once
// A player's recovery (TYoutubeCtrl owns one): live content whose picture
// stops, which ends, or which fails is loaded again the way the scheduled
// reload does it (a fresh read of the camera page, so fresh stream tokens),
// with the waits of TStreamRecovery (RecoveryUnit), and the cell says so
// ("Reconnecting in ..."). Ordinary videos keep their end behaviour. It also
// watches that an embedded player, once started, reports within
// PlayerStartSeconds. While its cell is out of sight (TPlayerCell::Drawn)
// nothing is watched and that time does not count.
//
// A one-second tick in the player's clock drives it; the look at a waiting
// camera's source runs on a lookup thread (one at a time, dropped with a new
// load or a reset). Main thread only.

#include <QObject>
#include <QString>
#include <QTimer>

#include "players/RecoveryUnit.h"
#include "sources/LookupUnit.h"

class TYoutubeCtrl;

class TPlayerRecovery : public QObject {
  Q_OBJECT
 public:
  explicit TPlayerRecovery(TYoutubeCtrl& Player);
  ~TPlayerRecovery() override;

  // A load starts: a reload of the player's own (Own) keeps the attempts,
  // anything else starts anew.
  void LoadStarts(bool Own);
  // Back to nothing (a reset).
  void Clear();
  // A failure of live content (an end: SourceGone), with its reason.
  void Failed(const QString& Reason, bool SourceGone = false);
  // What the page reports.
  void Progress(int Mark);
  void State(TPlayerState State);
  // The embedded player was started now and must report by its time; it
  // has reported (or the player was cleared).
  void ExpectPlayerStart();
  void PlayerReported() { FPlayerStartDueMs = -1; }

  int Reloads() const { return FRules.Reloads(); }
  QString Text() const;
  bool LookingAtSource() const { return FProbeCancel != nullptr; }

 private:
  void WatchTimerOnTimer();
  // The embedded player that has reported nothing by its time says so.
  void CheckPlayerStart();
  void ReloadLive();
  // A look at the camera's playlist while a reload waits (on a lookup thread).
  void LookAtSource();
  void DropLookAtSource();

  TYoutubeCtrl& FPlayer;
  TStreamRecovery FRules;
  QTimer FWatchTimer;
  // When the embedded player, started then, must have reported a state or
  // an error (-1: no start waits).
  qint64 FPlayerStartDueMs = -1;
  qint64 FLastTickMs = -1;  // the watch's last tick
  PLookupCancel FProbeCancel;  // the look at the source that is out
};
