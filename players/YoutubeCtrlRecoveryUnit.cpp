// TYoutubeCtrl's recovery (declared in players/YoutubeCtrlUnit.h): live
// content whose picture stops, which ends, or which fails is loaded again
// the way the scheduled reload does it (a fresh read of the camera page, so
// fresh stream tokens), with the waits of TStreamRecovery, and the cell says
// so. Ordinary videos keep their end behaviour.

#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QUrl>
#include <memory>

#include "players/RtspMePageUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/HttpClientUnit.h"
#include "sources/LookupUnit.h"
#include "sources/VideoDetailsUnit.h"
#include "stores/LogUnit.h"

bool TYoutubeCtrl::LiveContent() const {
  return FVideoType == TVideoType::bsRtsp || (FLive && PlayerPageFor(FVideoType).Look().SiteVideo);
}

void TYoutubeCtrl::PlayerProgress(int Mark) {
  if (AppClosing) return;
  FRecovery.Progress(FClock.NowMs(), Mark);
}

void TYoutubeCtrl::RecoveryLoadStarts(const QString& Text) {
  // The user's load, the scheduled reload or other content start anew.
  if (FRecoveryReload.isEmpty() || Text != FRecoveryReload) FRecovery.Clear();
  FRecoveryReload.clear();
  DropLookAtSource();
  FRecovery.Loaded(FClock.NowMs());
}

void TYoutubeCtrl::RecoveryFailed(const QString& Reason, bool SourceGone) {
  if (!LiveContent() || FVideoUrl.isEmpty()) return;
  FRecovery.Failed(FClock.NowMs(), Reason, SourceGone);
  // The newest reason stands above the countdown (an end has no load
  // failure text of its own).
  FLoadFailure = Reason;
  ShowFailureText();
}

void TYoutubeCtrl::ReloadLive() {
  const QString Url = FVideoUrl;
  if (Url.isEmpty()) return;
  FRecoveryReload = Url;
  PostAppMessage(Url, Reciever(this, &TYoutubeCtrl::DirectAccessNow), 0);
}

void TYoutubeCtrl::LookAtSource() {
  // The camera page (fresh stream tokens, as a reload would read it) and
  // then its stream's playlist, after a stall twice a few seconds apart to
  // see it grow (the page may hand out a new timeline at every read, so
  // only the same address read twice tells); failures are the recovery
  // text's already, so the reads log nothing.
  FRecovery.ProbeStarted(FClock.NowMs());
  FProbeCancel = NewLookupCancel();
  auto Look = std::make_shared<TPlaylistLook>();
  const QString PageUrl = FVideoUrl;
  const bool Twice = FRecovery.ProbeWantsGrowth();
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
        if (FRecovery.ProbeAnswered(FClock.NowMs(), *Look))
          LogError(QStringLiteral("TYoutubeCtrl.Recovery"),
                   QStringLiteral("Player-%1: no new picture since the reload while the stream went on, reloaded")
                       .arg(FPlayerNo));
      });
}

void TYoutubeCtrl::DropLookAtSource() {
  if (FProbeCancel) *FProbeCancel = true;
  FProbeCancel.reset();
}

void TYoutubeCtrl::WatchTimerOnTimer() {
  if (AppClosing) return;
  try {
    CheckPlayerStart();
    if (!LiveContent()) return;
    const int Stall = Options != nullptr ? Options->General()->StallSeconds() : 0;
    bool Stalled = false;
    const bool Due = FRecovery.ReloadDue(FClock.NowMs(), Stall, &Stalled);
    if (Stalled) {
      const QString Line = QStringLiteral("Player-%1: no new picture for %2 s").arg(FPlayerNo).arg(Stall);
      LogError(QStringLiteral("TYoutubeCtrl.Recovery"), Due ? Line + QStringLiteral(", reloaded") : Line);
      if (!Due) {
        FLoadFailure = FRecovery.Reason();
        ShowFailureText();
      }
    }
    if (Due) {
      ReloadLive();
      return;
    }
    if (FVideoType == TVideoType::bsRtsp && FRecovery.ProbeDue(FClock.NowMs())) LookAtSource();
    if (FRecovery.Waiting()) ShowFailureText();  // the countdown
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.WatchTimerOnTimer"));
  }
}
