#pragma once
// What a player keeps in the settings between runs while the General
// setting BackupDesktop is on: what it showed (PlayerVideoID) and its
// volume (PlayerVolume), per player 1..16 (TOptionsNonUI::PlayerCount), and
// when it restores that at start. Main thread only, as the settings.

#include <QString>
#include <optional>

struct TPlayerDesk {
  QString VideoID;
  int Volume = 50;
};

// The kept desk of player PlayerNo; none when there are no settings,
// BackupDesktop is off or PlayerNo is not 1..16.
std::optional<TPlayerDesk> LoadPlayerDesk(int PlayerNo);

// Keeps what player PlayerNo shows and its volume; nothing when there are
// no settings, BackupDesktop is off or PlayerNo is not 1..16.
void SavePlayerDesk(int PlayerNo, const QString& VideoUrl, int Volume);

// Seconds after start at which player PlayerNo restores its kept video, so
// that the players do not all load at once: 4 * N + 4 for players 1..4 (8,
// 12, 16, 20), then 2 s apart from there (player 5 at 22, player 16 at 44).
// A number below 1 counts as 1.
int RestoreDelaySeconds(int PlayerNo);
