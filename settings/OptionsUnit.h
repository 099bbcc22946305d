#pragma once
// The program's settings: the sections of "Quorvane.ini" as typed
// properties. Data only; the settings page that edits them is
// widgets/OptionsPageUnit.
//
// Sections: NonUI (kept by the program, never shown), General, Connection
// ("BasicConnection"), FTP (shown only in debug mode) and Endpoints (the
// remote base addresses, never shown). Values are read once at creation;
// writing a property changes only the value, which reaches the file on the
// page's "Apply", on WriteAll and when the settings are destroyed.
//
// Each section is one list of rows X(Kind, Name, "item string") (see
// settings/OptionsBaseUnit.h): the rows' order is the order on the page and
// in the file, and each row but a heading gives the accessors Name() and
// SetName(V). An item string's fields are section, key, type, default,
// caption, hint and array; in a default, caption or hint,
// {CameraServiceDomain} and {CameraServiceUrl} stand for the camera
// service's host name and base address. A row is added, moved or removed
// here alone: no code counts rows. A key added to a section the program
// wrote before goes at the end of its list and is marked "whenset", so that
// a file of an earlier version is read and written back unchanged until the
// new value is set (in a file, a key written later goes to the end of its
// section all the same).

#include <QObject>
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "settings/OptionsBaseUnit.h"

class TMemIniFile;

// The camera service's default base address; its host name is the
// service's name on the settings page.
extern const char* const DefaultCameraServiceUrl;
QString CameraServiceDomain();

// A table's item strings with {CameraServiceDomain} and {CameraServiceUrl}
// filled in.
QStringList ExpandOptionsTable(QStringList Table);

