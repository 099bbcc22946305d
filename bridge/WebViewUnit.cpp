#include "bridge/WebViewUnit.h"

#include <QFile>
#include <QLayout>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cmath>
#include <utility>

#include "sources/MakerServerUnit.h"
#include "sources/NetSettingsUnit.h"
#include "stores/LogUnit.h"

// The object the relay talks to over the channel.
class TWebMessageHost : public QObject {
  Q_OBJECT
 public:
  explicit TWebMessageHost(TEdgeBrowser* Owner) : QObject(Owner), FOwner(Owner) {}
  // Each call's answer (always true) tells the relay that its string or word
  // has been taken, so that it may send the next.
  Q_INVOKABLE bool post(const QString& Token, const QString& Message) {
    try {
      if (Token == FOwner->FToken) FOwner->Deliver(Message);
    } catch (...) {
      LogException(QStringLiteral("TEdgeBrowser.WebMessageReceived"));
    }
    return true;
  }
  // A string of Length characters that the relay did not send.
  Q_INVOKABLE bool refused(const QString& Token, double Length) {
    try {
      if (Token == FOwner->FToken && Length > double(TEdgeBrowser::MaxMessageLength) && Length < 9.0e15)
        FOwner->DeliverRefusal(qint64(Length));
    } catch (...) {
      LogException(QStringLiteral("TEdgeBrowser.WebMessageRefused"));
    }
    return true;
  }
  // Count strings that the relay dropped unsent.
  Q_INVOKABLE bool dropped(const QString& Token, double Count) {
    try {
      if (Token == FOwner->FToken && Count >= 1.0 && Count < 9.0e15) FOwner->DeliverDrops(qint64(Count));
    } catch (...) {
      LogException(QStringLiteral("TEdgeBrowser.WebMessagesDropped"));
    }
    return true;
  }

 private:
  TEdgeBrowser* FOwner;
};

namespace {


QString ResourceText(const QString& Name) {
  QFile File(Name);
  return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
}

QString WithLimit(QString Source) {
  const std::pair<const char*, qint64> Limits[] = {
      {"__QUORVANE_MAX_LENGTH__", TEdgeBrowser::MaxMessageLength},
      {"__QUORVANE_MAX_HELD__", TEdgeBrowser::MaxHeldMessages},
      {"__QUORVANE_MAX_HELD_CHARS__", TEdgeBrowser::MaxHeldChars}};
  for (const auto& [Name, Value] : Limits) Source.replace(QLatin1String(Name), QString::number(Value));
  return Source;
}

// The page call, in the page's own world.
QString PageCallSource() {
  static const QString Source = WithLimit(ResourceText(QStringLiteral(":/PostMessageShim.js")));
  return Source;
}

// The channel library and the relay, for one web view's token.
QString RelaySource(const QString& Token) {
  static const QString Source = WithLimit(ResourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) +
                                          QStringLiteral("\n") +
                                          ResourceText(QStringLiteral(":/PostMessageRelay.js")));
  return QString(Source).replace(QStringLiteral("__QUORVANE_TOKEN__"), Token);
}

// A script run at document creation in the main frame only.
QWebEngineScript DocumentScript(const QString& Name, quint32 World, const QString& Source) {
  QWebEngineScript Script;
  Script.setName(Name);
  Script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  Script.setWorldId(World);
  Script.setRunsOnSubFrames(false);
  Script.setSourceCode(Source);
  return Script;
}

// Caps the shared profile's HTTP cache once, before the first view uses it.
void LimitHttpCache() {
  static const bool Limited = [] {
    QWebEngineProfile::defaultProfile()->setHttpCacheMaximumSize(TEdgeBrowser::HttpCacheLimitBytes);
    return true;
  }();
  (void)Limited;
}

}  // namespace

void FillHost(QWidget* Host, QWidget* Content) {
  if (Host == nullptr || Content == nullptr) return;
  if (Content->parentWidget() != Host) Content->setParent(Host);
  QLayout* Fill = Host->layout() != nullptr ? Host->layout() : new QVBoxLayout(Host);
  Fill->setContentsMargins(0, 0, 0, 0);
  Fill->addWidget(Content);
  Content->setGeometry(Host->rect());
}

QUrl OriginOf(const QUrl& Url) {
  QUrl Origin;
  Origin.setScheme(Url.scheme());
  Origin.setHost(Url.host());
  Origin.setPort(Url.port());
  return Origin;
}

bool IsProgramPageAddress(const QUrl& Url) {
  if (!Url.isValid() || Url.host().isEmpty()) return false;
  const QString External = CurrentNetSettings().MakerServer;
  if (!External.isEmpty()) return OriginOf(Url) == OriginOf(QUrl(External));
  const int Port = BuiltInServerPort();
  return Port != 0 && OriginOf(Url) == OriginOf(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(Port)));
}

