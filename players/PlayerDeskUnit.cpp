/*
 * Reads and writes one player's kept video and volume through the global Options, with the same
 * three checks before either, so a refused save leaves the stored values as they were.
 */
#include "players/PlayerDeskUnit.h"

#include <algorithm>

#include "settings/OptionsUnit.h"

namespace {

bool IsKeptPlayer(int PlayerNo) { return PlayerNo >= 1 && PlayerNo <= TOptionsNonUI::PlayerCount; }

}  // namespace

std::optional<TPlayerDesk> LoadPlayerDesk(int PlayerNo) {
  // Options is tested first because the later calls go through it.
  if (Options == nullptr || !Options->General()->BackupDesktop() || !IsKeptPlayer(PlayerNo)) return std::nullopt;
  TPlayerDesk Desk;
  Desk.VideoID = Options->NonUI()->PlayerVideoID(PlayerNo);
  Desk.Volume = Options->NonUI()->PlayerVolume(PlayerNo);
  return Desk;
}

void SavePlayerDesk(int PlayerNo, const QString& VideoUrl, int Volume) {
  if (Options == nullptr || !Options->General()->BackupDesktop() || !IsKeptPlayer(PlayerNo)) return;
  Options->NonUI()->SetPlayerVideoID(PlayerNo, VideoUrl);
  Options->NonUI()->SetPlayerVolume(PlayerNo, Volume);
}

int RestoreDelaySeconds(int PlayerNo) {
  constexpr int FirstFour = 4;
  const int N = std::max(PlayerNo, 1);
  if (N <= FirstFour) return 4 * N + 4;
  // Carries on from player 4's 20 s: player 6 gets 16 + 4 + 2 * 2 = 24.
  return 4 * FirstFour + 4 + 2 * (N - FirstFour);
}
