#include "app/MapCtrlUnit.h"

#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "bridge/EdgeGateUnit.h"
#include "bridge/WebViewUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/LiveCamUnit.h"
#include "sources/MakerServerUnit.h"
#include "sources/NetSettingsUnit.h"
#include "sources/RtspMeCamListUnit.h"
#include "stores/LogUnit.h"

QString QuoteScriptString(const QString& Text) {
  QString Quoted;
  Quoted.reserve(Text.size() + 2);
  Quoted += QLatin1Char('\'');
  for (const QChar C : Text) {
    switch (C.unicode()) {
      case u'\'': Quoted += QLatin1String("\\'"); break;
      case u'\\': Quoted += QLatin1String("\\\\"); break;
      case u'\n': Quoted += QLatin1String("\\n"); break;
      case u'\r': Quoted += QLatin1String("\\r"); break;
      case 0x2028: Quoted += QLatin1String("\\u2028"); break;
      case 0x2029: Quoted += QLatin1String("\\u2029"); break;
      default: Quoted += C;
    }
  }
  Quoted += QLatin1Char('\'');
  return Quoted;
}

std::optional<int> MarkerNumber(const QString& Title) {
  const qsizetype Colon = Title.indexOf(QLatin1Char(':'));
  bool Ok = false;
  const int N = (Colon < 0 ? Title : Title.left(Colon)).trimmed().toInt(&Ok);
  return Ok ? std::optional<int>(N) : std::nullopt;
}

QString MapPagePath(bool IsJapaneseMode) {
  return IsJapaneseMode ? QStringLiteral("/quorvane/html/GoogleMaps_v4_edge_jp.html")
                        : QStringLiteral("/quorvane/html/GoogleMaps_v5_edge_en.html");
}

namespace {

// A message box that does not hold up the program while it shows.
void ShowNote(QWidget* Near, const QString& Text) {
  auto* Box = new QMessageBox(QMessageBox::Information, QStringLiteral("Map"), Text, QMessageBox::Ok,
                              Near != nullptr ? Near->window() : nullptr);
  Box->setObjectName(QStringLiteral("MapMessage"));
  Box->setAttribute(Qt::WA_DeleteOnClose);
  Box->setModal(false);
  Box->show();
}

}  // namespace

TMapCtrl::TMapCtrl(TWindowHooks Hooks) : FHooks(std::move(Hooks)) {}

TMapCtrl::~TMapCtrl() {
  StopCamList();
  FSimpleGate.reset();
  FreeBrowser();
}

const TBridgeCallTable& TMapCtrl::BridgeCalls() const {
  static const TBridgeCallTable Table{
      {BridgeCall("ScriptLoaded", &TMapCtrl::ScriptLoaded), BridgeCall("MapLoaded", &TMapCtrl::MapLoaded),
       BridgeCall("MapCenterChanged", &TMapCtrl::MapCenterChanged), BridgeCall("ZoomChanged", &TMapCtrl::ZoomChanged),
       BridgeCall("geocodeError", &TMapCtrl::geocodeError), BridgeCall("MarkerClick", &TMapCtrl::MarkerClick),
       BridgeCall("MapFailed", &TMapCtrl::MapFailed)}};
  return Table;
}

void TMapCtrl::Init(QWidget* WebBrowserBase, QLineEdit* AddressBox, QLineEdit* LatitudeBox, QLineEdit* LongitudeBox,
                    QComboBox* MapTypeComboBox, QToolButton* ClearEditButton, QToolButton* BtnGoto) {
  if (FWebBrowser) return;
  try {
    FWebBrowser = new TEdgeBrowser(WebBrowserBase);
    FWebBrowser->ShowIn(WebBrowserBase);
    FSimpleGate = std::make_unique<TEdgeGate>(this, FWebBrowser.data(), QStringLiteral("delphi"), 0);
    // Each load of the page reports its failures afresh.
    connect(FWebBrowser->View(), &QWebEngineView::loadStarted, this, [this] { FFailuresLogged.clear(); });
    const bool Japanese = Options != nullptr && Options->General()->IsJapaneseMode();
    FWebBrowser->Navigate(QUrl(MakerServerUrl() + MapPagePath(Japanese)));

    FAddressBox = AddressBox;
    FLatitudeBox = LatitudeBox;
    FLongitudeBox = LongitudeBox;
    FMapTypeComboBox = MapTypeComboBox;
    if (MapTypeComboBox != nullptr) {
      if (MapTypeComboBox->count() == 0)
        MapTypeComboBox->addItems({QStringLiteral("roadmap"), QStringLiteral("satellite"), QStringLiteral("hybrid")});
      MapTypeComboBox->setCurrentIndex(0);
      // The list closes with a choice made (or the same one kept).
      connect(MapTypeComboBox, qOverload<int>(&QComboBox::activated), this, &TMapCtrl::ComboBox1ClosePopup);
    }
    if (ClearEditButton != nullptr && AddressBox != nullptr)
      connect(ClearEditButton, &QToolButton::clicked, AddressBox, &QLineEdit::clear);
    if (BtnGoto != nullptr) connect(BtnGoto, &QToolButton::clicked, this, &TMapCtrl::setCenterByAddress);
    if (AddressBox != nullptr) connect(AddressBox, &QLineEdit::returnPressed, this, &TMapCtrl::setCenterByAddress);
  } catch (...) {
    LogException(QStringLiteral("TMapCtrl.Init"));
  }
}