// clang-format off
#define QUORVANE_NONUI_ITEMS(X) \
  X(Bool,   IsDebug,         "NonUI,IsDebug,itBoolean,0,IsDebug,IsDebug,") \
  X(Int,    MainFormLeft,    "NonUI,MainFormLeft,itInteger,0,MainForm Left,MainForm Left position,-10000\\n20000\\n50") \
  X(Int,    MainFormTop,     "NonUI,MainFormTop,itInteger,0,MainForm Top,Form MainTop position,-10000\\n20000\\n50") \
  X(Int,    YoutubeFormLeft, "NonUI,YoutubeFormLeft,itInteger,200,YoutubeForm Left,YoutubeForm Left position,-10000\\n20000\\n50") \
  X(Int,    YoutubeFormTop,  "NonUI,YoutubeFormTop,itInteger,100,YoutubeForm Top,YoutubeForm Top position,-10000\\n20000\\n50") \
  X(Single, MapLatitude,     "NonUI,MapLatitude,itSingle,0,MapLatitude,MapLatitude,") \
  X(Single, MapLongitude,    "NonUI,MapLongitude,itSingle,0,MapLongitude,MapLongitude,") \
  X(Int,    MapZoomLevel,    "NonUI,MapZommLevel,itInteger,0,MapZommLevel,MapZommLevel,") \
  X(Str,    Player1_VideoID, "NonUI,Player1_VideoID,itString,,Player1_VideoID,Player1_VideoID,") \
  X(Int,    Player1_Volume,  "NonUI,Player1_Volume,itInteger,50,Player1_Volume,Player1_Volume,0\\n100\\n1") \
  X(Str,    Player2_VideoID, "NonUI,Player2_VideoID,itString,,Player2_VideoID,Player2_VideoID,") \
  X(Int,    Player2_Volume,  "NonUI,Player2_Volume,itInteger,50,Player2_Volume,Player2_Volume,0\\n100\\n1") \
  X(Str,    Player3_VideoID, "NonUI,Player3_VideoID,itString,,Player3_VideoID,Player3_VideoID,") \
  X(Int,    Player3_Volume,  "NonUI,Player3_Volume,itInteger,50,Player3_Volume,Player3_Volume,0\\n100\\n1") \
  X(Str,    Player4_VideoID, "NonUI,Player4_VideoID,itString,,Player4_VideoID,Player4_VideoID,") \
  X(Int,    Player4_Volume,  "NonUI,Player4_Volume,itInteger,50,Player4_Volume,Player4_Volume,0\\n100\\n1") \
  X(Bool,   AutoSaveJpg,     "NonUI,AutoSaveJpg,itBoolean,0,AutoSaveJpg,AutoSaveJpg,") \
  X(Int,    FTPInterval,     "NonUI,FTPInterval,itInteger,60,FTPInterval,FTPInterval,30\\n600\\n15") \
  /* Players 5..16: keys the file holds once they are set. */ \
  X(Str,    Player5_VideoID,  "NonUI,Player5_VideoID,itString,,Player5_VideoID,Player5_VideoID,,whenset") \
  X(Int,    Player5_Volume,   "NonUI,Player5_Volume,itInteger,50,Player5_Volume,Player5_Volume,0\\n100\\n1,whenset") \
  X(Str,    Player6_VideoID,  "NonUI,Player6_VideoID,itString,,Player6_VideoID,Player6_VideoID,,whenset") \
  X(Int,    Player6_Volume,   "NonUI,Player6_Volume,itInteger,50,Player6_Volume,Player6_Volume,0\\n100\\n1,whenset") \
  X(Str,    Player7_VideoID,  "NonUI,Player7_VideoID,itString,,Player7_VideoID,Player7_VideoID,,whenset") \
  X(Int,    Player7_Volume,   "NonUI,Player7_Volume,itInteger,50,Player7_Volume,Player7_Volume,0\\n100\\n1,whenset") \
  X(Str,    Player8_VideoID,  "NonUI,Player8_VideoID,itString,,Player8_VideoID,Player8_VideoID,,whenset") \
  X(Int,    Player8_Volume,   "NonUI,Player8_Volume,itInteger,50,Player8_Volume,Player8_Volume,0\\n100\\n1,whenset") \
  X(Str,    Player9_VideoID,  "NonUI,Player9_VideoID,itString,,Player9_VideoID,Player9_VideoID,,whenset") \
  X(Int,    Player9_Volume,   "NonUI,Player9_Volume,itInteger,50,Player9_Volume,Player9_Volume,0\\n100\\n1,whenset") \
  X(Str,    Player10_VideoID, "NonUI,Player10_VideoID,itString,,Player10_VideoID,Player10_VideoID,,whenset") \
  X(Int,    Player10_Volume,  "NonUI,Player10_Volume,itInteger,50,Player10_Volume,Player10_Volume,0\\n100\\n1,whenset") \
  X(Str,    Player11_VideoID, "NonUI,Player11_VideoID,itString,,Player11_VideoID,Player11_VideoID,,whenset") \
  X(Int,    Player11_Volume,  "NonUI,Player11_Volume,itInteger,50,Player11_Volume,Player11_Volume,0\\n100\\n1,whenset") \
  X(Str,    Player12_VideoID, "NonUI,Player12_VideoID,itString,,Player12_VideoID,Player12_VideoID,,whenset") \
  X(Int,    Player12_Volume,  "NonUI,Player12_Volume,itInteger,50,Player12_Volume,Player12_Volume,0\\n100\\n1,whenset") \
  X(Str,    Player13_VideoID, "NonUI,Player13_VideoID,itString,,Player13_VideoID,Player13_VideoID,,whenset") \
  X(Int,    Player13_Volume,  "NonUI,Player13_Volume,itInteger,50,Player13_Volume,Player13_Volume,0\\n100\\n1,whenset") \
  X(Str,    Player14_VideoID, "NonUI,Player14_VideoID,itString,,Player14_VideoID,Player14_VideoID,,whenset") \
  X(Int,    Player14_Volume,  "NonUI,Player14_Volume,itInteger,50,Player14_Volume,Player14_Volume,0\\n100\\n1,whenset") \
  X(Str,    Player15_VideoID, "NonUI,Player15_VideoID,itString,,Player15_VideoID,Player15_VideoID,,whenset") \
  X(Int,    Player15_Volume,  "NonUI,Player15_Volume,itInteger,50,Player15_Volume,Player15_Volume,0\\n100\\n1,whenset") \
  X(Str,    Player16_VideoID, "NonUI,Player16_VideoID,itString,,Player16_VideoID,Player16_VideoID,,whenset") \
  X(Int,    Player16_Volume,  "NonUI,Player16_Volume,itInteger,50,Player16_Volume,Player16_Volume,0\\n100\\n1,whenset") \
  /* The layout in use: its name in the player window's table of layouts. */ \
  X(Str,    Layout,           "NonUI,Layout,itString,2x2,Layout,Layout,,whenset")

