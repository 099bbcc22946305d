#include "players/PlayerKeysUnit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QMouseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWebEngineView>
#include <QWheelEvent>

#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "stores/LogUnit.h"

namespace {

constexpr int WheelNotch = 120;  // one step of a mouse wheel, in eighths of a degree

// A text box of the program has the focus: its keys are typing.
bool TypingInTextBox() {
  const QWidget* W = QApplication::focusWidget();
  return qobject_cast<const QLineEdit*>(W) != nullptr || qobject_cast<const QAbstractSpinBox*>(W) != nullptr ||
         qobject_cast<const QPlainTextEdit*>(W) != nullptr || qobject_cast<const QTextEdit*>(W) != nullptr;
}

// A page the user browses as in a browser: their own address, or the site's
// own page of a video that may not be embedded (with the site's search box).
bool BrowsedPage(TVideoType Type) { return Type == TVideoType::bsDirect || Type == TVideoType::bsInNoneIFrame; }

// Only the volume follows auto-repeat; a held M or Space would otherwise flip back and forth.
bool RepeatsWhileHeld(TKeyAction Action) {
  return Action == TKeyAction::VolumeUp || Action == TKeyAction::VolumeDown;
}

}  // namespace

TKeyAction KeyAction(int Key, Qt::KeyboardModifiers Modifiers) {
  if ((Modifiers & ~Qt::KeypadModifier) != Qt::NoModifier) return TKeyAction::None;
  switch (Key) {
    case Qt::Key_Space: return TKeyAction::PlayPause;
    case Qt::Key_M: return TKeyAction::Mute;
    case Qt::Key_S: return TKeyAction::Solo;
    case Qt::Key_F: return TKeyAction::Fill;
    case Qt::Key_Escape: return TKeyAction::Unfill;
    case Qt::Key_R: return TKeyAction::Reload;
    case Qt::Key_Up: return TKeyAction::VolumeUp;
    case Qt::Key_Down: return TKeyAction::VolumeDown;
    case Qt::Key_L: return TKeyAction::NextLayout;
    default: return TKeyAction::None;
  }
}

QString PlayerKeysHelp() {
  return QStringLiteral(
      "With the pointer over a player in the player window:\n"
      "  Space\tplay / pause\n"
      "  M\tmute / sound on\n"
      "  S\tonly this player's sound (S again: as before)\n"
      "  F\tthis player over the whole window (F or Esc: back)\n"
      "  R\tload the same content again\n"
      "  Wheel, Up, Down\tvolume\n"
      "  L\tthe next layout of the wall\n"
      "Not over a player showing a page of your own address, nor while\n"
      "a page you browse (your own address, the site's page) has the focus.\n"
      "\n"
      "In this window:\n"
      "  Alt+1 ... Alt+9\tthe player's ID box\n"
      "  Ctrl+F\tthe search box");
}

TPlayerKeys::TPlayerKeys(TYoutubeVideoForm* Window, std::function<TYoutubeCtrl*(int)> Player)
    : QObject(Window), FWindow(Window), FPlayer(std::move(Player)) {
  // Keys go to the focused widget, which can be any child of the window, so a filter on the window
  // alone would miss them.
  qApp->installEventFilter(this);
}