bool TMapCtrl::Visible() const { return FWebBrowser && FWebBrowser->Visible(); }

void TMapCtrl::SetVisible(bool Visible) {
  if (FWebBrowser) FWebBrowser->SetVisible(Visible);
}

void TMapCtrl::ScriptLoaded() { FMapLoaded = true; }

void TMapCtrl::MapLoaded() {
  FMapLoaded = true;
  try {
    if (Options != nullptr && Options->General()->SaveMapInfo()) {
      const float Lat = Options->NonUI()->MapLatitude();
      const float Lon = Options->NonUI()->MapLongitude();
      if (FLatitudeBox) FLatitudeBox->setText(MarkerNumberText(double(Lat)));
      if (FLongitudeBox) FLongitudeBox->setText(MarkerNumberText(double(Lon)));
      if ((Lat != 0 || Lon != 0) && FSimpleGate && FLatitudeBox && FLongitudeBox)
        FSimpleGate->CallScript(
            QStringLiteral("setCenterLatLng(%1,%2)").arg(FLatitudeBox->text(), FLongitudeBox->text()));
    }
    // The markers come whatever the centre setting says.
    PostAppMessage(QStringLiteral("load Live cam list"), Reciever(this, &TMapCtrl::LoadCamList), 0);
  } catch (...) {
    LogException(QStringLiteral("TMapCtrl.MapLoaded"));
  }
}

void TMapCtrl::MapCenterChanged(const QString& Lat, const QString& Lon) {
  if (!Lat.isEmpty() && FLatitudeBox) FLatitudeBox->setText(Lat);
  if (!Lon.isEmpty() && FLongitudeBox) FLongitudeBox->setText(Lon);
}

void TMapCtrl::ZoomChanged(const QString&) {}

void TMapCtrl::geocodeError(const QString& Value) {
  ShowNote(FWebBrowser ? FWebBrowser->View() : nullptr, QStringLiteral("geocode error: ") + Value);
}

void TMapCtrl::MarkerClick(const QString& Title) {
  if (const std::optional<int> N = MarkerNumber(Title); N && FHooks.MarkerClick) FHooks.MarkerClick(*N);
}

void TMapCtrl::MapFailed(const QString& Kind) {
  try {
    const TNetSettings Net = CurrentNetSettings();
    QString What;
    if (Kind == QLatin1String("code"))
      What = QStringLiteral("the map library did not load from the CDN ") + Net.Cdn;
    else if (Kind == QLatin1String("tiles"))
      What = QStringLiteral("map tiles did not load from ") +
             (FMapType == TMapType::mtRoadmap ? Net.MapTiles : Net.MapImagery);
    else
      return;
    if (FFailuresLogged.contains(Kind)) return;
    FFailuresLogged.insert(Kind);
    LogError(QStringLiteral("TMapCtrl.MapFailed"), What);
  } catch (...) {
    LogException(QStringLiteral("TMapCtrl.MapFailed"));
  }
}

void TMapCtrl::SetMarkerJson(const QString& JsonData, int Part, int Parts) {
  if (!FSimpleGate) return;
  const QString Script = QStringLiteral("setMarkers(%1,%2,%3)").arg(QuoteScriptString(JsonData)).arg(Part).arg(Parts);
  if (Part + 1 < Parts) {
    FSimpleGate->CallScript(Script);
    return;
  }
  QPointer<TMapCtrl> Self(this);
  FSimpleGate->CallScript(Script, [Self](const QString& Answer) {
    if (!Self || Answer.isEmpty()) return;
    emit Self->MarkersSet(Answer);
    ShowNote(Self->FWebBrowser ? Self->FWebBrowser->View() : nullptr, QStringLiteral("Marker count: ") + Answer);
  });
}

