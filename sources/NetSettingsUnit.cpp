/*
 * Gathers the connection and endpoint options into one plain struct, so that worker threads never
 * read the live options object. A call on the main thread collects afresh and stores the result; a
 * call elsewhere copies what was stored last. A changed option therefore reaches workers only
 * after the next main-thread call.
 */
#include "sources/NetSettingsUnit.h"

#include <QCoreApplication>
#include <QThread>
#include <mutex>

#include "settings/OptionsUnit.h"

namespace {

// Guards Snapshot and HaveSnapshot, which change together.
std::mutex SnapshotMutex;
bool HaveSnapshot = false;
TNetSettings Snapshot;

TNetSettings Collect(const TOptionsConnection& C, const TOptionsEndpoints& E) {
  TNetSettings S;
  S.Accept = C.Accept();
  S.AcceptEncoding = C.AcceptEncoding();
  S.AcceptLanguage = C.AcceptLanguage();
  S.UserAgent = C.UserAgent();
  S.ConnectTimeout = C.ConnectionTimeout();
  S.ReadTimeout = C.ReadTimeout();
  S.VideoSite = E.VideoSite();
  S.ShortLinks = E.ShortLinks();
  S.CameraService = E.CameraService();
  S.MakerServer = E.MakerServer();
  S.CameraList = E.CameraList();
  S.Cdn = E.Cdn();
  S.MapTiles = E.MapTiles();
  S.MapImagery = E.MapImagery();
  S.Geocoder = E.Geocoder();
  return S;
}

// False on every thread while no application object exists.
bool OnMainThread() {
  const QCoreApplication* App = QCoreApplication::instance();
  return App != nullptr && QThread::currentThread() == App->thread();
}

}  // namespace

TNetSettings DefaultNetSettings() {
  TOptionsConnection Connection(nullptr);
  TOptionsEndpoints Endpoints(nullptr);
  Connection.Reset();
  Endpoints.Reset();
  return Collect(Connection, Endpoints);
}

TNetSettings CurrentNetSettings() {
  static const TNetSettings Defaults = DefaultNetSettings();
  if (OnMainThread()) {
    // With the options object or either group missing, the defaults are returned and also replace
    // an earlier snapshot.
    const bool Have = Options != nullptr && Options->Connection() != nullptr && Options->Endpoints() != nullptr;
    TNetSettings Fresh = Have ? Collect(*Options->Connection(), *Options->Endpoints()) : Defaults;
    // Locked only after collecting, so workers wait for no more than a copy.
    std::lock_guard<std::mutex> Lock(SnapshotMutex);
    Snapshot = Fresh;
    HaveSnapshot = true;
    return Fresh;
  }
  std::lock_guard<std::mutex> Lock(SnapshotMutex);
  return HaveSnapshot ? Snapshot : Defaults;
}
