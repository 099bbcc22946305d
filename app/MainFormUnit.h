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
#include "imaging/PopupHostUnit.h"

class QLabel;
class QPushButton;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class TAniIndicator;
class THorzScrollBox;
class TTitleBar;
class TVertScrollBox;

class TMainForm : public QWidget, public TPopupHost {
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

  // The overlay over the settings page (the colour picker shows in it).
  void ShowPopup() override;
  void HidePopup() override;
  QWidget* PopupBase() const override { return FPopupBase; }

 signals:
  // Start-up has finished (OnShown ran).
  void Started();
  // The close request has been carried out; the program may end.
  void Closed();

 protected:
  bool event(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildForm();
  QWidget* BuildLogTab();
  QWidget* BuildSettingsTab();
  void StoreWindowPositions();
  void FormCreate();
  void FormActivate();
  void FormCloseQuery();
  void FormDestroy();

  void TabControl1Change(int Index);
  void BtnCloseClick();
  void BtnMinimizeClick();
  void SpeedButton2Click();
  void PopupBaseClick();

  // Controls (object names as the forms name them).
  QWidget* Layout44 = nullptr;
  TTitleBar* Rectangle21 = nullptr;
  QLabel* TitleBarCaption = nullptr;
  QTabWidget* TabControl1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QToolButton* BtnWindowCapture = nullptr;
  TVertScrollBox* VertScrollBox1 = nullptr;
  THorzScrollBox* HorzScrollBox1 = nullptr;
  QPushButton* Button1 = nullptr;  // "Apply"
  QPushButton* Button2 = nullptr;  // "Cancel"
  QPushButton* Button3 = nullptr;  // "Default"
  QWidget* FPopupBase = nullptr;
  TAniIndicator* AniIndicator1 = nullptr;
  QTimer Timer1;

  TAppMessageList FMessageList;
  int FPopupMenuButton = 0;
  TDateTime FNextUploadTime;
  bool FActivated = false;
  bool FCloseQueryDone = false;
};
