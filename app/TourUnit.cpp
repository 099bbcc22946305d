/*
 * Hands a list of addresses round one cell or a whole wall, timed by the program's clock. Start
 * does the first step itself and then sets a timer going; Tick waits for the due time, and Step
 * gives each toured cell an address through Advance. The cells draw from one shared index, so a
 * wall gets consecutive addresses. Watch ties a player's announcements in: a user's work postpones
 * that cell, a failed tour load brings its next address early.
 */
#include "app/TourUnit.h"

#include <algorithm>

#include "players/YoutubeCtrlUnit.h"
#include "stores/LogUnit.h"

TTour::TTour(const TProgramClock& Clock, std::function<TYoutubeCtrl*(int)> Player, std::function<int()> Cells,
             std::function<int()> StepSeconds, QObject* Parent)
    : QObject(Parent),
      FClock(Clock),
      FPlayer(std::move(Player)),
      FCells(std::move(Cells)),
      FStepSeconds(std::move(StepSeconds)) {
  FTick.setInterval(250);
  connect(&FTick, &QTimer::timeout, this, &TTour::Tick);
}

void TTour::Start(int Cell, const QStringList& Addresses) {
  Stop();
  FAddresses = Addresses;
  FAddresses.removeAll(QString());
  if (FAddresses.isEmpty()) return;
  FCell = std::clamp(Cell, 0, MaxCells);
  FNext = 0;
  FQuietUntil.fill(0);
  FSkipping.fill(false);
  FLoggedFailures.clear();
  WriteLog(TLogKind::lkInfo, QStringLiteral("TTour.Start"),
           QStringLiteral("%1 addresses on %2")
               .arg(FAddresses.size())
               .arg(FCell == 0 ? QStringLiteral("the wall") : QStringLiteral("cell %1").arg(FCell)));
  Step();
  FTick.start();
}

void TTour::Stop() {
  FTick.stop();
  FAddresses.clear();
  FShown.fill(QString());
  FDueMs = -1;
}

void TTour::Watch(TYoutubeCtrl* Player) {
  if (Player == nullptr) return;
  const int N = Player->PlayerNo();
  if (N < 1 || N > MaxCells) return;
  // With a step of 10 s, a command at 5 s keeps the cell out until 15 s: a step at 12 s passes it
  // over, the one at 22 s takes it again.
  const auto Worked = [this, N] {
    if (Running() && Touring(N)) FQuietUntil[size_t(N - 1)] = FClock.NowMs() + qint64(FStepSeconds()) * 1000;
  };
  connect(Player, &TYoutubeCtrl::Commanded, this, Worked);
  connect(Player, &TYoutubeCtrl::LoadStarted, this, [Worked](const TLoadRequest& Request) {
    // The tour's, the recovery's and the schedule's loads are no user's work.
    if (Request.Origin != TLoadOrigin::Tour && Request.Origin != TLoadOrigin::Recovery &&
        Request.Origin != TLoadOrigin::Schedule && Request.Origin != TLoadOrigin::Restore)
      Worked();
  });
  connect(Player, &TYoutubeCtrl::FailureChanged, this, [this, N, Player](const QString& Text) {
    // Only a failure of the address the tour itself put here counts; the flag keeps a second
    // announcement from queueing another skip before Advance has run.
    if (!Running() || !Touring(N) || Text.isEmpty() || FSkipping[size_t(N - 1)] ||
        Player->VideoUrl() != FShown[size_t(N - 1)])
      return;
    if (FQuietUntil[size_t(N - 1)] > FClock.NowMs()) return;  // the user's, not the tour's
    const QString Failed = Player->VideoUrl();
    if (!FLoggedFailures.contains(Failed)) {
      FLoggedFailures.insert(Failed);
      LogError(QStringLiteral("TTour.Step"), QStringLiteral("cell %1: %2 skipped (%3)").arg(N).arg(Failed, Text));
    }
    // Later in this turn of the loop, not inside the player's own announcement.
    FSkipping[size_t(N - 1)] = true;
    QTimer::singleShot(0, this, [this, N] {
      if (Running() && Touring(N)) Advance(N);
    });
  });
}

void TTour::Tick() {
  if (!Running() || FDueMs < 0 || FClock.NowMs() < FDueMs) return;
  Step();
}

void TTour::Step() {
  try {
    const int Cells = FCells();
    for (int N = 1; N <= Cells; ++N)
      if (Touring(N) && FQuietUntil[size_t(N - 1)] <= FClock.NowMs()) Advance(N);
  } catch (...) {
    LogException(QStringLiteral("TTour.Step"));
  }
  // Counted from now, so a late step is not followed by a burst. An exception above still leaves a
  // next step due, and the minimum of 1 s keeps a setting of 0 from stepping on every tick.
  FDueMs = FClock.NowMs() + qint64(std::max(1, FStepSeconds())) * 1000;
}

void TTour::Advance(int N) {
  FSkipping[size_t(N - 1)] = false;
  TYoutubeCtrl* Player = FPlayer(N);
  if (Player == nullptr || FAddresses.isEmpty()) return;
  // The next address that fails nowhere yet; every one failed: the next.
  QString Address;
  // With addresses A, B, C, the index at 1 and B failed, B is passed over, C is loaded and the
  // index returns to 0.
  for (int Tried = 0; Tried < FAddresses.size(); ++Tried) {
    Address = FAddresses[FNext % FAddresses.size()];
    FNext = (FNext + 1) % FAddresses.size();
    // A new round tries every address again.
    if (FNext == 0) FLoggedFailures.clear();
    if (!FLoggedFailures.contains(Address)) break;
  }
  // Noted before the load, so that a failure announced from within Load already finds its address
  // here.
  FShown[size_t(N - 1)] = Address;
  Player->Load({Address, TLoadOrigin::Tour});
  emit Stepped(N, Address);
}
