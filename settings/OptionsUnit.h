#pragma once
// The program's settings: the sections of "Quorvane.ini" as typed
// properties, and the settings page that edits them.
//
// Sections: NonUI (kept by the program, never shown), General, Connection
// ("BasicConnection"), FTP (shown only in debug mode) and Endpoints (the
// remote base addresses, never shown). Values are read once at creation;
// writing a property changes only the value, which reaches the file on
// "Apply", on WriteAll and when the settings are destroyed.

#include <QList>
#include <QObject>
#include <memory>
#include <vector>

#include "settings/OptionsBaseUnit.h"

class QAbstractButton;
class QToolButton;
class THorzScrollBox;
class TMemIniFile;

// The camera service's default base address; its host name is the
// service's name on the settings page.
extern const char* const DefaultCameraServiceUrl;
QString CameraServiceDomain();

class TOptionsNonUI : public TOptionsItemList {
 public:
  TOptionsNonUI(TMemIniFile* Ini, TVertScrollBox* Parent, TNotifyEvent OnChange);
  static QStringList Table();

  bool IsDebug() const { return GetBool(0); }
  void SetIsDebug(bool V) { SetBool(0, V); }
  qint32 MainFormLeft() const { return GetInt(1); }
  void SetMainFormLeft(qint32 V) { SetInt(1, V); }
  qint32 MainFormTop() const { return GetInt(2); }
  void SetMainFormTop(qint32 V) { SetInt(2, V); }
  qint32 YoutubeFormLeft() const { return GetInt(3); }
  void SetYoutubeFormLeft(qint32 V) { SetInt(3, V); }
  qint32 YoutubeFormTop() const { return GetInt(4); }
  void SetYoutubeFormTop(qint32 V) { SetInt(4, V); }
  float MapLatitude() const { return GetSingle(5); }
  void SetMapLatitude(float V) { SetSingle(5, V); }
  float MapLongitude() const { return GetSingle(6); }
  void SetMapLongitude(float V) { SetSingle(6, V); }
  qint32 MapZoomLevel() const { return GetInt(7); }
  void SetMapZoomLevel(qint32 V) { SetInt(7, V); }
  // Player 1..4: the last video and volume.
  QString PlayerVideoID(int Player) const { return GetStr(6 + 2 * Player); }
  void SetPlayerVideoID(int Player, const QString& V) { SetStr(6 + 2 * Player, V); }
  qint32 PlayerVolume(int Player) const { return GetInt(7 + 2 * Player); }
  void SetPlayerVolume(int Player, qint32 V) { SetInt(7 + 2 * Player, V); }
  QString Player1_VideoID() const { return PlayerVideoID(1); }
  QString Player2_VideoID() const { return PlayerVideoID(2); }
  QString Player3_VideoID() const { return PlayerVideoID(3); }
  QString Player4_VideoID() const { return PlayerVideoID(4); }
  qint32 Player1_Volume() const { return PlayerVolume(1); }
  qint32 Player2_Volume() const { return PlayerVolume(2); }
  qint32 Player3_Volume() const { return PlayerVolume(3); }
  qint32 Player4_Volume() const { return PlayerVolume(4); }
  bool AutoSaveJpg() const { return GetBool(16); }
  void SetAutoSaveJpg(bool V) { SetBool(16, V); }
  qint32 FTPInterval() const { return GetInt(17); }
  void SetFTPInterval(qint32 V) { SetInt(17, V); }
};

class TOptionsGeneral : public TOptionsItemList {
 public:
  TOptionsGeneral(TMemIniFile* Ini, TVertScrollBox* Parent, TNotifyEvent OnChange);
  static QStringList Table();

