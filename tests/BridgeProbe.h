/*
 * Records bridge calls as text, so a test can compare the exact sequence and arguments a page
 * produced. A call name is looked up through the table from BridgeCalls(); the derived receiver's
 * table links to the base table, so one object carries entries from both levels. The pump works
 * separately: it installs its own queue as the global AppMessageQueue and serves it from a timer,
 * which needs a running event loop.
 */
#pragma once
// A receiver for bridge tests: records every call pages make on it, and a
// message pump that serves the deferred-message queue like the control
// window's tick.

#include <QStringList>
#include <QTimer>
#include <stdexcept>

#include "core/AppMessageUnit.h"
#include "bridge/BridgeCallsUnit.h"

class TProbeBase : public QObject, public TBridgeReceiver {
 public:
  QStringList Calls;
  void ScriptLoaded() { Calls << QStringLiteral("ScriptLoaded()"); }
  void PlayerReady() { Calls << QStringLiteral("Base.PlayerReady()"); }
  // Function-local static, so its address stays valid until the program ends; the derived table
  // keeps a pointer to it.
  static const TBridgeCallTable& BaseTable() {
    static const TBridgeCallTable Table{{BridgeCall("ScriptLoaded", &TProbeBase::ScriptLoaded),
                                         BridgeCall("PlayerReady", &TProbeBase::PlayerReady)}};
    return Table;
  }
  const TBridgeCallTable& BridgeCalls() const override { return BaseTable(); }
};

class TProbe : public TProbeBase {
 public:
  // Hides the base method, which isn't virtual. The recorded text tells which table entry was
  // used: "PlayerReady()" for this one, "Base.PlayerReady()" for the base one.
  void PlayerReady() { Calls << QStringLiteral("PlayerReady()"); }
  void PlayerStateChanged(int State) { Calls << QStringLiteral("PlayerStateChanged(%1)").arg(State); }
  void OnError(int Code) { Calls << QStringLiteral("OnError(%1)").arg(Code); }
  void MarkerClick(const QString& Title) { Calls << QStringLiteral("MarkerClick(%1)").arg(Title); }
  void MapLoaded() { Calls << QStringLiteral("MapLoaded()"); }
  void MapCenterChanged(const QString& Lat, const QString& Lon) {
    // Both values go in with one arg() call, so a "%2" inside Lat stays as text.
    Calls << QStringLiteral("MapCenterChanged(%1,%2)").arg(Lat, Lon);
  }
  void ZoomChanged(const QString& Level) { Calls << QStringLiteral("ZoomChanged(%1)").arg(Level); }
  void geocodeError(const QString& Value) { Calls << QStringLiteral("geocodeError(%1)").arg(Value); }
  void SetFlag(bool On) { Calls << QStringLiteral("SetFlag(%1)").arg(On ? "true" : "false"); }
  void SetLevel(double Level) { Calls << QStringLiteral("SetLevel(%1)").arg(Level); }
  // Records nothing; the exception is its only effect.
  void Fail() { throw std::runtime_error("failing call"); }
  const TBridgeCallTable& BridgeCalls() const override {
    static const TBridgeCallTable Table{{BridgeCall("PlayerReady", &TProbe::PlayerReady),
                                         BridgeCall("PlayerStateChanged", &TProbe::PlayerStateChanged),
                                         BridgeCall("OnError", &TProbe::OnError),
                                         BridgeCall("MarkerClick", &TProbe::MarkerClick),
                                         BridgeCall("MapLoaded", &TProbe::MapLoaded),
                                         BridgeCall("MapCenterChanged", &TProbe::MapCenterChanged),
                                         BridgeCall("ZoomChanged", &TProbe::ZoomChanged),
                                         BridgeCall("geocodeError", &TProbe::geocodeError),
                                         BridgeCall("SetFlag", &TProbe::SetFlag),
                                         BridgeCall("SetLevel", &TProbe::SetLevel),
                                         BridgeCall("Fail", &TProbe::Fail)},
                                        &BaseTable()};
    return Table;
  }
};

// Serves AppMessageQueue every 100 ms while it exists.
class TMessagePump {
 public:
  // AppMessageQueue is one global pointer, so keep one pump alive at a time: a second would take
  // over the pointer, and the first to go would null it.
  TMessagePump() {
    AppMessageQueue = &FQueue;
    FTimer.setInterval(100);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      // An exception must not leave a slot into Qt's event loop. A failing message therefore ends
      // only this tick, and the timer fires again.
      try {
        ServeAppMessages(AppMessageQueue, FParked, [] { return Now(); });
      } catch (...) {
      }
    });
    FTimer.start();
  }
  ~TMessagePump() {
    // Ticks stop before the pointer is cleared, and the pointer is cleared before the queue it
    // refers to is destroyed.
    FTimer.stop();
    AppMessageQueue = nullptr;
  }

 private:
  TAppMessageQueue FQueue;
  TAppMessageList FParked;
  QTimer FTimer;
};
