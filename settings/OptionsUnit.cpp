#include "settings/OptionsUnit.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFile>
#include <QToolButton>
#include <QUrl>

#include "settings/IniFileUnit.h"
#include "widgets/ScrollBoxUnit.h"
#include "stores/LogUnit.h"

TOptions* Options = nullptr;

const char* const DefaultCameraServiceUrl = "https://rtsp.me";

QString CameraServiceDomain() { return QUrl(QString::fromLatin1(DefaultCameraServiceUrl)).host(); }

namespace {
constexpr int MenuButtonWidth = 72;
}

// ------------------------------------------------------------------ sections

QStringList TOptionsNonUI::Table() {
  QStringList T{
      "NonUI,IsDebug,itBoolean,0,IsDebug,IsDebug,",
      "NonUI,MainFormLeft,itInteger,0,MainForm Left,MainForm Left position,-10000\\n20000\\n50",
      "NonUI,MainFormTop,itInteger,0,MainForm Top,Form MainTop position,-10000\\n20000\\n50",
      "NonUI,YoutubeFormLeft,itInteger,200,YoutubeForm Left,YoutubeForm Left position,-10000\\n20000\\n50",
      "NonUI,YoutubeFormTop,itInteger,100,YoutubeForm Top,YoutubeForm Top position,-10000\\n20000\\n50",
      "NonUI,MapLatitude,itSingle,0,MapLatitude,MapLatitude,",
      "NonUI,MapLongitude,itSingle,0,MapLongitude,MapLongitude,",
      "NonUI,MapZommLevel,itInteger,0,MapZommLevel,MapZommLevel,",
  };
  for (int P = 1; P <= 4; ++P) {
    T << QStringLiteral("NonUI,Player%1_VideoID,itString,,Player%1_VideoID,Player%1_VideoID,").arg(P)
      << QStringLiteral("NonUI,Player%1_Volume,itInteger,50,Player%1_Volume,Player%1_Volume,0\\n100\\n1").arg(P);
  }
  T << "NonUI,AutoSaveJpg,itBoolean,0,AutoSaveJpg,AutoSaveJpg,"
    << "NonUI,FTPInterval,itInteger,60,FTPInterval,FTPInterval,30\\n600\\n15";
  return T;
}

TOptionsNonUI::TOptionsNonUI(TMemIniFile* Ini, TVertScrollBox* Parent, TNotifyEvent OnChange)
    : TOptionsItemList(Ini, Parent, std::move(OnChange)) {
  AddItems(Table(), QStringLiteral("TOptionsNonUI.Create"));
}

QStringList TOptionsGeneral::Table() {
  const QString Domain = CameraServiceDomain();
  return {
      "General,Caption,itHeader,,Desktop,,",
      "General,BackupDesktop,itBoolean,1,Save Desktop State,Specify whether Desktop State is saved,",
      "General,WindowSize,itStrList,0,Youtube Window size,Specify Youtube main window size (restart required),"
      "HD (1280x720)\\nFHD (1920x1080)\\n4k (3840x2160)",
      "General,TitleBarColor,itColor,$FF9CBBF3,TitleBarColor,TitleBarColor,",
      "General,Caption,itHeader,,Google Maps,,",
      "General,IsJapaneseMode,itBoolean,0,Japanese language Mode,Specify Japanese language Mode (restart required),",
      "General,SaveMapInfo,itBoolean,1,save Map info,Specify whether the last Map Info is saved on exit,",
      "General,Caption,itHeader,,Video,,",
      "General,BackColor,itColor,$FFA9A9A9,Video background color,"
      "Specify Video background color (frame color of each player),",
      "General,FrameRate,itInteger,15,Video FrameRate,Specify FrameRate of image prossecing mode,4\\n30\\n1",
      "General,Caption,itHeader,,TimeZone,,",
      "General,ShowLocalTime,itBoolean,0,Show LocalTime,Show LocalTime on Youtube Window,",
      "General,TiemZoneOffset,itString,0,TiemZone Offset,Specify TimeZone Offset (ex. 0 +8 -4:30),",
      "General,ClockPosition,itStrList,4,Local Time Clock Position,Specify Position of Local Timer Clock Position,"
      "LeftBottom\\nRightBottom\\nLeftTop\\nRightTop\\nCenter\\nBottomCenter\\nTopCenter\\nLeftCentr\\nRightCenter",
      "General,ClockColor,itColor,$A0404040,Clock Background Color,Spcify Clock Background Color,",
      QStringLiteral("General,Caption,itHeader,,%1,,").arg(Domain),
      QStringLiteral("General,RtspMeResetInterval,itInteger,30,Reset interval of %1 videos,"
                     " Reset (reload) interval of %1 videos (0: never .. 60 minutes),0\\n60\\n5")
          .arg(Domain),
  };
}

