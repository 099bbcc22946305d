#include "app/ApplicationUnit.h"

#include <atomic>

#include "app/MainFormUnit.h"
#include "app/TerminationSignalsUnit.h"
#include "imaging/ColorDialogFormUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "resources/ImageListUnit.h"
#include "stores/LogUnit.h"

namespace {
std::atomic<bool> LogUnhandled{false};
}

TApplication::TApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

void TApplication::LogUnhandledFailures(bool On) { LogUnhandled = On; }

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    if (!LogUnhandled) throw;
    LogException(QStringLiteral("TApplication"));
    return false;
  }
}

int RunProgram(int Argc, char** Argv) {
  // The web views share one GL context with the windows.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TApplication App(Argc, Argv);
  QApplication::setApplicationName(QStringLiteral("Quorvane"));
  QApplication::setWindowIcon(AppIcon());
  // The control window decides when the program ends, not the last window.
  QApplication::setQuitOnLastWindowClosed(false);
  AppDir = QCoreApplication::applicationDirPath();

  // The windows in their order: the control window, the player window
  // (hidden until start-up shows it), the colour picker; the crop and
  // rotate tool follows with direct view.
  TMainForm MainForm;
  TYoutubeVideoForm PlayerWindow;
  TColorDialogForm ColorDialog(&MainForm);
  QObject::connect(&MainForm, &TMainForm::Closed, &App, &QCoreApplication::quit, Qt::QueuedConnection);
  InstallTerminationSignals(&MainForm);

  MainForm.show();
  return TApplication::exec();
}
