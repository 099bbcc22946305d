#pragma once
// A tour: one cell, or the whole wall, goes through a list of addresses, a
// step every TourSeconds (forty cameras through four cells, say). On the
// wall each step gives every cell the next address of the list in turn.
// A cell the user works in (a load of their own, a command, direct view)
// is left out until a whole step has passed quietly; an address that fails
// is skipped at once for the next (one log entry each), so the recovery's
// waits do not hold the tour up, and a tour's own loads are no user's.
// Steps count in the program's clock. Main thread only.

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>

#include "core/ClockUnit.h"
#include "players/LayoutUnit.h"

class TYoutubeCtrl;

class TTour : public QObject {
  Q_OBJECT
 public:
  // Player(N) is player N or nullptr; Cells the wall's cell count now;
  // StepSeconds the step (read at each step).
  TTour(const TProgramClock& Clock, std::function<TYoutubeCtrl*(int)> Player, std::function<int()> Cells,
        std::function<int()> StepSeconds, QObject* Parent = nullptr);

  // Starts a tour of Addresses on cell Cell (1..), or on the whole wall (0);
  // the first step is at once. An empty list stops the tour.
  void Start(int Cell, const QStringList& Addresses);
  void Stop();
  bool Running() const { return !FAddresses.isEmpty(); }
  int Cell() const { return FCell; }
  const QStringList& Addresses() const { return FAddresses; }
  // Follows player Player (made anew when the layout grows).
  void Watch(TYoutubeCtrl* Player);

 signals:
  // The tour gave cell Cell the address Address.
  void Stepped(int Cell, const QString& Address);

 private:
  void Tick();
  void Step();
  // Cell N loads the next address of the list.
  void Advance(int N);
  bool Touring(int N) const { return FCell == 0 ? N <= FCells() : N == FCell; }

  const TProgramClock& FClock;
  std::function<TYoutubeCtrl*(int)> FPlayer;
  std::function<int()> FCells;
  std::function<int()> FStepSeconds;
  QTimer FTick;
  int FCell = 0;
  QStringList FAddresses;
  int FNext = 0;                               // the next address's index
  qint64 FDueMs = -1;                          // the next step
  std::array<qint64, MaxCells> FQuietUntil{};  // a cell the user worked in, left out until then
  std::array<QString, MaxCells> FShown;        // what the tour loaded into each cell
  std::array<bool, MaxCells> FSkipping{};      // a skip of the cell's failed address is on its way
  QSet<QString> FLoggedFailures;               // failed this round: skipped, one entry each
};