#define QUORVANE_GENERAL_ITEMS(X) \
  X(Header, Header_Desktop,       "General,Caption,itHeader,,Desktop,,") \
  X(Bool,   BackupDesktop,        "General,BackupDesktop,itBoolean,1,Save Desktop State,Specify whether Desktop State is saved,") \
  X(Int,    WindowSize,           "General,WindowSize,itStrList,0,Youtube Window size,Specify Youtube main window size (restart required)," \
                                  "HD (1280x720)\\nFHD (1920x1080)\\n4k (3840x2160)") \
  X(Color,  TitleBarColor,        "General,TitleBarColor,itColor,$FF9CBBF3,TitleBarColor,TitleBarColor,") \
  X(Header, Header_GoogleMaps,    "General,Caption,itHeader,,Google Maps,,") \
  X(Bool,   IsJapaneseMode,       "General,IsJapaneseMode,itBoolean,0,Japanese language Mode,Specify Japanese language Mode (restart required),") \
  X(Bool,   SaveMapInfo,          "General,SaveMapInfo,itBoolean,1,save Map info,Specify whether the last Map Info is saved on exit,") \
  X(Header, Header_Video,         "General,Caption,itHeader,,Video,,") \
  X(Color,  VideoBackColor,       "General,BackColor,itColor,$FFA9A9A9,Video background color," \
                                  "Specify Video background color (frame color of each player),") \
  X(Int,    FrameRate,            "General,FrameRate,itInteger,15,Video FrameRate,Specify FrameRate of image prossecing mode,4\\n30\\n1") \
  X(Header, Header_TimeZone,      "General,Caption,itHeader,,TimeZone,,") \
  X(Bool,   ShowLocalTime,        "General,ShowLocalTime,itBoolean,0,Show LocalTime,Show LocalTime on Youtube Window,") \
  X(Str,    TiemZoneOffset,       "General,TiemZoneOffset,itString,0,TiemZone Offset,Specify TimeZone Offset (ex. 0 +8 -4:30),") \
  X(Int,    ClockPosition,        "General,ClockPosition,itStrList,4,Local Time Clock Position,Specify Position of Local Timer Clock Position," \
                                  "LeftBottom\\nRightBottom\\nLeftTop\\nRightTop\\nCenter\\nBottomCenter\\nTopCenter\\nLeftCentr\\nRightCenter") \
  X(Color,  ClockBackColor,       "General,ClockColor,itColor,$A0404040,Clock Background Color,Spcify Clock Background Color,") \
  X(Header, Header_CameraService, "General,Caption,itHeader,,{CameraServiceDomain},,") \
  /* Minutes. */ \
  X(Int,    RtspMeResetInterval,  "General,RtspMeResetInterval,itInteger,30,Reset interval of {CameraServiceDomain} videos," \
                                  " Reset (reload) interval of {CameraServiceDomain} videos (0: never .. 60 minutes),0\\n60\\n5") \
  /* Seconds. */ \
  X(Int,    StallSeconds,         "General,StallSeconds,itInteger,20,Reload a frozen live picture after (s)," \
                                  "Seconds without a new picture before a playing live player is loaded again (0: never),0\\n300\\n5") \
  X(Header, Header_Layouts,       "General,Caption,itHeader,,Layouts,,") \
  /* Seconds. */ \
  X(Int,    TourSeconds,          "General,TourSeconds,itInteger,30,Tour step (s)," \
                                  "Seconds a tour shows each of its steps before it moves on,5\\n3600\\n5,whenset")

