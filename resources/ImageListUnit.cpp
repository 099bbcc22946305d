#include "resources/ImageListUnit.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr int Side = 32;

QPixmap Blank() {
  QPixmap P(Side, Side);
  P.fill(Qt::transparent);
  return P;
}

QPixmap CrossPicture(const QColor& Back) {
  QPixmap P = Blank();
  QPainter G(&P);
  G.setRenderHint(QPainter::Antialiasing);
  if (Back.alpha() > 0) G.fillRect(P.rect(), Back);
  G.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
  G.drawLine(10, 10, 22, 22);
  G.drawLine(22, 10, 10, 22);
  return P;
}

QPixmap MinimizePicture() {
  QPixmap P = Blank();
  QPainter G(&P);
  G.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
  G.drawLine(10, 21, 22, 21);
  return P;
}

// Four tiles: the 2x2 player grid.
QPixmap GlyphPicture() {
  QPixmap P = Blank();
  QPainter G(&P);
  G.setRenderHint(QPainter::Antialiasing);
  const QColor Tiles[4] = {QColor(0xE5, 0x39, 0x35), QColor(0x43, 0xA0, 0x47), QColor(0x1E, 0x88, 0xE5),
                           QColor(0xFB, 0x8C, 0x00)};
  for (int I = 0; I < 4; ++I) {
    const QRectF R(3 + (I % 2) * 13.5, 3 + (I / 2) * 13.5, 12.5, 12.5);
    G.setPen(Qt::NoPen);
    G.setBrush(Tiles[I]);
    G.drawRoundedRect(R, 2.5, 2.5);
  }
  G.setBrush(Qt::white);
  const QPointF Play[3] = {QPointF(13, 11), QPointF(13, 21), QPointF(21.5, 16)};
  G.drawPolygon(Play, 3);
  return P;
}

QPixmap CameraPicture() {
  QPixmap P = Blank();
  QPainter G(&P);
  G.setRenderHint(QPainter::Antialiasing);
  const QColor Ink(0x30, 0x30, 0x30);
  G.setPen(Qt::NoPen);
  G.setBrush(Ink);
  G.drawRoundedRect(QRectF(3, 9, 26, 18), 3, 3);
  G.drawRect(QRectF(11, 6, 10, 4));
  G.setBrush(Qt::white);
  G.drawEllipse(QPointF(16, 18), 6, 6);
  G.setBrush(Ink);
  G.drawEllipse(QPointF(16, 18), 3.5, 3.5);
  return P;
}

QPixmap Draw(int Index) {
  switch (Index) {
    case ImageIndex::WindowCapture: return CameraPicture();
    case ImageIndex::CloseHover: return CrossPicture(QColor(0xE8, 0x11, 0x23));
    case ImageIndex::Close: return CrossPicture(Qt::transparent);
    case ImageIndex::Minimize: return MinimizePicture();
    case ImageIndex::AppGlyph: return GlyphPicture();
    default: return QPixmap();
  }
}

}  // namespace

QIcon WindowImage(int Index) {
  static QHash<int, QIcon> Cache;
  auto It = Cache.find(Index);
  if (It == Cache.end()) {
    const QPixmap P = Draw(Index);
    It = Cache.insert(Index, P.isNull() ? QIcon() : QIcon(P));
  }
  return *It;
}

QIcon AppIcon() { return WindowImage(ImageIndex::AppGlyph); }
