/*
 * Builds the settings sections over one in-memory INI image and carries their values back to the
 * file. Each section expands its item table and hands it to AddItems in the base class, where
 * every item reads its own value from the image. Accessors then work on the items alone; a value
 * reaches the image when its section is written or its item is destroyed, and the disk on
 * UpdateFile. The items keep a pointer to the image, so it has to outlive them.
 */
#include "settings/OptionsUnit.h"

#include <QFile>
#include <QUrl>

#include "settings/IniFileUnit.h"
#include "stores/LogUnit.h"

TOptions* Options = nullptr;

// Also the default of the CameraService endpoint. A settings file that already holds that key
// keeps its stored address when this one changes.
const char* const DefaultCameraServiceUrl = "https://rtsp.me";

QString CameraServiceDomain() { return QUrl(QString::fromLatin1(DefaultCameraServiceUrl)).host(); }

// Works on its own copy of the table. The texts go in before the item strings are split at commas,
// so a comma in the address would shift the fields after it. "Reset interval of
// {CameraServiceDomain} videos" becomes "Reset interval of rtsp.me videos".
QStringList ExpandOptionsTable(QStringList Table) {
  const QString Domain = CameraServiceDomain();
  const QString Url = QString::fromLatin1(DefaultCameraServiceUrl);
  for (QString& ItemString : Table)
    ItemString.replace(QStringLiteral("{CameraServiceDomain}"), Domain).replace(QStringLiteral("{CameraServiceUrl}"), Url);
  return Table;
}

// ------------------------------------------------------------------ sections

QStringList TOptionsNonUI::Table() { return ExpandOptionsTable(QUORVANE_OPTIONS_TABLE(QUORVANE_NONUI_ITEMS)); }

// The items must stand in the order of Row, since the accessors use a row's number as the item's
// index. If AddItems stops early, the accessors of the missing rows throw std::out_of_range.
TOptionsNonUI::TOptionsNonUI(TMemIniFile* Ini) : TOptionsItemList(Ini) {
  AddItems(Table(), QStringLiteral("TOptionsNonUI.Create"));
}

// A table, because the rows can't be computed from the player's number: player 4 has rows 14 and
// 15, but AutoSaveJpg and FTPInterval come next, so player 5 has 18 and 19.
const std::array<TOptionsNonUI::Row, 2>& TOptionsNonUI::PlayerRows(int Player) {
  static const std::array<std::array<Row, 2>, PlayerCount> Rows{{
      {Row::Player1_VideoID, Row::Player1_Volume},
      {Row::Player2_VideoID, Row::Player2_Volume},
      {Row::Player3_VideoID, Row::Player3_Volume},
      {Row::Player4_VideoID, Row::Player4_Volume},
      {Row::Player5_VideoID, Row::Player5_Volume},
      {Row::Player6_VideoID, Row::Player6_Volume},
      {Row::Player7_VideoID, Row::Player7_Volume},
      {Row::Player8_VideoID, Row::Player8_Volume},
      {Row::Player9_VideoID, Row::Player9_Volume},
      {Row::Player10_VideoID, Row::Player10_Volume},
      {Row::Player11_VideoID, Row::Player11_Volume},
      {Row::Player12_VideoID, Row::Player12_Volume},
      {Row::Player13_VideoID, Row::Player13_Volume},
      {Row::Player14_VideoID, Row::Player14_Volume},
      {Row::Player15_VideoID, Row::Player15_Volume},
      {Row::Player16_VideoID, Row::Player16_Volume},
  }};
  // Player 0 turns into a huge index and 17 into index 16, so at() throws for both.
  return Rows.at(size_t(Player - 1));
}

QStringList TOptionsGeneral::Table() { return ExpandOptionsTable(QUORVANE_OPTIONS_TABLE(QUORVANE_GENERAL_ITEMS)); }

TOptionsGeneral::TOptionsGeneral(TMemIniFile* Ini) : TOptionsItemList(Ini) {
  FOptionsClassName = QStringLiteral("General");
  AddItems(Table(), QStringLiteral("TOptionsGeneral.Create"));
}

QStringList TOptionsConnection::Table() {
  return ExpandOptionsTable(QUORVANE_OPTIONS_TABLE(QUORVANE_CONNECTION_ITEMS));
}