#define QUORVANE_CONNECTION_ITEMS(X) \
  X(Str, Accept,            "BasicConnection,Accept,itString," \
                            "text/html\\tapplication/xhtml+xml\\tapplication/xml;q=0.9\\timage/webp\\timage/apng\\t*/*;q=0.8" \
                            "\\tapplication/signed-exchange;v=b3;q=0.9,Accept,Specify Accept request header,") \
  X(Str, AcceptEncoding,    "BasicConnection,AcceptEncoding,itString,gzip\\t deflate\\t br,Accept-Encoding," \
                            "Specify Accept-Encoding request header,") \
  X(Str, AcceptLanguage,    "BasicConnection,AcceptLanguage,itString,en-US;q=0.9\\ten;q=0.8,Accept-Language," \
                            "Specify Accept-Language request header,") \
  X(Str, ContentType,       "BasicConnection,ContentType,itString,application/x-www-form-urlencoded,Content-Type," \
                            "Specify Content-Type request header,") \
  X(Str, Referer,           "BasicConnection,Referer,itString,,Referer,Specify Referer request header,") \
  X(Str, UserAgent,         "BasicConnection,UserAgent,itString,Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 " \
                            "(KHTML\\t like Gecko) Chrome/97.0.4692.99 Safari/537.36 Edg/97.0.1072.76,UserAgent,Specify UserAgent,") \
  X(Str, AcceptCharSet,     "BasicConnection,AcceptCharSet,itString,utf-8,Accept-CharSet,Specify Accept-CharSet request header,") \
  /* Milliseconds. */ \
  X(Int, ConnectionTimeout, "BasicConnection,ConnectTimeout,itInteger,20000,Connect Timeout,Specify Connect Timeout (msec)," \
                            "0\\n30000\\n1000") \
  X(Int, ReadTimeout,       "BasicConnection,ReadTimeout,itInteger,20000,Read Timeout,Specify Read Timeout (msec),0\\n30000\\n1000")

#define QUORVANE_FTP_ITEMS(X) \
  X(Bool, Enabled,      "FTP,Enabled,itBoolean,0,Enabled,Enabled,") \
  X(Str,  UserName,     "FTP,UserName,itString,,UserName,UserName,") \
  X(Str,  Password,     "FTP,Password,itPassword,,Password,Password,") \
  X(Str,  Host,         "FTP,Host,itString,,Host,Host,") \
  X(Int,  Port,         "FTP,Port,itInteger,21,Port,Port,1\\n65535\\n1") \
  X(Str,  DestFolder,   "FTP,DestFolder,itString,,DestFolder,DestFolder,") \
  X(Str,  DestFilename, "FTP,DestFilename,itString,Quorvane.jpg,DestGifFilename,DestGifFilename,") \
  X(Str,  SrcFilename,  "FTP,SrcFilename,itString,Quorvane.jpg,SrcFilename,SrcFilename,") \
  /* The CA certificates (PEM file) the server's certificate is checked */ \
  /* against; empty for the system's CA store. */ \
  X(Str,  CAFile,       "FTP,CAFile,itFile,,CA Certificate File," \
                        "CA certificate file (PEM) that the FTP server's certificate must chain to (empty: the system's CA store),")

// An empty maker's server means the built-in one; an empty camera list means
// the maker's server. MapTiles, MapImagery and Geocoder: the map page's
// street tiles, imagery tiles and address search.
#define QUORVANE_ENDPOINTS_ITEMS(X) \
  X(Str, MakerServer,   "Endpoints,MakerServer,itString,,Maker's server,Base address of the player and map pages (empty: built in),") \
  X(Str, VideoSite,     "Endpoints,VideoSite,itString,https://www.youtube.com,Video site,Base address of the video site,") \
  X(Str, ShortLinks,    "Endpoints,ShortLinks,itString,https://youtu.be,Short links,Base address of the video site's short links,") \
  X(Str, CameraService, "Endpoints,CameraService,itString,{CameraServiceUrl},Camera service,Base address of the camera service,") \
  X(Str, CameraList,    "Endpoints,CameraList,itString,,Camera list,Address of the live-camera list (empty: the maker's server),") \
  X(Str, Cdn,           "Endpoints,Cdn,itString,https://cdn.jsdelivr.net,CDN,Base address of the CDN serving hls.js and the map,") \
  X(Str, MapTiles,      "Endpoints,MapTiles,itString,https://tile.openstreetmap.org,Map tiles,Base address of the street map tiles,") \
  X(Str, MapImagery,    "Endpoints,MapImagery,itString,https://server.arcgisonline.com/ArcGIS/rest/services,Map imagery," \
                        "Base address of the satellite imagery tiles,") \
  X(Str, Geocoder,      "Endpoints,Geocoder,itString,https://nominatim.openstreetmap.org,Geocoder,Base address of the address search,")
