#pragma once
// The program entry and the application object.

#include <QApplication>

class TApplication : public QApplication {
  Q_OBJECT
 public:
  TApplication(int& Argc, char** Argv);

  // Once on, a failure that escapes any event handler or slot is logged
  // under "TApplication" and the program goes on.
  static void LogUnhandledFailures(bool On);

  bool notify(QObject* Receiver, QEvent* Event) override;
};

// Whether an OpenGL renderer name is a software rasteriser ("llvmpipe",
// "softpipe", "Software Rasterizer"); an empty name (no OpenGL) counts too.
bool IsSoftwareRenderer(const QString& Renderer);

// The web views draw through Qt Quick. Without a GPU, Qt Quick's own
// software renderer takes far less CPU than OpenGL on a software rasteriser,
// and a capture of a view is several times cheaper; with a GPU the default
// stays. Call once, after the application object and before the first
// window; returns the OpenGL renderer's name (empty without OpenGL).
QString ChooseSceneGraphBackend();

// The address given on the command line (its first argument: a video ID, a
// URL or a camera address), or empty when there is none or it is no
// address for a player (logged).
QString CommandLineAddress(const QStringList& Arguments);
// The layout asked for with --layout NAME (a name of the layouts' table, as
// the table spells it), or empty when none or an unknown one is (logged).
QString CommandLineLayout(const QStringList& Arguments);

// Sets AppDir (when empty), writes the browser emulation value, makes the
// thumbnail folder and takes the desktop rectangle. Swallows every failure;
// the steps after a failure are skipped.
void InitAppFolders();

// Creates the application and the program object (which makes the windows
// and everything long-lived) and runs the message loop; returns the loop's
// exit code. A start on a program folder that a running copy holds hands
// its command-line address over to that copy, which comes to the front,
// and returns 0 at once.
int RunProgram(int Argc, char** Argv);