TOptionsConnection::TOptionsConnection(TMemIniFile* Ini) : TOptionsItemList(Ini) {
  FOptionsClassName = QStringLiteral("Connection");
  AddItems(Table(), QStringLiteral("TOptionsConnection.Create"));
}

QStringList TOptionsFTP::Table() { return ExpandOptionsTable(QUORVANE_OPTIONS_TABLE(QUORVANE_FTP_ITEMS)); }

TOptionsFTP::TOptionsFTP(TMemIniFile* Ini) : TOptionsItemList(Ini) {
  FOptionsClassName = QStringLiteral("FTP");
  AddItems(Table(), QStringLiteral("TOptionsFTP.Create"));
}

QStringList TOptionsEndpoints::Table() {
  return ExpandOptionsTable(QUORVANE_OPTIONS_TABLE(QUORVANE_ENDPOINTS_ITEMS));
}

TOptionsEndpoints::TOptionsEndpoints(TMemIniFile* Ini) : TOptionsItemList(Ini) {
  AddItems(Table(), QStringLiteral("TOptionsEndpoints.Create"));
}

// ------------------------------------------------------------------ TOptions

TOptions::TOptions() {
  // A failure is logged and the object still exists; sections not reached keep null pointers.
  try {
    FIniFilePath = AppDir + QStringLiteral("/Quorvane.ini");
    FIni = std::make_unique<TMemIniFile>(FIniFilePath);
    if (!FIni->LoadError().isEmpty())
      LogError(QStringLiteral("TOptions.Create"),
               QStringLiteral("Quorvane.ini could not be read (%1); the defaults are used").arg(FIni->LoadError()));
    if (FIni->DroppedLines() > 0)
      LogError(QStringLiteral("TOptions.Create"),
               QStringLiteral("Quorvane.ini: %1 unreadable lines were ignored").arg(FIni->DroppedLines()));

    // FClassList owns the sections; the typed pointers only refer to them.
    FOptionsNonUI = new TOptionsNonUI(FIni.get());
    FClassList.emplace_back(FOptionsNonUI);
    FOptionsGeneral = new TOptionsGeneral(FIni.get());
    FClassList.emplace_back(FOptionsGeneral);
    FOptionsConnection = new TOptionsConnection(FIni.get());
    FClassList.emplace_back(FOptionsConnection);
    FOptionsFTP = new TOptionsFTP(FIni.get());
    FClassList.emplace_back(FOptionsFTP);
    FOptionsEndpoints = new TOptionsEndpoints(FIni.get());
    FClassList.emplace_back(FOptionsEndpoints);
  } catch (...) {
    LogException(QStringLiteral("TOptions.Create"));
  }
}

TOptions::~TOptions() {
  try {
    FClassList.clear();  // every item writes itself into the image
  } catch (...) {
    LogException(QStringLiteral("TOptions.Destroy(ClassList)"));
  }
  // A separate try, so the image is still flushed if freeing the sections failed.
  try {
    // Only what changed since the last write (a close has written it all).
    if (FIni && FIni->Modified()) FIni->UpdateFile();
    FIni.reset();
  } catch (...) {
    LogException(QStringLiteral("TOptions.Destroy(FIni)"));
  }
}

void TOptions::WriteAll() {
  if (!FIni) return;
  for (auto& Section : FClassList) Section->WriteIni();
  FIni->UpdateFile();
  LogDebug(QStringLiteral("TOptionsItem.WriteIni"));
}

void TOptions::WriteSection(TOptionsItemList& Section) {
  Section.WriteIni();
  if (FIni) FIni->UpdateFile();
}

void TOptions::ClearAll() {
  try {
    if (QFile::exists(FIniFilePath)) QFile::remove(FIniFilePath);
    for (auto& Section : FClassList) Section->Reset();
    FIni->UpdateFile();
    LogDebug(QStringLiteral("TOptionsItem.Reset"));
  } catch (...) {
    LogException(QStringLiteral("TOptions.ClearAll"));
  }
}

// Keeps the current values. With the image emptied first, a "whenset" key returns only if it
// differs from its default: Player5_Volume is written at 70 but left out at 50.
void TOptions::CleanAll() {
  try {
    if (QFile::exists(FIniFilePath)) QFile::remove(FIniFilePath);
    FIni->Clear();
    WriteAll();
  } catch (...) {
    LogException(QStringLiteral("TOptions.CeanAll"));
  }
}
