#pragma once
// What a player keeps in the settings between runs while the General
// setting BackupDesktop is on: what it showed (PlayerVideoID) and its
// volume (PlayerVolume), per player 1..4. Main thread only, as the settings.

#include <QString>
#include <optional>

struct TPlayerDesk {
  QString VideoID;
  int Volume = 50;
};

// The kept desk of player PlayerNo; none when there are no settings or
// BackupDesktop is off.
std::optional<TPlayerDesk> LoadPlayerDesk(int PlayerNo);

// Keeps what player PlayerNo shows and its volume; nothing when there are
// no settings, BackupDesktop is off or PlayerNo is not 1..4.
void SavePlayerDesk(int PlayerNo, const QString& VideoUrl, int Volume);
