#include "widgets/TitleBarUnit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QWindow>

#include "widgets/WidgetLookUnit.h"
#include "resources/ImageListUnit.h"

namespace {

// One flag shared by all title bars of the program, not a setting of each bar.
bool MinimizeHidesWindows = false;

QToolButton* MakeButton(QWidget* Parent, const QString& Name, int Image) {
  auto* Button = new QToolButton(Parent);
  Button->setObjectName(Name);
  Button->setAutoRaise(true);
  Button->setFocusPolicy(Qt::NoFocus);
  Button->setIcon(WindowImage(Image));
  Button->setIconSize(QSize(16, 16));
  Button->setFixedSize(TTitleBar::Height + 8, TTitleBar::Height);
  Button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  return Button;
}

}  // namespace

TTitleBar::TTitleBar(QWidget* Parent, bool WithClose) : QFrame(Parent) {
  setFixedHeight(Height);
  setAutoFillBackground(true);

  auto* Row = new QHBoxLayout(this);
  Row->setContentsMargins(6, 0, 0, 0);
  Row->setSpacing(6);

  FGlyph = new QLabel(this);
  FGlyph->setObjectName(QStringLiteral("Glyph1"));
  FGlyph->setPixmap(WindowImage(ImageIndex::AppGlyph).pixmap(18, 18));
  Row->addWidget(FGlyph);

  FCaption = new QLabel(this);
  FCaption->setObjectName(QStringLiteral("TitleBarCaption"));
  FCaption->setStyleSheet(QStringLiteral("color: white;"));
  // The stretch gives the caption the free width and so pushes the buttons to the right edge.
  Row->addWidget(FCaption, 1);

  FMinimize = MakeButton(this, QStringLiteral("BtnMinimize"), ImageIndex::Minimize);
  Row->addWidget(FMinimize);
  connect(FMinimize, &QToolButton::clicked, this, &TTitleBar::MinimizeClicked);

  if (WithClose) {
    FClose = MakeButton(this, QStringLiteral("BtnClose"), ImageIndex::Close);
    // The style sheet gives the button no hover look, so the filter watches the pointer enter and
    // leave and swaps the icon.
    FClose->installEventFilter(this);
    Row->addWidget(FClose);
    connect(FClose, &QToolButton::clicked, this, &TTitleBar::CloseClicked);
  }
}

bool TTitleBar::MinimizeHides() { return MinimizeHidesWindows; }

void TTitleBar::SetMinimizeHides(bool Hides) { MinimizeHidesWindows = Hides; }

void TTitleBar::SetColor(const QColor& Fill) { SetFillColor(this, Fill.rgba()); }

bool TTitleBar::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FClose) {
    if (Event->type() == QEvent::Enter) FClose->setIcon(WindowImage(ImageIndex::CloseHover));
    if (Event->type() == QEvent::Leave) FClose->setIcon(WindowImage(ImageIndex::Close));
  }
  // Passed on in each case, so the button still handles the event itself.
  return QFrame::eventFilter(Watched, Event);
}

void TTitleBar::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return QFrame::mousePressEvent(Event);
  QWidget* Top = window();
  // Null until the window has a native handle.
  QWindow* Handle = Top->windowHandle();
  if (Handle != nullptr && Handle->startSystemMove()) return;
  // No system move here (no window manager, or an offscreen screen).
  FDragging = true;
  // Taken from the frame's corner because move() places the frame. With the pointer at (500, 300)
  // and the window at (400, 280) the offset is (100, 20), so a pointer at (510, 300) puts the
  // window at (410, 280).
  FDragOffset = Event->globalPosition().toPoint() - Top->frameGeometry().topLeft();
}

void TTitleBar::mouseMoveEvent(QMouseEvent* Event) {
  // The button is checked as well, so a release that never arrived does not leave the window stuck
  // to the pointer.
  if (FDragging && (Event->buttons() & Qt::LeftButton)) {
    window()->move(Event->globalPosition().toPoint() - FDragOffset);
    return;
  }
  QFrame::mouseMoveEvent(Event);
}

void TTitleBar::mouseReleaseEvent(QMouseEvent* Event) {
  FDragging = false;
  QFrame::mouseReleaseEvent(Event);
}

QToolButton* TTitleBar::AddMenuButton(const QString& Name, const QString& Text, QMenu* Menu) {
  auto* Button = new QToolButton(this);
  Button->setObjectName(Name);
  Button->setText(Text);
  Button->setMenu(Menu);
  Button->setPopupMode(QToolButton::InstantPopup);
  Button->setAutoRaise(true);
  Button->setStyleSheet(QStringLiteral("QToolButton { color: white; padding: 0 6px; }"));
  auto* Row = static_cast<QHBoxLayout*>(layout());
  Row->insertWidget(Row->indexOf(FMinimize), Button);
  return Button;
}