TOptionsGeneral::TOptionsGeneral(TMemIniFile* Ini, TVertScrollBox* Parent, TNotifyEvent OnChange)
    : TOptionsItemList(Ini, Parent, std::move(OnChange)) {
  FOptionsClassName = QStringLiteral("General");
  AddItems(Table(), QStringLiteral("TOptionsGeneral.Create"));
}

QStringList TOptionsConnection::Table() {
  return {
      "BasicConnection,Accept,itString,"
      "text/html\\tapplication/xhtml+xml\\tapplication/xml;q=0.9\\timage/webp\\timage/apng\\t*/*;q=0.8"
      "\\tapplication/signed-exchange;v=b3;q=0.9,Accept,Specify Accept request header,",
      "BasicConnection,AcceptEncoding,itString,gzip\\t deflate\\t br,Accept-Encoding,"
      "Specify Accept-Encoding request header,",
      "BasicConnection,AcceptLanguage,itString,en-US;q=0.9\\ten;q=0.8,Accept-Language,"
      "Specify Accept-Language request header,",
      "BasicConnection,ContentType,itString,application/x-www-form-urlencoded,Content-Type,"
      "Specify Content-Type request header,",
      "BasicConnection,Referer,itString,,Referer,Specify Referer request header,",
      "BasicConnection,UserAgent,itString,Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
      "(KHTML\\t like Gecko) Chrome/97.0.4692.99 Safari/537.36 Edg/97.0.1072.76,UserAgent,Specify UserAgent,",
      "BasicConnection,AcceptCharSet,itString,utf-8,Accept-CharSet,Specify Accept-CharSet request header,",
      "BasicConnection,ConnectTimeout,itInteger,20000,Connect Timeout,Specify Connect Timeout (msec),"
      "0\\n30000\\n1000",
      "BasicConnection,ReadTimeout,itInteger,20000,Read Timeout,Specify Read Timeout (msec),0\\n30000\\n1000",
  };
}

TOptionsConnection::TOptionsConnection(TMemIniFile* Ini, TVertScrollBox* Parent, TNotifyEvent OnChange)
    : TOptionsItemList(Ini, Parent, std::move(OnChange)) {
  FOptionsClassName = QStringLiteral("Connection");
  AddItems(Table(), QStringLiteral("TOptionsConnection.Create"));
}

QStringList TOptionsFTP::Table() {
  return {
      "FTP,Enabled,itBoolean,0,Enabled,Enabled,",
      "FTP,UserName,itString,,UserName,UserName,",
      "FTP,Password,itPassword,,Password,Password,",
      "FTP,Host,itString,,Host,Host,",
      "FTP,Port,itInteger,21,Port,Port,0\\n999\\n1",
      "FTP,DestFolder,itString,,DestFolder,DestFolder,",
      "FTP,DestFilename,itString,Quorvane.jpg,DestGifFilename,DestGifFilename,",
      "FTP,SrcFilename,itString,Quorvane.jpg,SrcFilename,SrcFilename,",
      "FTP,CAFile,itFile,,CA Certificate File,"
      "CA certificate file (PEM) that the FTP server's certificate must chain to (empty: the system's CA store),",
  };
}

TOptionsFTP::TOptionsFTP(TMemIniFile* Ini, TVertScrollBox* Parent, TNotifyEvent OnChange)
    : TOptionsItemList(Ini, Parent, std::move(OnChange)) {
  FOptionsClassName = QStringLiteral("FTP");
  AddItems(Table(), QStringLiteral("TOptionsFTP.Create"));
}