  bool BackupDesktop() const { return GetBool(1); }
  void SetBackupDesktop(bool V) { SetBool(1, V); }
  qint32 WindowSize() const { return GetInt(2); }
  void SetWindowSize(qint32 V) { SetInt(2, V); }
  quint32 TitleBarColor() const { return GetColor(3); }
  void SetTitleBarColor(quint32 V) { SetColor(3, V); }
  bool IsJapaneseMode() const { return GetBool(5); }
  void SetIsJapaneseMode(bool V) { SetBool(5, V); }
  bool SaveMapInfo() const { return GetBool(6); }
  void SetSaveMapInfo(bool V) { SetBool(6, V); }
  quint32 VideoBackColor() const { return GetColor(8); }
  void SetVideoBackColor(quint32 V) { SetColor(8, V); }
  qint32 FrameRate() const { return GetInt(9); }
  void SetFrameRate(qint32 V) { SetInt(9, V); }
  bool ShowLocalTime() const { return GetBool(11); }
  void SetShowLocalTime(bool V) { SetBool(11, V); }
  QString TiemZoneOffset() const { return GetStr(12); }
  void SetTiemZoneOffset(const QString& V) { SetStr(12, V); }
  qint32 ClockPosition() const { return GetInt(13); }
  void SetClockPosition(qint32 V) { SetInt(13, V); }
  quint32 ClockBackColor() const { return GetColor(14); }
  void SetClockBackColor(quint32 V) { SetColor(14, V); }
  // Minutes.
  qint32 RtspMeResetInterval() const { return GetInt(16); }
  void SetRtspMeResetInterval(qint32 V) { SetInt(16, V); }
};

class TOptionsConnection : public TOptionsItemList {
 public:
  TOptionsConnection(TMemIniFile* Ini, TVertScrollBox* Parent, TNotifyEvent OnChange);
  static QStringList Table();

  QString Accept() const { return GetStr(0); }
  void SetAccept(const QString& V) { SetStr(0, V); }
  QString AcceptEncoding() const { return GetStr(1); }
  void SetAcceptEncoding(const QString& V) { SetStr(1, V); }
  QString AcceptLanguage() const { return GetStr(2); }
  void SetAcceptLanguage(const QString& V) { SetStr(2, V); }
  QString ContentType() const { return GetStr(3); }
  void SetContentType(const QString& V) { SetStr(3, V); }
  QString Referer() const { return GetStr(4); }
  void SetReferer(const QString& V) { SetStr(4, V); }
  QString UserAgent() const { return GetStr(5); }
  void SetUserAgent(const QString& V) { SetStr(5, V); }
  QString AcceptCharSet() const { return GetStr(6); }
  void SetAcceptCharSet(const QString& V) { SetStr(6, V); }
  // Milliseconds.
  qint32 ConnectionTimeout() const { return GetInt(7); }
  void SetConnectionTimeout(qint32 V) { SetInt(7, V); }
  qint32 ReadTimeout() const { return GetInt(8); }
  void SetReadTimeout(qint32 V) { SetInt(8, V); }
};

class TOptionsFTP : public TOptionsItemList {
 public:
  TOptionsFTP(TMemIniFile* Ini, TVertScrollBox* Parent, TNotifyEvent OnChange);
  static QStringList Table();

  bool Enabled() const { return GetBool(0); }
  void SetEnabled(bool V) { SetBool(0, V); }
  QString UserName() const { return GetStr(1); }
  void SetUserName(const QString& V) { SetStr(1, V); }
  QString Password() const { return GetStr(2); }
  void SetPassword(const QString& V) { SetStr(2, V); }
  QString Host() const { return GetStr(3); }
  void SetHost(const QString& V) { SetStr(3, V); }
  qint32 Port() const { return GetInt(4); }
  void SetPort(qint32 V) { SetInt(4, V); }
  QString DestFolder() const { return GetStr(5); }
  void SetDestFolder(const QString& V) { SetStr(5, V); }
  QString DestFilename() const { return GetStr(6); }
  void SetDestFilename(const QString& V) { SetStr(6, V); }
  QString SrcFilename() const { return GetStr(7); }
  void SetSrcFilename(const QString& V) { SetStr(7, V); }
  // The CA certificates (PEM file) the server's certificate is checked
  // against; empty for the system's CA store.
  QString CAFile() const { return GetStr(8); }
  void SetCAFile(const QString& V) { SetStr(8, V); }
};

// The remote base addresses. An empty maker's server means the built-in one;
// an empty camera list means the maker's server.
class TOptionsEndpoints : public TOptionsItemList {
 public:
  TOptionsEndpoints(TMemIniFile* Ini, TVertScrollBox* Parent, TNotifyEvent OnChange);
  static QStringList Table();

