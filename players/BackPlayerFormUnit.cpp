#include "players/BackPlayerFormUnit.h"

#include <QVBoxLayout>

TBackPlayerForm::TBackPlayerForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("BackPlayerForm"));
  setWindowTitle(QStringLiteral("BackPlayer"));
  // Off the taskbar and never activated: the user does not see this window.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Shown to Qt (it lays out, paints and renders the page) but never put on
  // the screen: a window manager keeps windows on the desktop, so one placed
  // below it would be moved into sight, over the player window, and listed
  // on the taskbar.
  setAttribute(Qt::WA_DontShowOnScreen);
  resize(ClientWidth, ClientHeight);
  auto* Fill = new QVBoxLayout(this);
  Fill->setContentsMargins(0, 0, 0, 0);
  WebBrowserBase = new QWidget(this);
  WebBrowserBase->setObjectName(QStringLiteral("WebBrowserBase"));
  auto* Inner = new QVBoxLayout(WebBrowserBase);
  Inner->setContentsMargins(0, 0, 0, 0);
  Fill->addWidget(WebBrowserBase);
}

void TBackPlayerForm::PlaceBelow(const QRect& Desktop, int Step) {
  move(Desktop.left() + Step, Desktop.top() + Desktop.height() + 32);
}

void TBackPlayerForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (FShown) return;
  FShown = true;
  resize(ClientWidth, ClientHeight);
}
