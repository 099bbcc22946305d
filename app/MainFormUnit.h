#pragma once
// The control window: a borderless window with its own title bar and six
// tabs at the bottom. It owns the application-wide objects for the whole run
// and drives the deferred-message queue with its 100 ms tick.
//
// Life cycle: constructed (FormCreate) -> first shown (posts OnShown, which
// the next tick runs) -> close request (FormCloseQuery: AppClosing, save)
// -> destroyed (FormDestroy: free in a fixed order).

#include <QTimer>
#include <QWidget>

#include "app/AppMessageUnit.h"
#include "core/DateTimeUnit.h"

class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class TAniIndicator;
class TTitleBar;

class TMainForm : public QWidget {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* Parent = nullptr);
  ~TMainForm() override;

  // Height of the custom title bar in pixels.
  int TitleBarHeight = 0;

  // Deferred receiver that finishes start-up.
  void OnShown(PAppMessage AppMessage);
  // The 100 ms tick.
  void Timer1Timer();

  TAniIndicator* AniIndicator() const { return AniIndicator1; }

 signals:
  // Start-up has finished (OnShown ran).
  void Started();
  // The close request has been carried out; the program may end.
  void Closed();

 protected:
  bool event(QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildForm();
  QWidget* BuildLogTab();
  void FormCreate();
  void FormActivate();
  void FormCloseQuery();
  void FormDestroy();

  void TabControl1Change(int Index);
  void BtnCloseClick();
  void BtnMinimizeClick();
  void SpeedButton2Click();

  // Controls (object names as the forms name them).
  QWidget* Layout44 = nullptr;
  TTitleBar* Rectangle21 = nullptr;
  QLabel* TitleBarCaption = nullptr;
  QTabWidget* TabControl1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QToolButton* BtnWindowCapture = nullptr;
  TAniIndicator* AniIndicator1 = nullptr;
  QTimer Timer1;

  TAppMessageList FMessageList;
  int FPopupMenuButton = 0;
  TDateTime FNextUploadTime;
  bool FActivated = false;
  bool FCloseQueryDone = false;
};