void TMapCtrl::LoadCamList(PAppMessage) {
  try {
    if (CamListRunning() || AppClosing) return;
    StopCamList();
    StartCamList();
  } catch (...) {
    LogException(QStringLiteral("TMapCtrl.LoadCamList"));
  }
}

void TMapCtrl::CamListChanged() {
  try {
    StopCamList();
    if (FMapLoaded && !AppClosing) StartCamList();
  } catch (...) {
    LogException(QStringLiteral("TMapCtrl.CamListChanged"));
  }
}

void TMapCtrl::StartCamList() {
  QPointer<TMapCtrl> Self(this);
  auto* Worker = new TRtspMeCamList(
      this,
      [Self](const QString& Json, int Part, int Parts) {
        if (Self) Self->SetMarkerJson(Json, Part, Parts);
      },
      [Self](int Index) {
        if (Self && Self->FHooks.SetThumbnailImage) Self->FHooks.SetThumbnailImage(Index);
      });
  if (FRowsInViewKnown) Worker->WantRows(FRowsInViewFirst, FRowsInViewLast);
  FRtspMeCamList = Worker;
  connect(Worker, &QThread::finished, this, &TMapCtrl::RtspMeCamListOnTerminate);
  connect(Worker, &TRtspMeCamList::BusyChanged, this, [this, Worker] {
    if (Worker == FRtspMeCamList && FHooks.CamListRunning) FHooks.CamListRunning(CamListRunning());
  });
  if (FHooks.CamListRunning) FHooks.CamListRunning(true);
  Worker->start();
}

void TMapCtrl::SetRowsInView(int First, int Last) {
  FRowsInViewKnown = true;
  FRowsInViewFirst = First;
  FRowsInViewLast = Last;
  if (FRtspMeCamList) FRtspMeCamList->WantRows(First, Last);
}

void TMapCtrl::RtspMeCamListOnTerminate() {
  FRtspMeCamList = nullptr;
  if (FHooks.CamListRunning) FHooks.CamListRunning(false);
}

void TMapCtrl::StopCamList() {
  if (TRtspMeCamList* Worker = FRtspMeCamList.data()) {
    FRtspMeCamList = nullptr;
    disconnect(Worker, nullptr, this, nullptr);
    if (FHooks.CamListRunning) FHooks.CamListRunning(false);
    Worker->Cancel();
    Worker->wait();
    delete Worker;
  }
}

void TMapCtrl::ComboBox1ClosePopup() {
  try {
    if (!FMapTypeComboBox || !FMapLoaded || !FSimpleGate) return;
    const int Index = FMapTypeComboBox->currentIndex();
    if (Index < 0 || Index == int(FMapType)) return;
    FMapType = TMapType(Index);
    FSimpleGate->CallScript(QStringLiteral("changeMapType(") + QuoteScriptString(FMapTypeComboBox->currentText()) +
                            QLatin1Char(')'));
  } catch (...) {
    LogException(QStringLiteral("TMapCtrl.ComboBox1ClosePopup"));
  }
}

void TMapCtrl::setCenterByAddress() {
  try {
    if (!FMapLoaded || !FSimpleGate || !FAddressBox || FAddressBox->text().isEmpty()) return;
    FSimpleGate->CallScript(QStringLiteral("setCenterByAddress(") + QuoteScriptString(FAddressBox->text()) +
                            QLatin1Char(')'));
  } catch (...) {
    LogException(QStringLiteral("TMapCtrl.SpeedButton3Click"));
  }
}

void TMapCtrl::SaveMapInfo() {
  try {
    if (Options == nullptr) return;
    const auto Store = [](QLineEdit* Box, const std::function<void(float)>& Set) {
      if (Box == nullptr || Box->text().isEmpty()) return;
      QLocale Point = QLocale::c();  // "50.45" whatever the user's locale; "1,000" is no number
      Point.setNumberOptions(QLocale::RejectGroupSeparator);
      bool Ok = false;
      const double V = Point.toDouble(Box->text().trimmed(), &Ok);
      if (Ok) Set(float(V));
    };
    Store(FLatitudeBox, [](float V) { Options->NonUI()->SetMapLatitude(V); });
    Store(FLongitudeBox, [](float V) { Options->NonUI()->SetMapLongitude(V); });
  } catch (...) {
    LogException(QStringLiteral("TMapCtrl.SaveMapInfo"));
  }
}

void TMapCtrl::FreeBrowser() {
  try {
    FSimpleGate.reset();
    TEdgeBrowser* Doomed = FWebBrowser.data();
    FWebBrowser = nullptr;
    delete Doomed;
  } catch (...) {
  }
}
