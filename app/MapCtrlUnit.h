#pragma once
// The map view of the "Map" tab: the map page in its own web view, the
// bridge to it, the tab's address, latitude, longitude and map-type boxes,
// and the camera-list worker that hands the page its markers.
//
// Only the page this controller loaded may call it, and only through the
// table in BridgeCalls(). Every text sent to the page goes inside a
// single-quoted script string built by QuoteScriptString, so nothing the
// camera list or the user supplies can end the string early.
//
// The controller owns its web view, its bridge and, while it runs, the
// camera-list worker; destroying the controller cancels that worker and
// waits for it, so nothing the worker touches is used after it is freed.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

#include "core/AppMessageUnit.h"
#include "bridge/BridgeCallsUnit.h"
#include "bridge/WebViewUnit.h"
#include "sources/RtspMeCamListUnit.h"

class QComboBox;
class QLineEdit;
class QToolButton;
class QWidget;
class TEdgeBrowser;
class TEdgeGate;

enum class TMapType { mtRoadmap, mtSatellite, mtHybrid };

// Text as a single-quoted script string: a backslash before every "'" and
// "\", and the line ends a script string cannot hold (CR, LF, U+2028,
// U+2029) written as escapes, so the page receives exactly Text.
QString QuoteScriptString(const QString& Text);

// The leading number of a marker's title ("12:Camera" -> 12), if any.
std::optional<int> MarkerNumber(const QString& Title);

// The path of the map page below the maker's server for a language mode.
QString MapPagePath(bool IsJapaneseMode);

class TMapCtrl : public QObject, public TBridgeReceiver {
  Q_OBJECT
 public:
  // What the control window does for the map: select camera N of its list,
  // show camera N's new thumbnail, and enable or disable its
  // camera-download button while a worker runs.
  struct TWindowHooks {
    std::function<void(int)> MarkerClick;
    std::function<void(int)> SetThumbnailImage;
    std::function<void(bool)> CamListRunning;
  };

  explicit TMapCtrl(TWindowHooks Hooks);
  ~TMapCtrl() override;

  void Init(QWidget* WebBrowserBase, QLineEdit* AddressBox, QLineEdit* LatitudeBox, QLineEdit* LongitudeBox,
            QComboBox* MapTypeComboBox, QToolButton* ClearEditButton, QToolButton* BtnGoto);
  bool Visible() const;
  void SetVisible(bool Visible);
  void SaveMapInfo();
  void FreeBrowser();

  // Hands the page part Part (from 0) of Parts of the marker JSON; the last
  // part makes the page show them all and answer their number. Called on the
  // main thread by the camera-list worker.
  void SetMarkerJson(const QString& JsonData, int Part = 0, int Parts = 1);
  // Starts a camera-list run unless one is busy; a run that only waits for
  // rows to come into view is replaced (the download button).
  void LoadCamList(PAppMessage AppMessage);
  // The camera list was made anew: a run ends, and a new one starts once the
  // map has loaded.
  void CamListChanged();
  // The rows First to Last of the camera list are in view (-1, -1: none):
  // the run fetches their thumbnails, and those of a few rows around them.
  void SetRowsInView(int First, int Last);
  // Cancels a running camera-list run and waits for it to end.
  void StopCamList();

  // Called by the map page.
  void ScriptLoaded();
  void MapLoaded();
  void MapCenterChanged(const QString& Lat, const QString& Lon);
  void ZoomChanged(const QString& ZoomLevel);
  void geocodeError(const QString& Value);
  void MarkerClick(const QString& Title);
  // The page could not load a part of the map and says so in its own note:
  // Kind "code" (the map library from the CDN) or "tiles". Logged once per
  // kind while the page stays loaded.
  void MapFailed(const QString& Kind);

  const TBridgeCallTable& BridgeCalls() const override;

  bool MapIsLoaded() const { return FMapLoaded; }
  TMapType MapType() const { return FMapType; }
  // A run has markers or thumbnails of rows in view still to hand over.
  bool CamListRunning() const { return FRtspMeCamList && FRtspMeCamList->Busy(); }
  TEdgeBrowser* WebBrowser() const { return FWebBrowser.data(); }
  TEdgeGate* Gate() const { return FSimpleGate.get(); }

 signals:
  // The page's answer to the last markers it was given (the marker count).
  void MarkersSet(const QString& Answer);

 private:
  void ComboBox1ClosePopup();
  void setCenterByAddress();
  void RtspMeCamListOnTerminate();
  void StartCamList();

  TWindowHooks FHooks;
  QPointer<TEdgeBrowser> FWebBrowser;
  std::unique_ptr<TEdgeGate> FSimpleGate;
  QPointer<QLineEdit> FAddressBox;
  QPointer<QLineEdit> FLatitudeBox;
  QPointer<QLineEdit> FLongitudeBox;
  QPointer<QComboBox> FMapTypeComboBox;
  bool FMapLoaded = false;
  TMapType FMapType = TMapType::mtRoadmap;
  QPointer<TRtspMeCamList> FRtspMeCamList;
  int FRowsInViewFirst = 0, FRowsInViewLast = -1;
  bool FRowsInViewKnown = false;
  QSet<QString> FFailuresLogged;  // the kinds MapFailed logged for this page load
};