TPlayerKeys::~TPlayerKeys() {
  // qApp is null once the application object is gone.
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

bool TPlayerKeys::OwnWidget(QObject* Watched) const {
  if (FWindow == nullptr || !Watched->isWidgetType()) return false;
  // window() gives the widget's own top-level window, so a dialog opened over the player window
  // does not count.
  return static_cast<QWidget*>(Watched)->window() == FWindow;
}

bool TPlayerKeys::BrowsedPageHasFocus() const {
  // A focused web view's focus widget is its inner widget, inside the cell.
  const QWidget* Focus = QApplication::focusWidget();
  if (Focus == nullptr) return false;
  for (int N = 1; N <= FWindow->Layout().Count(); ++N) {
    const QWidget* Cell = FWindow->GetBase(N - 1);
    if (Cell == nullptr || !Cell->isAncestorOf(Focus)) continue;
    const TYoutubeCtrl* Ctrl = FPlayer(N);
    return Ctrl != nullptr && BrowsedPage(Ctrl->VideoType());
  }
  return false;
}

bool TPlayerKeys::KeyForTheWindowUnderThePointer(QObject* Watched) const {
  if (FWindow == nullptr || !Watched->isWidgetType() || !FWindow->isVisible()) return false;
  // The key's first receiver only (its parents see it again when it is not
  // taken), and never a page's: a web view of another window keeps its keys.
  const QWidget* Focus = QApplication::focusWidget();
  const auto* Receiver = static_cast<QWidget*>(Watched);
  if (Focus != nullptr ? Receiver != Focus : !Receiver->isWindow()) return false;
  for (const QWidget* W = Focus; W != nullptr; W = W->parentWidget())
    if (qobject_cast<const QWebEngineView*>(W) != nullptr) return false;
  const QWidget* Under = QApplication::widgetAt(QCursor::pos());
  return Under != nullptr && Under->window() == FWindow;
}

int TPlayerKeys::PlayerAt(const QPoint& GlobalPos) const {
  for (int N = 1; N <= FWindow->Layout().Count(); ++N) {
    const QWidget* Cell = FWindow->GetBase(N - 1);
    if (Cell == nullptr || !Cell->isVisible()) continue;
    if (Cell->rect().contains(Cell->mapFromGlobal(GlobalPos))) return N;
  }
  return 0;
}

bool TPlayerKeys::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type Type = Event->type();
  if (Type == QEvent::MouseButtonPress) {
    // A click into a cell is the page's; the cell is only announced.
    if (OwnWidget(Watched))
      if (const int N = PlayerAt(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint())) emit CellPressed(N);
    return false;
  }
  if (Type != QEvent::KeyPress && Type != QEvent::KeyRelease && Type != QEvent::Wheel) return false;
  try {
    // The wheel goes to the widget under the pointer; keys go to the focus,
    // which may be in another of the program's windows.
    if (!OwnWidget(Watched) && (Type == QEvent::Wheel || !KeyForTheWindowUnderThePointer(Watched))) return false;
    if (Type == QEvent::Wheel) {
      const auto* Wheel = static_cast<QWheelEvent*>(Event);
      const int N = PlayerAt(Wheel->globalPosition().toPoint());
      const TYoutubeCtrl* Ctrl = FPlayer(N);
      if (Ctrl == nullptr || Ctrl->VideoType() == TVideoType::bsDirect) return false;
      FWheelRest += Wheel->angleDelta().y();
      for (; FWheelRest >= WheelNotch; FWheelRest -= WheelNotch) Run(TKeyAction::VolumeUp, N);
      for (; FWheelRest <= -WheelNotch; FWheelRest += WheelNotch) Run(TKeyAction::VolumeDown, N);
      return true;
    }
    const auto* Key = static_cast<QKeyEvent*>(Event);
    const TKeyAction Action = KeyAction(Key->key(), Key->modifiers());
    if (Action == TKeyAction::None || TypingInTextBox()) return false;
    // Esc goes back from a filled cell wherever the pointer is.
    if (Action == TKeyAction::Unfill) {
      if (FWindow->FilledCell() == 0) return false;
      if (Type == QEvent::KeyPress) FWindow->SetFilledCell(0);
      return true;
    }
    // A page the user types into keeps its keys, whichever cell the pointer is over.
    if (BrowsedPageHasFocus()) return false;
    const int N = PlayerAt(QCursor::pos());
    const TYoutubeCtrl* Ctrl = FPlayer(N);
    if (Ctrl == nullptr || Ctrl->VideoType() == TVideoType::bsDirect) return false;
    if (Type == QEvent::KeyPress && (!Key->isAutoRepeat() || RepeatsWhileHeld(Action))) Run(Action, N);
    return true;
  } catch (...) {
    LogException(QStringLiteral("TPlayerKeys.eventFilter"));
  }
  return false;
}

void TPlayerKeys::Run(TKeyAction Action, int PlayerNo) {
  TYoutubeCtrl* Ctrl = FPlayer(PlayerNo);
  if (Ctrl == nullptr) return;
  switch (Action) {
    case TKeyAction::PlayPause:
      if (Ctrl->IsPlaying())
        Ctrl->BtnPauseOnClick();
      else
        Ctrl->BtnPlayOnClick();
      break;
    case TKeyAction::Mute: Ctrl->BtnMuteOnClick(); break;
    case TKeyAction::Solo:
      if (FSolo == PlayerNo)
        Unsolo();
      else
        Solo(PlayerNo);
      break;
    case TKeyAction::Fill: FWindow->SetFilledCell(FWindow->FilledCell() == PlayerNo ? 0 : PlayerNo); break;
    case TKeyAction::Unfill: FWindow->SetFilledCell(0); break;
    case TKeyAction::Reload:
      if (!Ctrl->VideoUrl().isEmpty()) Ctrl->Load({Ctrl->VideoUrl(), TLoadOrigin::Key});
      break;
    case TKeyAction::VolumeUp: Ctrl->BtnVolumeUpOnClick(); break;
    case TKeyAction::VolumeDown: Ctrl->BtnVolumeDownOnClick(); break;
    case TKeyAction::NextLayout: {
      const std::vector<TLayout>& All = Layouts();
      size_t I = 0;
      while (I < All.size() && All[I].Name != FWindow->Layout().Name) ++I;
      FWindow->SetLayout(All[(I + 1) % All.size()]);
      break;
    }
    case TKeyAction::None: break;
  }
}

void TPlayerKeys::Solo(int PlayerNo) {
  // The mute states to come back to are the ones before the first S.
  if (FSolo == 0)
    for (int N = 1; N <= FWindow->Layout().Count(); ++N) {
      const TYoutubeCtrl* Ctrl = FPlayer(N);
      FMutedBefore[size_t(N - 1)] = Ctrl != nullptr && Ctrl->Muted();
    }
  FSolo = PlayerNo;
  for (int N = 1; N <= FWindow->Layout().Count(); ++N) {
    TYoutubeCtrl* Ctrl = FPlayer(N);
    if (Ctrl != nullptr && Ctrl->Muted() != (N != PlayerNo)) Ctrl->BtnMuteOnClick();
  }
}

void TPlayerKeys::Unsolo() {
  for (int N = 1; N <= FWindow->Layout().Count(); ++N) {
    TYoutubeCtrl* Ctrl = FPlayer(N);
    if (Ctrl != nullptr && Ctrl->Muted() != FMutedBefore[size_t(N - 1)]) Ctrl->BtnMuteOnClick();
  }
  FSolo = 0;
}