// clang-format on

class TOptionsNonUI : public TOptionsItemList {
 public:
  explicit TOptionsNonUI(TMemIniFile* Ini);
  static QStringList Table();
  QUORVANE_OPTIONS_ROWS(QUORVANE_NONUI_ITEMS)

  // The number of players the settings keep.
  static constexpr int PlayerCount = 16;

  // Player 1..PlayerCount: the last video and volume.
  QString PlayerVideoID(int Player) const { return GetStr(int(PlayerRows(Player)[0])); }
  void SetPlayerVideoID(int Player, const QString& V) { SetStr(int(PlayerRows(Player)[0]), V); }
  qint32 PlayerVolume(int Player) const { return GetInt(int(PlayerRows(Player)[1])); }
  void SetPlayerVolume(int Player, qint32 V) { SetInt(int(PlayerRows(Player)[1]), V); }

 private:
  // The rows of player 1..PlayerCount: its video, then its volume. Fails
  // (std::out_of_range) for another number.
  static const std::array<Row, 2>& PlayerRows(int Player);
};

class TOptionsGeneral : public TOptionsItemList {
 public:
  explicit TOptionsGeneral(TMemIniFile* Ini);
  static QStringList Table();
  QUORVANE_OPTIONS_ROWS(QUORVANE_GENERAL_ITEMS)
};

class TOptionsConnection : public TOptionsItemList {
 public:
  explicit TOptionsConnection(TMemIniFile* Ini);
  static QStringList Table();
  QUORVANE_OPTIONS_ROWS(QUORVANE_CONNECTION_ITEMS)
};

class TOptionsFTP : public TOptionsItemList {
 public:
  explicit TOptionsFTP(TMemIniFile* Ini);
  static QStringList Table();
  QUORVANE_OPTIONS_ROWS(QUORVANE_FTP_ITEMS)
};

// The remote base addresses.
class TOptionsEndpoints : public TOptionsItemList {
 public:
  explicit TOptionsEndpoints(TMemIniFile* Ini);
  static QStringList Table();
  QUORVANE_OPTIONS_ROWS(QUORVANE_ENDPOINTS_ITEMS)
};

class TOptions : public QObject {
  Q_OBJECT
 public:
  // Reads "Quorvane.ini" in AppDir and builds the sections.
  TOptions();
  // Frees the sections (each item writes itself into the INI image), then
  // flushes the image to the file.
  ~TOptions() override;

  TOptionsNonUI* NonUI() const { return FOptionsNonUI; }
  TOptionsGeneral* General() const { return FOptionsGeneral; }
  TOptionsConnection* Connection() const { return FOptionsConnection; }
  TOptionsFTP* FTP() const { return FOptionsFTP; }
  TOptionsEndpoints* Endpoints() const { return FOptionsEndpoints; }

  // The sections in file order: NonUI, General, Connection, FTP, Endpoints.
  int SectionCount() const { return int(FClassList.size()); }
  TOptionsItemList* Section(int Index) const { return FClassList.at(size_t(Index)).get(); }

  // Every section into the INI image, then the image to the file.
  void WriteAll();
  // One section into the INI image, then the image to the file. A failed
  // write is not handled here: it throws, and the values stay in memory.
  void WriteSection(TOptionsItemList& Section);
  // Deletes the file, resets every value to its default and writes the file.
  void ClearAll();
  // Deletes the file, empties the image and writes every section anew.
  void CleanAll();

  const QString& IniFilePath() const { return FIniFilePath; }
  TMemIniFile* Ini() const { return FIni.get(); }

 private:
  QString FIniFilePath;
  std::unique_ptr<TMemIniFile> FIni;
  std::vector<std::unique_ptr<TOptionsItemList>> FClassList;
  TOptionsNonUI* FOptionsNonUI = nullptr;
  TOptionsGeneral* FOptionsGeneral = nullptr;
  TOptionsConnection* FOptionsConnection = nullptr;
  TOptionsFTP* FOptionsFTP = nullptr;
  TOptionsEndpoints* FOptionsEndpoints = nullptr;
};

// The program's one settings object, while the program object exists (it
// sets it).
extern TOptions* Options;