  QString MakerServer() const { return GetStr(0); }
  void SetMakerServer(const QString& V) { SetStr(0, V); }
  QString VideoSite() const { return GetStr(1); }
  void SetVideoSite(const QString& V) { SetStr(1, V); }
  QString ShortLinks() const { return GetStr(2); }
  void SetShortLinks(const QString& V) { SetStr(2, V); }
  QString CameraService() const { return GetStr(3); }
  void SetCameraService(const QString& V) { SetStr(3, V); }
  QString CameraList() const { return GetStr(4); }
  void SetCameraList(const QString& V) { SetStr(4, V); }
  QString Cdn() const { return GetStr(5); }
  void SetCdn(const QString& V) { SetStr(5, V); }
  // The map page's street tiles, imagery tiles and address search.
  QString MapTiles() const { return GetStr(6); }
  void SetMapTiles(const QString& V) { SetStr(6, V); }
  QString MapImagery() const { return GetStr(7); }
  void SetMapImagery(const QString& V) { SetStr(7, V); }
  QString Geocoder() const { return GetStr(8); }
  void SetGeocoder(const QString& V) { SetStr(8, V); }
};

class TOptions : public QObject {
  Q_OBJECT
 public:
  // Reads "Quorvane.ini" in AppDir and builds the menu bar of the page.
  TOptions(TVertScrollBox* ControlParent, THorzScrollBox* MenuBase, QAbstractButton* ApplyButton,
           QAbstractButton* CancelButton, QAbstractButton* DefaultButton);
  // Frees the menu buttons, then the sections (each item writes itself into
  // the INI image), then flushes the image to the file.
  ~TOptions() override;

  TOptionsNonUI* NonUI() const { return FOptionsNonUI; }
  TOptionsGeneral* General() const { return FOptionsGeneral; }
  TOptionsConnection* Connection() const { return FOptionsConnection; }
  TOptionsFTP* FTP() const { return FOptionsFTP; }
  TOptionsEndpoints* Endpoints() const { return FOptionsEndpoints; }

  // Every section into the INI image, then the image to the file.
  void WriteAll();
  // Shows the first page, as a click on its menu button would.
  void FirstButtonClick();
  // Deletes the file, resets every value to its default and writes the file.
  void ClearAll();
  // Deletes the file, empties the image and writes every section anew.
  void CleanAll();

  const QString& IniFilePath() const { return FIniFilePath; }
  TMemIniFile* Ini() const { return FIni.get(); }
  const QList<QToolButton*>& MenuButtons() const { return FButtonList; }
  TOptionsItemList* CurrentItemList() const { return FCurrentItemList; }

 private:
  void AddSection(TOptionsItemList* Section, const QString& MenuCaption, bool WithButton);
  void MenuButtonClick(QToolButton* Button);
  void PageChange(QObject* Sender);
  void ApplyClick();
  void CancelClick();
  void DefaultClick();
  // Whether the control window's active tab is the Settings tab.
  bool PageActive() const;

  QString FIniFilePath;
  std::unique_ptr<TMemIniFile> FIni;
  TVertScrollBox* FControlParent = nullptr;
  QAbstractButton* FApplyButton = nullptr;
  QAbstractButton* FCancelButton = nullptr;
  QAbstractButton* FDefaultButton = nullptr;
  THorzScrollBox* FMenuBase = nullptr;
  QList<QToolButton*> FButtonList;
  QToolButton* FFirstButton = nullptr;
  std::vector<std::unique_ptr<TOptionsItemList>> FClassList;
  TOptionsItemList* FCurrentItemList = nullptr;
  TOptionsNonUI* FOptionsNonUI = nullptr;
  TOptionsGeneral* FOptionsGeneral = nullptr;
  TOptionsConnection* FOptionsConnection = nullptr;
  TOptionsFTP* FOptionsFTP = nullptr;
  TOptionsEndpoints* FOptionsEndpoints = nullptr;
  bool FDebug = false;
};

// The program's one settings object, while the control window exists.
extern TOptions* Options;
