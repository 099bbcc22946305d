/*
 * Turns the player window into a picture and saves it, copies it or hands it on for upload. A
 * click runs from the event filter, which keeps the state of the press, through Click and
 * WindowCaptureMode to PrepareWebBitmap, which grabs the window, and on to ProcWebBitmap, which
 * adds the clock and delivers the result. Both halves share WebBitmap, which is also the busy
 * flag: while it is set, PrepareWebBitmap returns at once.
 */
#include "app/CaptureUnit.h"

#include <QAction>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "players/DirectViewUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/CommonUnit.h"
#include "stores/LogUnit.h"
#include "upload/UploadUnit.h"

std::function<void()> RequestUpload;

namespace {

// The picture PrepareWebBitmap is preparing; none when idle.
std::unique_ptr<QImage> WebBitmap;

}  // namespace

QSize WebBitmapSize(int WindowSize) {
  switch (WindowSize) {
    case 1: return {1920, 1080};
    case 2: return {3840, 2160};
    default: return {1280, 720};
  }
}

void PrepareWebBitmap(int Mode) {
  if (WebBitmap) return;
  try {
    const int Size = Options != nullptr ? Options->General()->WindowSize() : 0;
    WebBitmap = std::make_unique<QImage>(WebBitmapSize(Size), QImage::Format_RGB32);
    WebBitmap->fill(Qt::black);
    const QImage Window = YoutubeVideoForm != nullptr ? YoutubeVideoForm->grab().toImage() : QImage();
    // Without a player window the grab is empty, and the black picture is dropped undelivered.
    if (Window.width() > 0) {
      // Below the title bar, in the picture's own pixels.
      const int Bar = int(std::lround(YoutubeVideoForm->TitleBarHeight * Window.devicePixelRatio()));
      QPainter Painter(WebBitmap.get());
      Painter.setRenderHint(QPainter::SmoothPixmapTransform);
      // The source rectangle counts device pixels: a title bar 32 high at ratio 1.5 gives Bar 48.
      // The rest is stretched over the whole picture, whatever its proportions.
      Painter.drawImage(QRect(QPoint(0, 0), WebBitmap->size()), Window,
                        QRect(0, Bar, Window.width(), Window.height() - Bar));
      // Ended here because ProcWebBitmap paints on the same image and frees it; an image takes one
      // painter at a time.
      Painter.end();
      ProcWebBitmap(Mode);
    }
  } catch (...) {
    LogException(QStringLiteral("YoutubeCtrlUnit.PrepareWebBitmap"));
  }
  // Also reached after a failure, so the next call is not blocked; a second reset after
  // ProcWebBitmap does nothing.
  WebBitmap.reset();
}

void ProcWebBitmap(int Mode) {
  if (!WebBitmap) return;
  try {
    if (Options != nullptr && Options->General()->ShowLocalTime() && YoutubeVideoForm != nullptr &&
        YoutubeVideoForm->ClockBox() != nullptr) {
      QImage Clock = YoutubeVideoForm->ClockBox()->grab().toImage();
      // At ratio 2 the clock would otherwise be drawn at half its pixel size, while the centring
      // below counts pixels.
      Clock.setDevicePixelRatio(1);
      QPainter Painter(WebBitmap.get());
      Painter.drawImage(QPoint((WebBitmap->width() - Clock.width()) / 2, (WebBitmap->height() - Clock.height()) / 2),
                        Clock);
    }
    switch (Mode) {
      case 0:
        if (!SavePictureAtomic(*WebBitmap, AppDir + QStringLiteral("/Quorvane.png")))
          throw std::runtime_error("Quorvane.png could not be written");
        break;
      case 1:
        CopyBitmapToClipboard(WebBitmap.get());
        break;
      case 2: {
        const QString File = UploadPictureFile(Options != nullptr ? Options->FTP()->SrcFilename() : QString());
        if (!SavePictureAtomic(*WebBitmap, File))
          throw std::runtime_error("the upload picture could not be written");
        // Raised only once the file is written, so the worker finds the complete picture; the hook
        // may be unset.
        if (Options != nullptr && Options->FTP()->Enabled() && RequestUpload) RequestUpload();
        break;
      }
      default:
        break;
    }
  } catch (const std::exception& E) {
    LogError(QStringLiteral("YoutubeCtrlUnit.ProcWebBitmap"), QString::fromUtf8(E.what()));
  } catch (...) {
    LogException(QStringLiteral("YoutubeCtrlUnit.ProcWebBitmap"));
  }
  WebBitmap.reset();
}

int WindowCaptureMode(Qt::KeyboardModifiers Keys, Qt::MouseButtons Buttons) {
  // Shift wins over the button: Shift with a left press gives 0, a left press alone 1, a right
  // press alone -1.
  if (Keys.testFlag(Qt::ShiftModifier)) return 0;
  if (Buttons.testFlag(Qt::LeftButton)) return 1;
  return -1;
}

bool AutoSaveDue(bool AutoSaveJpg, const TDateTime& Now, const TDateTime& Next) {
  // Strictly later: at exactly Next the save is not due yet.
  return AutoSaveJpg && Now.Value > Next.Value;
}

TWindowCapture::TWindowCapture(QToolButton* Button) : QObject(Button), FButton(Button) {
  Button->installEventFilter(this);
  connect(Button, &QToolButton::clicked, this, &TWindowCapture::Click);
}

bool TWindowCapture::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FButton && Event->type() == QEvent::MouseButtonPress) {
    const auto* Press = static_cast<QMouseEvent*>(Event);
    FShiftKeys = Press->modifiers();
    FShiftButtons = Press->buttons() | Press->button();
  }
  // The press is only noted and passed on, so the button still makes its click.
  return QObject::eventFilter(Watched, Event);
}

void TWindowCapture::Click() {
  try {
    const int Mode = WindowCaptureMode(FShiftKeys, FShiftButtons);
    // Used once: a later click from the keyboard finds no press and gets mode -1.
    FShiftKeys = {};
    FShiftButtons = {};
    if (Mode >= 0) PrepareWebBitmap(Mode);
  } catch (...) {
    LogException(QStringLiteral("TMainForm.BtnWindowCaptureClick"));
  }
}

void ShowViewMode(const TVideoMenuItems& Items, bool DirectView) {
  if (Items.CropRotate != nullptr) Items.CropRotate->setEnabled(DirectView);
  if (Items.SwitchRendering != nullptr) Items.SwitchRendering->setChecked(DirectView);
}
