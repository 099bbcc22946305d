#include "sources/LookupUnit.h"

#include <QCoreApplication>
#include <QRunnable>
#include <QThreadPool>

#include "sources/HttpClientUnit.h"
#include "stores/LogUnit.h"

namespace {

// Four players, each with at most one lookup of its own, the camera list and
// a spare: a lookup never waits behind another one's server.
constexpr int LookupThreads = 8;

QThreadPool& LookupPool() {
  static QThreadPool* Pool = [] {
    auto* P = new QThreadPool();
    P->setMaxThreadCount(LookupThreads);
    P->setExpiryTimeout(30000);
    return P;
  }();
  return *Pool;
}

std::atomic<int> Running{0};

}  // namespace

PLookupCancel NewLookupCancel() { return std::make_shared<std::atomic<bool>>(false); }

void StartLookup(QObject* Receiver, PLookupCancel Cancel, const QString& Context, std::function<void()> Work,
                 std::function<void()> Done) {
  if (!Cancel) Cancel = NewLookupCancel();
  ++Running;
  // The receiver's guard is made and read on the main thread only; the lookup
  // thread just carries it along. A receiver that goes cancels its lookup, so
  // that a caller who forgets to cancel cannot hold a thread until the
  // deadline; the link is cut on the main thread once the lookup has ended.
  auto Target = std::make_shared<QPointer<QObject>>(Receiver);
  auto Link = std::make_shared<QMetaObject::Connection>();
  if (Receiver != nullptr) *Link = QObject::connect(Receiver, &QObject::destroyed, [Cancel] { Cancel->store(true); });
  LookupPool().start(QRunnable::create([Target, Link, Cancel, Context, Work = std::move(Work), Done = std::move(Done)] {
    try {
      const THttpCancelScope Scope(*Cancel);
      Work();
    } catch (...) {
      LogException(Context);  // Done still runs, with what Work left
    }
    // Done runs on the main thread, and only while its receiver still lives.
    QCoreApplication* Main = QCoreApplication::instance();
    if (Main != nullptr)
      QMetaObject::invokeMethod(
          Main,
          [Target, Link, Cancel, Done] {
            QObject::disconnect(*Link);
            if (!Target->isNull() && !Cancel->load() && !AppClosing.load()) Done();
          },
          Qt::QueuedConnection);
    --Running;
  }));
}

int RunningLookups() { return Running.load(); }

bool WaitForLookups(int Ms) { return LookupPool().waitForDone(Ms); }
