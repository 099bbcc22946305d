#include "widgets/WindowChromeUnit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef QUORVANE_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include "stores/LogUnit.h"

namespace {

std::optional<bool> TrayOverride;

#ifdef QUORVANE_HAVE_XCB
xcb_atom_t Atom(xcb_connection_t* C, const char* Name) {
  xcb_intern_atom_reply_t* Reply =
      xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, uint16_t(qstrlen(Name)), Name), nullptr);
  if (Reply == nullptr) throw std::runtime_error(std::string("the X server does not know ") + Name);
  const xcb_atom_t Result = Reply->atom;
  free(Reply);
  return Result;
}
#endif

// Many X11 taskbars list tool windows all the same; they leave out windows
// whose _NET_WM_STATE says skip-taskbar. The window manager drops that state
// whenever a window is hidden, so it goes on again just before each showing
// (the show event comes before the window is mapped). Elsewhere (Wayland)
// the tool window type is all a program can ask for.
class TSkipTaskbarHint : public QObject {
 public:
  explicit TSkipTaskbarHint(QWidget* Window) : QObject(Window), FWindow(Window) {
    setObjectName(QStringLiteral("SkipTaskbarHint"));
    Window->installEventFilter(this);
  }

  void Apply() {
#ifdef QUORVANE_HAVE_XCB
    auto* X11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (X11 == nullptr || X11->connection() == nullptr) return;
    xcb_connection_t* C = X11->connection();
    const auto Window = xcb_window_t(FWindow->winId());
    const xcb_atom_t State = Atom(C, "_NET_WM_STATE");
    std::vector<xcb_atom_t> States;
    xcb_get_property_reply_t* Reply =
        xcb_get_property_reply(C, xcb_get_property(C, 0, Window, State, XCB_ATOM_ATOM, 0, 64), nullptr);
    if (Reply != nullptr) {
      if (Reply->format == 32 && Reply->type == XCB_ATOM_ATOM) {
        const auto* Existing = static_cast<const xcb_atom_t*>(xcb_get_property_value(Reply));
        States.assign(Existing, Existing + xcb_get_property_value_length(Reply) / 4);
      }
      free(Reply);
    }
    for (const char* Name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
      const xcb_atom_t Wanted = Atom(C, Name);
      if (std::find(States.begin(), States.end(), Wanted) == States.end()) States.push_back(Wanted);
    }
    xcb_change_property(C, XCB_PROP_MODE_REPLACE, Window, State, XCB_ATOM_ATOM, 32, uint32_t(States.size()),
                        States.data());
    xcb_flush(C);
#endif
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == FWindow && Event->type() == QEvent::Show) {
      try {
        Apply();
      } catch (...) {
        LogException(QStringLiteral("HideAppOnTaskbar"));
      }
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  QWidget* FWindow;
};

}  // namespace

bool TrayAvailable() { return TrayOverride ? *TrayOverride : QSystemTrayIcon::isSystemTrayAvailable(); }

void SetTrayAvailableOverride(std::optional<bool> Available) { TrayOverride = Available; }

QIcon ProgramIcon() {
  QIcon Icon;
  for (const int Side : {16, 24, 32, 48, 64, 128, 256})
    Icon.addFile(QStringLiteral(":/icons/quorvane-%1.png").arg(Side), QSize(Side, Side));
  return Icon;
}

void HideAppOnTaskbar(QWidget* Window) {
  try {
    if (Window == nullptr || !Window->isWindow()) throw std::runtime_error("no top-level window");
    const bool WasShown = Window->isVisible();
    // A tool window: the window manager leaves it off the taskbar and the
    // window switcher. Changing the flags hides a shown window.
    Window->setWindowFlags(Window->windowFlags() | Qt::Tool);
    if (Window->windowType() != Qt::Tool) throw std::runtime_error("the window kept its taskbar entry");
    if (Window->findChild<QObject*>(QStringLiteral("SkipTaskbarHint"), Qt::FindDirectChildrenOnly) == nullptr)
      new TSkipTaskbarHint(Window);
    if (WasShown) Window->show();
  } catch (...) {
    LogException(QStringLiteral("HideAppOnTaskbar"));
  }
}

