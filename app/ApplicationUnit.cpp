/*
 * Carries the program from its command line to its exit code. RunProgram reads the command line,
 * claims the program folder and leaves early when another copy takes the request over; a copy that
 * stays then picks the renderer, builds the program object, connects the signals and enters the
 * message loop. Later starts reach the running copy through the single-instance object's signals.
 * An address that comes before the main window reports Started is parked in a list and opened at
 * that signal, so the connections are made before the window is shown.
 */
#include "app/ApplicationUnit.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QScreen>
#include <atomic>
#include <stdexcept>
#include <utility>

#include "app/MainFormUnit.h"
#include "app/ProgramUnit.h"
#include "players/LayoutUnit.h"
#include "app/SingleInstanceUnit.h"
#include "app/TerminationSignalsUnit.h"
#include "bridge/BrowserEmulationUnit.h"
#include "core/AppStateUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "stores/LogUnit.h"
#include "widgets/WindowChromeUnit.h"

namespace {
// Qt calls notify in the thread that delivers the event, so the flag is atomic.
std::atomic<bool> LogUnhandled{false};
}

TApplication::TApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

void TApplication::LogUnhandledFailures(bool On) { LogUnhandled = On; }

// Wraps Qt's own delivery, so an exception from a handler can be caught before it unwinds through
// the event loop.
bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    // While logging is off the exception goes on unchanged to the caller.
    if (!LogUnhandled) throw;
    LogException(QStringLiteral("TApplication"));
    // The event counts as not handled, since its handler did not finish.
    return false;
  }
}

// The steps build on each other: the picture folder is derived from AppDir, so AppDir comes first.
// RunProgram has set AppDir by its own call, and a value already there is kept.
void InitAppFolders() {
  try {
    if (AppDir.isEmpty()) AppDir = ChooseAppDir(QCoreApplication::applicationDirPath());
    SetBrowserEmulation();
    ImagesDir = AppDir + QStringLiteral("/Images");
    // mkpath also succeeds when the folder exists, so a second run passes here. A failure jumps to
    // the catch and leaves DesktopRect as it was.
    if (!QDir().mkpath(ImagesDir)) throw std::runtime_error("cannot create the thumbnail folder");
    const QScreen* Screen = QGuiApplication::primaryScreen();
    if (Screen == nullptr) throw std::runtime_error("no screen");
    // The virtual geometry spans the screens of the whole virtual desktop, not just the primary
    // one.
    DesktopRect = Screen->virtualGeometry();
  } catch (...) {
    // The folders are best effort: whoever needs one logs its own failure.
  }
}

// The test looks for a part of the name in either case, so "llvmpipe (LLVM 15)" matches. A name of
// blanks is trimmed to nothing and counts as empty.
bool IsSoftwareRenderer(const QString& Renderer) {
  return Renderer.trimmed().isEmpty() || Renderer.contains(QLatin1String("llvmpipe"), Qt::CaseInsensitive) ||
         Renderer.contains(QLatin1String("softpipe"), Qt::CaseInsensitive) ||
         Renderer.contains(QLatin1String("software"), Qt::CaseInsensitive);
}

// The renderer's name can be read only with a context current on a surface, so a small offscreen
// pair is made for the question and goes when the method returns.
QString ChooseSceneGraphBackend() {
  QString Renderer;
  QOffscreenSurface Surface;
  Surface.create();
  QOpenGLContext Context;
  // The tests run left to right and stop at the first failure. Renderer then stays empty, which
  // the check below takes as a reason for software drawing.
  if (Surface.isValid() && Context.create() && Context.makeCurrent(&Surface)) {
    if (const auto* Name = Context.functions()->glGetString(GL_RENDERER))
      Renderer = QString::fromLatin1(reinterpret_cast<const char*>(Name));
    // The name has been copied into a QString by now, so nothing depends on the context after
    // this.
    Context.doneCurrent();
  }
  if (IsSoftwareRenderer(Renderer)) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  return Renderer;
}

namespace {

// The program's command line: an address and --layout NAME.
struct TCommandLine {
  QString Address;
  QString Layout;
};

// The address and the layout are judged separately: a refused address doesn't stop the layout from
// being read. After an exception the fields filled so far are still returned.
TCommandLine ReadCommandLine(const QStringList& Arguments) {
  TCommandLine Line;
  try {
    QCommandLineParser Parser;
    Parser.addPositionalArgument(QStringLiteral("address"), QStringLiteral("A video ID, a URL or a camera address."));
    const QCommandLineOption Layout(QStringLiteral("layout"), QStringLiteral("The layout of the wall (\"3x3\", ...)."),
                                    QStringLiteral("name"));
    Parser.addOption(Layout);
    // parse reports an error and returns, where process would end the program. The start goes on
    // with whatever the parser recognised.
    if (!Parser.parse(Arguments))
      WriteLog(TLogKind::lkError, QStringLiteral("TApplication.RunProgram"),
               QStringLiteral("command line: ") + Parser.errorText());
    // value(0) gives an empty string when there is no argument; further positional arguments are
    // ignored.
    const QString Address = Parser.positionalArguments().value(0).trimmed();
    if (Address.isEmpty() || IsAcceptableAddress(Address))
      Line.Address = Address;
    else
      WriteLog(TLogKind::lkError, QStringLiteral("TApplication.RunProgram"),
               QStringLiteral("command line: not an address for a player: ") + Address.left(80));
    // The name is looked up in the layouts' table, so Line.Layout is either empty or a known name.
    if (Parser.isSet(Layout)) {
      if (const TLayout* Known = FindLayout(Parser.value(Layout)))
        Line.Layout = Known->Name;
      else
        WriteLog(TLogKind::lkError, QStringLiteral("TApplication.RunProgram"),
                 QStringLiteral("command line: no such layout: ") + Parser.value(Layout).left(16));
    }
  } catch (...) {
    LogException(QStringLiteral("TApplication.RunProgram"));
  }
  return Line;
}

}  // namespace

