#pragma once
// The whole program offscreen for end-to-end tests: the program object with
// its windows, started until start-up (OnShown) has run and closed the way
// the user closes it. Test classes derive from it.

#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "TestSupport.h"
#include "app/MainFormUnit.h"
#include "app/ProgramUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "stores/LogUnit.h"

// A program made for one test: FForm is its control window and FPlayers its
// player window (nullptr when left out). Freeing it clears AppClosing again.
class TTestProgram {
 public:
  void Make(TProgramWindows Windows = {}) {
    Free();
    FProgram = std::make_unique<TProgram>(Windows);
    FForm = FProgram->MainForm();
    FPlayers = FProgram->PlayerWindow();
  }
  void Free() {
    FProgram.reset();
    FForm = nullptr;
    FPlayers = nullptr;
    AppClosing = false;
  }

  // First made, last gone: it clears AppClosing after the program has gone.
  TClosingReset FClosing;
  std::unique_ptr<TProgram> FProgram;
  TMainForm* FForm = nullptr;
  TYoutubeVideoForm* FPlayers = nullptr;
};

class TProgramFixture : public QObject, protected TTestProgram {
 protected:
  void Start() {
    Make();
    QSignalSpy Started(FForm, &TMainForm::Started);
    FForm->show();
    QVERIFY(Started.wait(10000));
    // Start-up goes on beside the event loop until the camera list is in.
    QTRY_VERIFY_WITH_TIMEOUT(!FProgram->CamListPending(), 60000);
  }
  void Stop() {
    if (FForm) FForm->close();
    Free();
  }
  template <class T>
  T* Find(const QString& Name) {
    return FForm->findChild<T*>(Name);
  }
};
