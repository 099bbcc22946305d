#include "bridge/WebViewUnit.h"

#include <QFile>
#include <QLayout>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cmath>

// The object the page's postMessage talks to over the channel.
class TWebMessageHost : public QObject {
  Q_OBJECT
 public:
  explicit TWebMessageHost(TEdgeBrowser* Owner) : QObject(Owner), FOwner(Owner) {}
  Q_INVOKABLE void post(const QString& Token, const QString& Message) {
    if (Token == FOwner->FToken) FOwner->Deliver(Message);
  }

 private:
  TEdgeBrowser* FOwner;
};

namespace {


// The channel library and the page call, for one web view's token.
QString InjectedSource(const QString& Token) {
  static const QString Source = [] {
    QFile Channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString Text;
    if (Channel.open(QIODevice::ReadOnly)) Text = QString::fromUtf8(Channel.readAll());
    QFile Shim(QStringLiteral(":/PostMessageShim.js"));
    if (Shim.open(QIODevice::ReadOnly)) Text += QStringLiteral("\n") + QString::fromUtf8(Shim.readAll());
    return Text;
  }();
  return QString(Source).replace(QStringLiteral("__QUORVANE_TOKEN__"), Token);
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

TEdgeBrowser::TEdgeBrowser(QObject* Owner) : QObject(Owner) {
  FToken = QString::number(QRandomGenerator::system()->generate64(), 16) +
           QString::number(QRandomGenerator::system()->generate64(), 16);
  FView = new QWebEngineView;
  QWebEnginePage* Page = FView->page();
  Page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);

  QWebEngineScript Script;
  Script.setName(QStringLiteral("quorvane-postmessage"));
  Script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  Script.setWorldId(QWebEngineScript::MainWorld);
  Script.setRunsOnSubFrames(false);
  Script.setSourceCode(InjectedSource(FToken));
  Page->scripts().insert(Script);

  auto* Channel = new QWebChannel(Page);
  Channel->registerObject(QStringLiteral("quorvaneHost"), new TWebMessageHost(this));
  Page->setWebChannel(Channel, QWebEngineScript::MainWorld);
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

void TEdgeBrowser::Navigate(const QUrl& Url) {
  if (!FView) return;
  FProgramOrigin = OriginOf(Url);
  FView->setUrl(Url);
}

void TEdgeBrowser::NavigateToString(const QString& Html, const QUrl& BaseUrl) {
  if (!FView) return;
  FProgramOrigin = OriginOf(BaseUrl);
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

void TEdgeBrowser::Deliver(const QString& Message) {
  if (!FView) return;
  emit WebMessageReceived(Message, FView->page()->url());
}

#include "WebViewUnit.moc"