TEdgeBrowser::TEdgeBrowser(QObject* Owner) : QObject(Owner) {
  FToken = QString::number(QRandomGenerator::system()->generate64(), 16) +
           QString::number(QRandomGenerator::system()->generate64(), 16);
  LimitHttpCache();
  FView = new QWebEngineView;
  // An empty view and the program's own pages offer no browser menu (Back,
  // Reload and View source would only break them); see Navigate.
  FView->setContextMenuPolicy(Qt::NoContextMenu);
  QWebEnginePage* Page = FView->page();
  Page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);

  // The channel lives in the relay's world only, so that no page script can
  // hand the program a message that has not passed the relay's checks (the
  // program would decode any message on its main thread before reading it).
  Page->scripts().insert(DocumentScript(QStringLiteral("quorvane-relay"), QWebEngineScript::ApplicationWorld,
                                        RelaySource(FToken)));
  Page->scripts().insert(
      DocumentScript(QStringLiteral("quorvane-postmessage"), QWebEngineScript::MainWorld, PageCallSource()));

  auto* Channel = new QWebChannel(Page);
  Channel->registerObject(QStringLiteral("quorvaneHost"), new TWebMessageHost(this));
  Page->setWebChannel(Channel, QWebEngineScript::ApplicationWorld);
}

TEdgeBrowser::~TEdgeBrowser() { delete FView.data(); }

void TEdgeBrowser::SetParentWindow(QWidget* Host) {
  if (!FView) return;
  const bool WasVisible = !FView->isHidden();
  FView->setParent(Host);
  if (WasVisible) FView->show();
}

void TEdgeBrowser::ShowIn(QWidget* Host) {
  if (!FView) return;
  if (Host != nullptr) {
    SetParentWindow(Host);
    FillHost(Host, FView);
  }
  FView->setVisible(true);
}

void TEdgeBrowser::PlaceOver(const QRectF& Cell, int TitleBarHeight) {
  SetBounds(int(std::lround(Cell.x())), int(std::lround(Cell.y())) + TitleBarHeight, int(std::lround(Cell.width())),
            int(std::lround(Cell.height())));
}

void TEdgeBrowser::SetBounds(int Left, int Top, int Width, int Height) {
  if (FView) FView->setGeometry(Left, Top, Width, Height);
}

void TEdgeBrowser::ForgetHistory() {
  // Each entry keeps its document's address (a written page's whole text)
  // and state in the program's own process, up to Chromium's 50 a page.
  FView->page()->history()->clear();
}

void TEdgeBrowser::Navigate(const QUrl& Url) {
  if (!FView) return;
  ForgetHistory();
  FProgramOrigin = OriginOf(Url);
  FWrittenBase = QUrl();
  // A page of the user's own address or of the video site itself is browsed
  // like in a browser, with its menu.
  FView->setContextMenuPolicy(IsProgramPageAddress(Url) ? Qt::NoContextMenu : Qt::DefaultContextMenu);
  FView->setUrl(Url);
}

void TEdgeBrowser::NavigateToString(const QString& Html, const QUrl& BaseUrl) {
  if (!FView) return;
  ForgetHistory();
  FProgramOrigin = OriginOf(BaseUrl);
  FWrittenBase = BaseUrl;
  FView->setContextMenuPolicy(Qt::NoContextMenu);  // a page the program made
  FView->setHtml(Html, BaseUrl);
}

void TEdgeBrowser::ExecuteScript(const QString& Script) {
  if (FView) FView->page()->runJavaScript(Script, QWebEngineScript::MainWorld);
}

bool TEdgeBrowser::Visible() const { return FView && FView->isVisible(); }

void TEdgeBrowser::SetVisible(bool Visible) {
  if (FView) FView->setVisible(Visible);
}

QImage TEdgeBrowser::Grab() const { return FView ? FView->grab().toImage() : QImage(); }

void TEdgeBrowser::SetFrozen(bool Frozen) {
  if (!FView) return;
  FFrozen = Frozen;
  QWebEnginePage* Page = FView->page();
  if (!Frozen) {
    if (Page->lifecycleState() != QWebEnginePage::LifecycleState::Active)
      Page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    return;
  }
  // Once the view is out of sight (its cell hidden a moment ago).
  QTimer::singleShot(0, this, [this] {
    if (!FView || !FFrozen) return;
    QWebEnginePage* Shown = FView->page();
    if (!Shown->isVisible() && Shown->lifecycleState() == QWebEnginePage::LifecycleState::Active)
      Shown->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
  });
}

bool TEdgeBrowser::Frozen() const {
  return FView && FView->page()->lifecycleState() != QWebEnginePage::LifecycleState::Active;
}

QUrl MessageSource(const QUrl& Shown, const QUrl& WrittenBase) {
  // A page cannot open a data: address as a top-level document itself, so
  // one shown while a written page is the view's last load is that page.
  if (WrittenBase.isValid() && Shown.scheme() == QLatin1String("data")) return WrittenBase;
  return Shown;
}

QUrl TEdgeBrowser::SourceUrl() const { return MessageSource(FView->page()->url(), FWrittenBase); }

void TEdgeBrowser::Deliver(const QString& Message) {
  if (!FView) return;
  emit WebMessageReceived(Message, SourceUrl());
}

void TEdgeBrowser::DeliverRefusal(qint64 Length) {
  if (!FView) return;
  emit WebMessageRefused(Length, SourceUrl());
}

void TEdgeBrowser::DeliverDrops(qint64 Count) {
  if (!FView) return;
  emit WebMessagesDropped(Count, SourceUrl());
}

#include "WebViewUnit.moc"
