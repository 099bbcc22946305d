#pragma once
// The control window's picture commands: the player window as a picture
// (PrepareWebBitmap: saved, copied or saved for upload), the window-capture
// button (a click with Shift held saves the player window as
// "Quorvane.png", a left click copies it to the clipboard), the direct-view
// items of a player's video menu, and the timing of the periodic picture
// save.
//
// Pictures for upload and "Quorvane.png" are written atomically; a picture
// that cannot be made or written is logged and nothing else happens.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <functional>

#include "core/DateTimeUnit.h"

class QAction;
class QToolButton;

// Raised after a picture for upload was saved while the FTP setting
// "Enabled" is on; the upload worker sets it. Main thread.
extern std::function<void()> RequestUpload;

// The player window as a picture below its title bar, sized by WindowSize
// (0 = 1280x720, 1 = 1920x1080, 2 = 3840x2160, else 1280x720), with the clock
// box drawn centred when ShowLocalTime is on. Mode 0 saves "Quorvane.png" in
// AppDir, 1 copies it to the clipboard, 2 saves it under the FTP setting
// SrcFilename in AppDir (file name only) and raises RequestUpload when FTP is
// enabled. Does nothing while a picture is being prepared. Main thread.
void PrepareWebBitmap(int Mode);
// The second half of PrepareWebBitmap: what is done with the picture.
void ProcWebBitmap(int Mode);
// The size of the picture for a WindowSize setting.
QSize WebBitmapSize(int WindowSize);

// The picture mode a window-capture click asks for, from the keys and
// buttons held at its press: 0 with Shift, else 1 for the left button, else
// -1 (nothing).
int WindowCaptureMode(Qt::KeyboardModifiers Keys, Qt::MouseButtons Buttons);

// The periodic picture save is due: AutoSaveJpg is on and Now is later than
// Next.
bool AutoSaveDue(bool AutoSaveJpg, const TDateTime& Now, const TDateTime& Next);

// Watches the window-capture button: remembers what was held at its press
// (FShiftState) and, on its click, prepares the player window's picture in
// the mode that asks for. A click without a press before it (the keyboard)
// does nothing.
class TWindowCapture : public QObject {
 public:
  explicit TWindowCapture(QToolButton* Button);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Click();

  QPointer<QToolButton> FButton;
  Qt::KeyboardModifiers FShiftKeys;
  Qt::MouseButtons FShiftButtons;
};

// The direct-view items of a player's video menu.
struct TVideoMenuItems {
  QAction* ScreenShot = nullptr;       // "Screen shot"
  QAction* SwitchRendering = nullptr;  // "Switch rendering mode", checked in direct view
  QAction* CropRotate = nullptr;       // "Crop and Rotate tool", enabled in direct view
};
// Shows a player's view mode on the menu before it opens.
void ShowViewMode(const TVideoMenuItems& Items, bool DirectView);