// Parses the arguments anew, so a bad command line is logged again with each call.
QString CommandLineAddress(const QStringList& Arguments) { return ReadCommandLine(Arguments).Address; }

QString CommandLineLayout(const QStringList& Arguments) { return ReadCommandLine(Arguments).Layout; }

namespace {
// Brings a window to the front, out of the tray or the taskbar.
void BringToFront(QWidget* Window) {
  // show() alone would leave a minimised window minimised, while showNormal() on the others would
  // undo a maximised state.
  if (Window->isMinimized())
    Window->showNormal();
  else
    Window->show();
  Window->raise();
  Window->activateWindow();
}
}  // namespace

int RunProgram(int Argc, char** Argv) {
  // The web views share one GL context with the windows.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Qt wants the sharing attribute above set before this object exists.
  TApplication App(Argc, Argv);
  QApplication::setApplicationName(QStringLiteral("Quorvane"));
  // Desktops match the windows to share/applications/quorvane.desktop.
  QGuiApplication::setDesktopFileName(QStringLiteral("quorvane"));
  QApplication::setWindowIcon(ProgramIcon());
  // The control window decides when the program ends, not the last window.
  QApplication::setQuitOnLastWindowClosed(false);
  // Beside the program file, or the user's data folder for an installed copy.
  AppDir = ChooseAppDir(QCoreApplication::applicationDirPath());
  WriteLog(TLogKind::lkInfo, QStringLiteral("TApplication.RunProgram"), QStringLiteral("program folder: ") + AppDir);
  // One copy per program folder: a later start hands its address over and
  // ends.
  const TCommandLine Line = ReadCommandLine(QCoreApplication::arguments());
  const QString& Address = Line.Address;
  TSingleInstance Instance(AppDir);
  // The claim comes before the renderer probe and the windows, so a start that hands over ends
  // without making either.
  switch (Instance.Claim(Address, Line.Layout)) {
    case TSingleInstance::TRole::rHandedOver:
      return 0;
    case TSingleInstance::TRole::rFailed:
      // A failed claim ends the program with exit code 1, apart from the 0 of a successful
      // handover.
      return 1;
    case TSingleInstance::TRole::rRunning:
      break;
  }
  const QString Renderer = ChooseSceneGraphBackend();
  WriteLog(TLogKind::lkInfo, QStringLiteral("TApplication.RunProgram"),
           IsSoftwareRenderer(Renderer)
               ? QStringLiteral("web views drawn by the software renderer (OpenGL: %1)")
                     .arg(Renderer.isEmpty() ? QStringLiteral("none") : Renderer)
               : QStringLiteral("web views drawn with OpenGL (%1)").arg(Renderer));

  // Everything long-lived, made in one list and freed in its reverse.
  TProgram Program;
  // Program is declared after App and Instance, so it is destroyed before them.
  TMainForm* MainForm = Program.MainForm();
  // Queued, so the loop ends only after the window's close handler has returned.
  QObject::connect(MainForm, &TMainForm::Closed, &App, &QCoreApplication::quit, Qt::QueuedConnection);
  InstallTerminationSignals(MainForm);
  // A layout asked for on the command line, now or by a later start.
  if (const TLayout* Layout = FindLayout(Line.Layout)) Program.SetLayout(*Layout);
  // An unknown name leaves the layout as it is.
  QObject::connect(&Instance, &TSingleInstance::LayoutAsked, &Program, [&](const QString& Name) {
    if (const TLayout* Layout = FindLayout(Name)) Program.SetLayout(*Layout);
  });

  // Addresses wait for start-up (the players); a later start's request
  // brings the windows to the front.
  QStringList Waiting;
  if (!Address.isEmpty()) Waiting << Address;
  bool Started = false;
  QObject::connect(MainForm, &TMainForm::Started, &Program, [&] {
    Started = true;
    // The list is emptied before the loop runs, so an address is opened once even if Started came
    // again.
    for (const QString& Next : std::exchange(Waiting, {})) Program.OpenAddress(Next);
  });
  QObject::connect(&Instance, &TSingleInstance::Activated, &Program, [&](const QString& Next) {
    try {
      // A request that arrives while the program is closing is dropped, windows and address alike.
      if (AppClosing) return;
      BringToFront(MainForm);
      if (Started && Program.PlayerWindow() != nullptr) {
        Program.PlayerWindow()->SetFormVisible(true);
        BringToFront(Program.PlayerWindow());
      }
      if (Next.isEmpty()) return;
      // At most four addresses wait: with one from this copy's own command line, three later ones
      // fit and a fourth is dropped.
      if (Started)
        Program.OpenAddress(Next);
      else if (Waiting.size() < 4)
        Waiting << Next;
    } catch (...) {
      LogException(QStringLiteral("TSingleInstance"));
    }
  });

  // Showing the window posts the start-up message, which the form's timer serves once the loop
  // below runs. Started therefore comes after the connections above are in place.
  MainForm->show();
  const int Result = TApplication::exec();
  return Result;
}
