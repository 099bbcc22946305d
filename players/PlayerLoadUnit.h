#pragma once
// A player's loading (TYoutubeCtrl owns one): the one road every load takes,
// the scheduled reload of camera pages, and the start-up restore of what the
// settings kept.
//
// The road (Load):
//   1. direct view's mode for the text (anything but a camera leaves it);
//   2. the player blank again, keeping the sound for the same content again
//      (else the start volume), the failure and the notice cleared;
//   3. classify (PlayerInputUnit): a camera page, the user's own page, a video
//      of the site, nothing;
//   4. read, in one lookup on a lookup thread: a camera's page and poster
//      (ReadCameraPage, once), or a video's embeddability and details;
//   5. show the page: the camera page from its template, the maker's player
//      page (the video loaded into it 4 s later), the site's own page, or the
//      user's page;
//   6. play: a camera page is told to play 4 s after it was shown.
// Each deferred step carries its load's serial: a step of a load that a newer
// load or a reset replaced does nothing. A failure stops the road with its
// text in the cell and the panel (LoadFailureUnit). The notice a step opened
// is closed on every way out of it. Main thread only.

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

#include "core/AppMessageUnit.h"
#include "core/DateTimeUnit.h"
#include "sources/CameraPageUnit.h"
#include "sources/LookupUnit.h"

enum class TLoadOrigin;
struct TLoadRequest;
struct TVideoRec;
class TYoutubeCtrl;

class TPlayerLoad : public QObject {
  Q_OBJECT
 public:
  explicit TPlayerLoad(TYoutubeCtrl& Player);
  ~TPlayerLoad() override;

  void Load(const TLoadRequest& Request);
  // What a load starts with and a reset does: the lookup dropped, the
  // record waiting for its load dropped, the scheduled reload stopped, and
  // every deferred step of the load before made void.
  void Cancel();
  // The number of the current load: deferred work for it carries it.
  quint64 Serial() const { return FLoadSerial; }
  // True while a lookup runs or its result waits.
  bool LookingUp() const { return FLookupCancel != nullptr; }
  QTimer* ResetTimer() { return &FResetTimer; }
  // Loads Text DelaySecond s from now, unless a newer load or a reset comes
  // first.
  void PostLoad(const QString& Text, TLoadOrigin Origin, int DelaySecond);

  void LoadFromOptions();
  void SaveToOptions();

 private:
  // Lookups: one at a time. Begin drops any earlier one and returns its
  // cancel flag; a result is taken only when it is the one expected (Take).
  struct TLookup;
  PLookupCancel BeginLookup();
  void DropLookup();
  // Hands a finished lookup to the deferred-message queue with Receiver.
  void LookupDone(const PLookupCancel& Cancel, std::shared_ptr<TLookup> Result,
                  void (TPlayerLoad::*Receiver)(PAppMessage));
  std::shared_ptr<TLookup> TakeLookup(const PAppMessage& AppMessage);

  // Step 1 of the road.
  void ChooseView(const TLoadRequest& Request);
  // Steps 2 to 5 (CheckVideo is the road's old name).
  void CheckVideo(const TLoadRequest& Request);
  // The load goes on with a lookup's answers (deferred receivers).
  void VideoLookedUp(PAppMessage AppMessage);
  void CameraLookedUp(PAppMessage AppMessage);
  void ReadCamera(const QString& Url);
  bool ShowCameraPage(const QString& Url, const TCameraPageRead& Read);
  void LoadEmbededVideo(PAppMessage AppMessage);
  void RtspMePlay(PAppMessage AppMessage);
  // The scheduled reload.
  void ArmReset();
  void ResetTimerOnTimer();

  TYoutubeCtrl& FPlayer;
  // Counts every load and reset: a deferred step carries the number of its
  // own load.
  quint64 FLoadSerial = 0;
  // The record of the video waiting for its 4-second load; the history
  // takes it over then.
  std::unique_ptr<TVideoRec> FPendingRec;
  // The lookup in flight (its cancel flag) and the result waiting in the
  // deferred-message queue.
  PLookupCancel FLookupCancel;
  std::shared_ptr<TLookup> FLookupResult;
  quint64 FLookupSerial = 0;  // counts the lookups handed over
  bool FAutoStart = false;    // the restore is still to come
  QTimer FResetTimer;
  TDateTime FResetTime;
};