QStringList TOptionsEndpoints::Table() {
  return {
      "Endpoints,MakerServer,itString,,Maker's server,Base address of the player and map pages (empty: built in),",
      "Endpoints,VideoSite,itString,https://www.youtube.com,Video site,Base address of the video site,",
      "Endpoints,ShortLinks,itString,https://youtu.be,Short links,Base address of the video site's short links,",
      QStringLiteral("Endpoints,CameraService,itString,%1,Camera service,Base address of the camera service,")
          .arg(QString::fromLatin1(DefaultCameraServiceUrl)),
      "Endpoints,CameraList,itString,,Camera list,Address of the live-camera list (empty: the maker's server),",
      "Endpoints,Cdn,itString,https://cdn.jsdelivr.net,CDN,Base address of the CDN serving hls.js and the map,",
      "Endpoints,MapTiles,itString,https://tile.openstreetmap.org,Map tiles,Base address of the street map tiles,",
      "Endpoints,MapImagery,itString,https://server.arcgisonline.com/ArcGIS/rest/services,Map imagery,"
      "Base address of the satellite imagery tiles,",
      "Endpoints,Geocoder,itString,https://nominatim.openstreetmap.org,Geocoder,Base address of the address search,",
  };
}

TOptionsEndpoints::TOptionsEndpoints(TMemIniFile* Ini, TVertScrollBox* Parent, TNotifyEvent OnChange)
    : TOptionsItemList(Ini, Parent, std::move(OnChange)) {
  AddItems(Table(), QStringLiteral("TOptionsEndpoints.Create"));
}

// ------------------------------------------------------------------ TOptions

TOptions::TOptions(TVertScrollBox* ControlParent, THorzScrollBox* MenuBase, QAbstractButton* ApplyButton,
                   QAbstractButton* CancelButton, QAbstractButton* DefaultButton)
    : FControlParent(ControlParent),
      FApplyButton(ApplyButton),
      FCancelButton(CancelButton),
      FDefaultButton(DefaultButton),
      FMenuBase(MenuBase) {
  try {
    if (FApplyButton) connect(FApplyButton, &QAbstractButton::clicked, this, &TOptions::ApplyClick);
    if (FCancelButton) connect(FCancelButton, &QAbstractButton::clicked, this, &TOptions::CancelClick);
    if (FDefaultButton) connect(FDefaultButton, &QAbstractButton::clicked, this, &TOptions::DefaultClick);

    FIniFilePath = AppDir + QStringLiteral("/Quorvane.ini");
    FIni = std::make_unique<TMemIniFile>(FIniFilePath);
    if (!FIni->LoadError().isEmpty())
      LogError(QStringLiteral("TOptions.Create"),
               QStringLiteral("Quorvane.ini could not be read (%1); the defaults are used").arg(FIni->LoadError()));
    if (FIni->DroppedLines() > 0)
      LogError(QStringLiteral("TOptions.Create"),
               QStringLiteral("Quorvane.ini: %1 unreadable lines were ignored").arg(FIni->DroppedLines()));
    FDebug = FIni->ReadBool(QStringLiteral("NonUI"), QStringLiteral("IsDebug"), false);

    if (FCancelButton) FCancelButton->setEnabled(false);
    if (FApplyButton) FApplyButton->setEnabled(false);

    const TNotifyEvent Changed = [this](QObject* Sender) { PageChange(Sender); };
    FOptionsNonUI = new TOptionsNonUI(FIni.get(), FControlParent, Changed);
    AddSection(FOptionsNonUI, QString(), false);
    FOptionsGeneral = new TOptionsGeneral(FIni.get(), FControlParent, Changed);
    AddSection(FOptionsGeneral, FOptionsGeneral->OptionsClassName(), true);
    FOptionsConnection = new TOptionsConnection(FIni.get(), FControlParent, Changed);
    AddSection(FOptionsConnection, FOptionsConnection->OptionsClassName(), true);
    FOptionsFTP = new TOptionsFTP(FIni.get(), FControlParent, Changed);
    AddSection(FOptionsFTP, FOptionsFTP->OptionsClassName(), FDebug);
    FOptionsEndpoints = new TOptionsEndpoints(FIni.get(), FControlParent, Changed);
    AddSection(FOptionsEndpoints, QString(), false);
    FFirstButton = FButtonList.isEmpty() ? nullptr : FButtonList.first();
  } catch (...) {
    LogException(QStringLiteral("TOptions.Create"));
  }
}

