#include "players/PlayerRecoveryUnit.h"

#include <QElapsedTimer>
#include <QThread>
#include <QUrl>
#include <memory>
#include <optional>

#include "players/LoadFailureUnit.h"
#include "players/PlayerLoadUnit.h"
#include "players/ReloadPacerUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "sources/CameraPageUnit.h"
#include "sources/HttpClientUnit.h"
#include "stores/LogUnit.h"

TPlayerRecovery::TPlayerRecovery(TYoutubeCtrl& Player) : FPlayer(Player) {
  FWatchTimer.setInterval(1000);
  connect(&FWatchTimer, &QTimer::timeout, this, &TPlayerRecovery::WatchTimerOnTimer);
  FWatchTimer.start();
}

TPlayerRecovery::~TPlayerRecovery() {
  FWatchTimer.stop();
  DropLookAtSource();
}

QString TPlayerRecovery::Text() const { return FRules.Text(FPlayer.FClock.NowMs()); }

void TPlayerRecovery::Progress(int Mark) { FRules.Progress(FPlayer.FClock.NowMs(), Mark); }

void TPlayerRecovery::State(TPlayerState State) { FRules.State(FPlayer.FClock.NowMs(), State); }

void TPlayerRecovery::ExpectPlayerStart() {
  FPlayerStartDueMs = FPlayer.FClock.NowMs() + qint64(PlayerStartSeconds) * 1000;
}

void TPlayerRecovery::Clear() {
  FRules.Clear();
  DropLookAtSource();
}

void TPlayerRecovery::LoadStarts(bool Own) {
  // The user's load, the scheduled reload or other content start anew.
  if (!Own) FRules.Clear();
  DropLookAtSource();
  FRules.Loaded(FPlayer.FClock.NowMs());
}

void TPlayerRecovery::Failed(const QString& Reason, bool SourceGone) {
  if (!FPlayer.LiveContent() || FPlayer.FVideoUrl.isEmpty()) return;
  FRules.Failed(FPlayer.FClock.NowMs(), Reason, SourceGone);
  // The newest reason stands above the countdown (an end has no load
  // failure text of its own).
  FPlayer.FLoadFailure = Reason;
  FPlayer.ShowFailureText();
}

void TPlayerRecovery::ReloadLive() {
  if (FPlayer.FVideoUrl.isEmpty()) return;
  // The wall's reloads are spread (an outage every camera shares ends for
  // all of them at once); the load waits whole seconds.
  const qint64 WaitMs = FPlayer.FIn.Pacer != nullptr ? FPlayer.FIn.Pacer->Wait(FPlayer.FClock.NowMs()) : 0;
  FPlayer.FLoad->PostLoad(FPlayer.FVideoUrl, TLoadOrigin::Recovery, int((WaitMs + 999) / 1000));
}

void TPlayerRecovery::CheckPlayerStart() {
  if (FPlayerStartDueMs < 0 || FPlayer.FClock.NowMs() < FPlayerStartDueMs) return;
  FPlayerStartDueMs = -1;
  FPlayer.ShowLoadFailure(PlayerDidNotStartText(), QStringLiteral("TYoutubeCtrl.LoadEmbededVideo"), FPlayer.FVideoUrl);
}

void TPlayerRecovery::LookAtSource() {
  // The camera page (fresh stream tokens, as a reload would read it) and
  // then its stream's playlist, after a stall twice a few seconds apart to
  // see it grow (the page may hand out a new timeline at every read, so
  // only the same address read twice tells); failures are the recovery
  // text's already, so the reads log nothing.
  FRules.ProbeStarted(FPlayer.FClock.NowMs());
  FProbeCancel = NewLookupCancel();
  auto Look = std::make_shared<TPlaylistLook>();
  const QString PageUrl = FPlayer.FVideoUrl;
  const bool Twice = FRules.ProbeWantsGrowth();
  StartLookup(
      this, FProbeCancel, QStringLiteral("TYoutubeCtrl.Recovery"),
      [Look, PageUrl, Twice, Cancel = FProbeCancel] {
        const TCameraPageRead Camera = ReadCameraPage(PageUrl, false);
        if (!Camera.Playable()) return;
        const QString Stream = Camera.Page.StreamUrl;
        if (Stream.isEmpty()) return;
        TFetchFailure Failure;
        const QString Address = QUrl(PageUrl).resolved(QUrl(Stream)).toString();
        const auto Read = [&Address, &Failure] {
          const std::optional<QByteArray> Playlist =
              GetStreamFrom(Address, &Failure, TStreamRecovery::PlaylistLimitBytes);
          TPlaylistLook Seen = Playlist ? LookAtPlaylist(*Playlist) : TPlaylistLook();
          Seen.Address = Address;
          return Seen;
        };
        *Look = Read();
        const int Delay = Twice ? RereadDelayMs(*Look) : 0;
        if (Delay <= 0) return;
        // The wait ends with the look's cancel or the program's closing,
        // within one poll as a transfer does.
        QElapsedTimer Waited;
        Waited.start();
        while (Waited.elapsed() < Delay) {
          if (Cancel->load() || AppClosing.load()) return;
          QThread::msleep(20);
        }
        *Look = LookedAgain(*Look, Read());
      },
      [this, Cancel = FProbeCancel, Look] {
        if (Cancel != FProbeCancel) return;
        FProbeCancel.reset();
        if (FRules.ProbeAnswered(FPlayer.FClock.NowMs(), *Look))
          LogError(QStringLiteral("TYoutubeCtrl.Recovery"),
                   QStringLiteral("Player-%1: no new picture since the reload while the stream went on, reloaded")
                       .arg(FPlayer.PlayerNo()));
      });
}

void TPlayerRecovery::DropLookAtSource() {
  if (FProbeCancel) *FProbeCancel = true;
  FProbeCancel.reset();
}

void TPlayerRecovery::WatchTimerOnTimer() {
  if (AppClosing) return;
  try {
    // Out of sight, the picture is not watched (a page not drawn may stop
    // decoding): that time does not count, and nothing is reloaded for it.
    const qint64 TickMs = FPlayer.FClock.NowMs();
    const qint64 SinceLastTick = FLastTickMs >= 0 ? TickMs - FLastTickMs : 0;
    FLastTickMs = TickMs;
    if (!FPlayer.Cell().Drawn()) {
      FRules.Skip(SinceLastTick);
      if (FPlayerStartDueMs >= 0) FPlayerStartDueMs += SinceLastTick;
      return;
    }
    CheckPlayerStart();
    if (!FPlayer.LiveContent()) return;
    const int Stall = FPlayer.Settings().StallSeconds;
    const qint64 Now = FPlayer.FClock.NowMs();
    bool Stalled = false;
    const bool Due = FRules.ReloadDue(Now, Stall, &Stalled);
    if (Stalled) {
      const QString Line = QStringLiteral("Player-%1: no new picture for %2 s").arg(FPlayer.PlayerNo()).arg(Stall);
      LogError(QStringLiteral("TYoutubeCtrl.Recovery"), Due ? Line + QStringLiteral(", reloaded") : Line);
      if (!Due) {
        FPlayer.FLoadFailure = FRules.Reason();
        FPlayer.ShowFailureText();
      }
    }
    if (Due) {
      ReloadLive();
      return;
    }
    if (FPlayer.FVideoType == TVideoType::bsRtsp && FRules.ProbeDue(Now)) LookAtSource();
    if (FRules.Waiting()) FPlayer.ShowFailureText();  // the countdown
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.WatchTimerOnTimer"));
  }
}
