/*
 * Passes a player's video and volume to and from the settings; both functions test Options before
 * BackupDesktop, because the setting can only be read through a non-null Options.
 */
#include "players/PlayerDeskUnit.h"

#include "settings/OptionsUnit.h"

std::optional<TPlayerDesk> LoadPlayerDesk(int PlayerNo) {
  if (Options == nullptr || !Options->General()->BackupDesktop()) return std::nullopt;
  TPlayerDesk Desk;
  Desk.VideoID = Options->NonUI()->PlayerVideoID(PlayerNo);
  Desk.Volume = Options->NonUI()->PlayerVolume(PlayerNo);
  return Desk;
}

void SavePlayerDesk(int PlayerNo, const QString& VideoUrl, int Volume) {
  if (Options == nullptr || !Options->General()->BackupDesktop()) return;
  if (PlayerNo < 1 || PlayerNo > 4) return;
  Options->NonUI()->SetPlayerVideoID(PlayerNo, VideoUrl);
  Options->NonUI()->SetPlayerVolume(PlayerNo, Volume);
}
