#pragma once
// The whole program offscreen for end-to-end tests: the player window and the
// control window, started until start-up (OnShown) has run and closed the way
// the user closes them. Test classes derive from it.

#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "app/MainFormUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "stores/LogUnit.h"

class TProgramFixture : public QObject {
 protected:
  void Start() {
    AppClosing = false;
    FPlayers = std::make_unique<TYoutubeVideoForm>();
    FForm = std::make_unique<TMainForm>();
    QSignalSpy Started(FForm.get(), &TMainForm::Started);
    FForm->show();
    QVERIFY(Started.wait(10000));
  }
  void Stop() {
    if (FForm) FForm->close();
    FForm.reset();
    FPlayers.reset();
  }
  template <class T>
  T* Find(const QString& Name) {
    return FForm->findChild<T*>(Name);
  }

  std::unique_ptr<TYoutubeVideoForm> FPlayers;
  std::unique_ptr<TMainForm> FForm;
};