void TOptions::AddSection(TOptionsItemList* Section, const QString& MenuCaption, bool WithButton) {
  const int Tag = int(FClassList.size());
  FClassList.emplace_back(Section);
  if (!WithButton || FMenuBase == nullptr) return;
  auto* Button = new QToolButton;
  Button->setObjectName(QStringLiteral("MenuButton_") + MenuCaption);
  Button->setText(MenuCaption);
  Button->setProperty("Tag", Tag);
  Button->setFixedWidth(MenuButtonWidth);
  QFont Font = Button->font();
  Font.setPixelSize(11);
  Button->setFont(Font);
  Button->setCheckable(true);
  Button->setAutoExclusive(true);
  Button->setToolTip(QStringLiteral("Scroll with a mouse wheel"));
  FMenuBase->AddItem(Button);
  connect(Button, &QToolButton::clicked, this, [this, Button] { MenuButtonClick(Button); });
  FButtonList.append(Button);
}

TOptions::~TOptions() {
  try {
    for (QToolButton* Button : FButtonList) delete Button;
    FButtonList.clear();
    FFirstButton = nullptr;
  } catch (...) {
    LogException(QStringLiteral("TOptions.Destroy(ButtonList)"));
  }
  try {
    FCurrentItemList = nullptr;
    FClassList.clear();  // every item writes itself into the image
  } catch (...) {
    LogException(QStringLiteral("TOptions.Destroy(ClassList)"));
  }
  try {
    if (FIni) FIni->UpdateFile();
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

void TOptions::FirstButtonClick() {
  if (FFirstButton == nullptr) return;
  FFirstButton->setChecked(true);
  MenuButtonClick(FFirstButton);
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

void TOptions::CleanAll() {
  try {
    if (QFile::exists(FIniFilePath)) QFile::remove(FIniFilePath);
    FIni->Clear();
    WriteAll();
  } catch (...) {
    LogException(QStringLiteral("TOptions.CeanAll"));
  }
}

bool TOptions::PageActive() const {
  return FControlParent != nullptr && FControlParent->isVisibleTo(FControlParent->window());
}

void TOptions::MenuButtonClick(QToolButton* Button) {
  try {
    if (FCurrentItemList != nullptr && FMenuBase != nullptr && FMenuBase->isEnabled()) FCurrentItemList->FreeControls();
    const int Tag = Button->property("Tag").toInt();
    if (Tag < 0 || Tag >= int(FClassList.size())) return;
    FCurrentItemList = FClassList[size_t(Tag)].get();
    FCurrentItemList->CreateControls();
    if (FControlParent != nullptr) FControlParent->ScrollToTopLeft();
  } catch (...) {
    LogException(QStringLiteral("TOptions.MenuButtonClick"));
  }
}

void TOptions::PageChange(QObject*) {
  if (!PageActive()) return;
  if (FApplyButton) FApplyButton->setEnabled(true);
  if (FCancelButton) FCancelButton->setEnabled(true);
  if (FMenuBase) FMenuBase->setEnabled(false);
}

void TOptions::ApplyClick() {
  if (!PageActive() || FCurrentItemList == nullptr) return;
  FCurrentItemList->SetControlToValue();
  if (FCancelButton) FCancelButton->setEnabled(false);
  if (FApplyButton) FApplyButton->setEnabled(false);
  if (FMenuBase) FMenuBase->setEnabled(true);
  FCurrentItemList->WriteIni();
  // A failed write is not handled here: it reaches the application's
  // handler of unhandled failures, and the values stay applied in memory.
  FIni->UpdateFile();
}

void TOptions::CancelClick() {
  if (!PageActive() || FCurrentItemList == nullptr) return;
  FCurrentItemList->SetValueToControl();
  if (FCancelButton) FCancelButton->setEnabled(false);
  if (FApplyButton) FApplyButton->setEnabled(false);
  if (FMenuBase) FMenuBase->setEnabled(true);
}

void TOptions::DefaultClick() {
  if (!PageActive() || FCurrentItemList == nullptr) return;
  FCurrentItemList->SetDefaultValueToControl();
  if (FCancelButton) FCancelButton->setEnabled(true);
  if (FApplyButton) FApplyButton->setEnabled(true);
  if (FMenuBase) FMenuBase->setEnabled(true);
}
