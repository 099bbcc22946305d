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

// Creates the application and the program's windows in order and runs the
// message loop; returns the loop's exit code.
int RunProgram(int Argc, char** Argv);
