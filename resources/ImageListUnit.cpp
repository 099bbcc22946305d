/*
 * Paints the program's small icons with QPainter and hands them out by index. WindowImage and
 * BlackImage each keep their own cache and give Cached a function that turns an index into a
 * picture. Cached calls it only the first time an index is asked for; Draw and DrawBlack then
 * choose the painting function, and each picture starts from Blank. Pixmaps need the application
 * object, so the first call has to come after it is created.
 */
#include "resources/ImageListUnit.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The coordinates in the painting functions are written for a 32 by 32 area, so a change here
// alone would leave the drawings small in a corner or cut off.
constexpr int Side = 32;

QPixmap Blank() {
  QPixmap P(Side, Side);
  // A new QPixmap has undefined contents; without the fill, stray pixels could show around the
  // drawing.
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
    // Tiles are 12.5 wide at steps of 13.5, which leaves a gap of 1. Tile 3 starts at 3 + 13.5 =
    // 16.5 in both directions and ends at 29, so the margin is 3 on each side.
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
  // A smaller dark disc on the white one leaves a ring 6 - 3.5 = 2.5 wide.
  G.setBrush(Ink);
  G.drawEllipse(QPointF(16, 18), 3.5, 3.5);
  return P;
}

// The camera list's kinds: a blue dot with a lens for a camera stream, a red
// rounded screen with a play mark for a live broadcast of the video site.
QPixmap CameraKindPicture(int Index) {
  QPixmap P = Blank();
  QPainter G(&P);
  G.setRenderHint(QPainter::Antialiasing);
  G.setPen(Qt::NoPen);
  // Draw passes only CameraStream and SiteLive; the else branch would draw the screen for another
  // index too.
  if (Index == ImageIndex::CameraStream) {
    G.setBrush(QColor(0x1E, 0x88, 0xE5));
    G.drawEllipse(QPointF(16, 16), 13, 13);
    G.setBrush(Qt::white);
    G.drawEllipse(QPointF(16, 16), 6.5, 6.5);
    G.setBrush(QColor(0x1E, 0x88, 0xE5));
    G.drawEllipse(QPointF(16, 16), 3.5, 3.5);
  } else {
    G.setBrush(QColor(0xE5, 0x39, 0x35));
    G.drawRoundedRect(QRectF(3, 7, 26, 18), 5, 5);
    G.setBrush(Qt::white);
    const QPointF Play[3] = {QPointF(13, 11), QPointF(13, 21), QPointF(21.5, 16)};
    G.drawPolygon(Play, 3);
  }
  return P;
}

// Player command pictures: dark line drawings on a transparent ground.
QPixmap CommandPicture(int Index) {
  QPixmap P = Blank();
  QPainter G(&P);
  G.setRenderHint(QPainter::Antialiasing);
  const QColor Ink(0x30, 0x30, 0x30);
  G.setPen(Qt::NoPen);
  G.setBrush(Ink);
  // Uses the painter's current pen and brush, so the cases run it while the pen is still off; with
  // a pen set first, the cone would get an outline.
  const auto Speaker = [&G] {
    const QPointF Cone[6] = {QPointF(5, 12), QPointF(10, 12), QPointF(16, 6), QPointF(16, 26), QPointF(10, 20),
                             QPointF(5, 20)};
    G.drawPolygon(Cone, 6);
  };
  switch (Index) {
    case ImageIndex::Play: {
      const QPointF T[3] = {QPointF(9, 6), QPointF(9, 26), QPointF(26, 16)};
      G.drawPolygon(T, 3);
      break;
    }
    case ImageIndex::Pause:
      G.drawRect(QRectF(8, 7, 6, 18));
      G.drawRect(QRectF(18, 7, 6, 18));
      break;
    case ImageIndex::Reset:
      G.drawRect(QRectF(8, 8, 16, 16));
      break;
    case ImageIndex::VolumeDown:
    case ImageIndex::VolumeUp:
      Speaker();
      G.setPen(QPen(Ink, 2.5, Qt::SolidLine, Qt::RoundCap));
      G.drawLine(QPointF(19, 16), QPointF(27, 16));
      // The shared stroke is a minus; this second one through its middle at x 23 makes it a plus.
      if (Index == ImageIndex::VolumeUp) G.drawLine(QPointF(23, 12), QPointF(23, 20));
      break;
    case ImageIndex::Mute:
      Speaker();
      G.setPen(QPen(QColor(0xC6, 0x28, 0x28), 2.5, Qt::SolidLine, Qt::RoundCap));
      G.drawLine(QPointF(19, 12), QPointF(27, 20));
      G.drawLine(QPointF(27, 12), QPointF(19, 20));
      break;
    case ImageIndex::VideoMenu:
      // The bars start at y 8, 14.5 and 21 and are 3 high, so the last ends at 24 and 8 pixels
      // stay free above and below.
      for (int I = 0; I < 3; ++I) G.drawRoundedRect(QRectF(6, 8 + I * 6.5, 20, 3), 1.5, 1.5);
      break;
    case ImageIndex::LoadEnabled:
    case ImageIndex::LoadDisabled: {
      G.setBrush(Index == ImageIndex::LoadEnabled ? QColor(0x1B, 0x8A, 0x2E) : QColor(0xA0, 0xA0, 0xA0));
      G.drawEllipse(QRectF(4, 4, 24, 24));
      G.setBrush(Qt::white);
      const QPointF T[3] = {QPointF(13, 10), QPointF(13, 22), QPointF(22, 16)};
      G.drawPolygon(T, 3);
      break;
    }
    default: break;
  }
  return P;
}

QPixmap Draw(int Index) {
  switch (Index) {
    case ImageIndex::Play:
    case ImageIndex::Pause:
    case ImageIndex::Reset:
    case ImageIndex::VolumeDown:
    case ImageIndex::VolumeUp:
    case ImageIndex::Mute:
    case ImageIndex::VideoMenu:
    case ImageIndex::LoadEnabled:
    // Search has the same number as LoadDisabled, so it lands here too, and a case of its own
    // wouldn't compile.
    case ImageIndex::LoadDisabled: return CommandPicture(Index);
    case ImageIndex::Capture: return CameraPicture();
    case ImageIndex::WindowCapture: return CameraPicture();
    case ImageIndex::CameraStream:
    case ImageIndex::SiteLive: return CameraKindPicture(Index);
    case ImageIndex::CloseHover: return CrossPicture(QColor(0xE8, 0x11, 0x23));
    case ImageIndex::Close: return CrossPicture(Qt::transparent);
    case ImageIndex::Minimize: return MinimizePicture();
    case ImageIndex::AppGlyph: return GlyphPicture();
    default: return QPixmap();
  }
}

QPixmap CheckPicture(const QColor& Ink) {
  QPixmap P = Blank();
  QPainter G(&P);
  G.setRenderHint(QPainter::Antialiasing);
  G.setPen(QPen(Ink, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF Tick[3] = {QPointF(7, 17), QPointF(13, 23), QPointF(25, 9)};
  G.drawPolyline(Tick, 3);
  return P;
}

QPixmap CancelPicture(const QColor& Ink) {
  QPixmap P = Blank();
  QPainter G(&P);
  G.setRenderHint(QPainter::Antialiasing);
  G.setPen(QPen(Ink, 3.5, Qt::SolidLine, Qt::RoundCap));
  G.drawLine(9, 9, 23, 23);
  G.drawLine(23, 9, 9, 23);
  return P;
}

QPixmap PalettePicture() {
  QPixmap P = Blank();
  QPainter G(&P);
  G.setRenderHint(QPainter::Antialiasing);
  G.setPen(QPen(Qt::black, 2));
  G.setBrush(Qt::NoBrush);
  G.drawEllipse(QRectF(4, 4, 24, 24));
  const QColor Dots[4] = {Qt::red, QColor(0x2E, 0x7D, 0x32), Qt::blue, QColor(0xF9, 0xA8, 0x25)};
  // Dots and Where go together by position, so an added dot needs an entry in both and a higher
  // loop limit.
  const QPointF Where[4] = {QPointF(11, 11), QPointF(20, 10), QPointF(23, 18), QPointF(11, 20)};
  G.setPen(Qt::NoPen);
  for (int I = 0; I < 4; ++I) {
    G.setBrush(Dots[I]);
    G.drawEllipse(Where[I], 3, 3);
  }
  return P;
}

QPixmap BrowsePicture() {
  QPixmap P = Blank();
  QPainter G(&P);
  G.setRenderHint(QPainter::Antialiasing);
  G.setPen(Qt::NoPen);
  G.setBrush(Qt::black);
  for (int I = 0; I < 3; ++I) G.drawEllipse(QPointF(8 + I * 8, 20), 2.5, 2.5);
  return P;
}

QPixmap RevealPicture() {
  QPixmap P = Blank();
  QPainter G(&P);
  G.setRenderHint(QPainter::Antialiasing);
  G.setPen(QPen(Qt::black, 2));
  QPainterPath Eye;
  Eye.moveTo(3, 16);
  // A quadratic curve comes only halfway to its control point: with its ends at y 16 and the
  // control at 3 the upper lid peaks at 9.5, and the lower one reaches 22.5.
  Eye.quadTo(16, 3, 29, 16);
  Eye.quadTo(16, 29, 3, 16);
  G.drawPath(Eye);
  // Set after the path, which is therefore only outlined; a brush set earlier would fill the whole
  // eye.
  G.setBrush(Qt::black);
  G.drawEllipse(QPointF(16, 16), 4, 4);
  return P;
}

QPixmap DrawBlack(int Index) {
  switch (Index) {
    case BlackIndex::Palette: return PalettePicture();
    case BlackIndex::ApplyDirty: return CheckPicture(QColor(0x1B, 0x8A, 0x2E));
    case BlackIndex::ApplyClean: return CheckPicture(QColor(0x9E, 0x9E, 0x9E));
    case BlackIndex::CancelDirty: return CancelPicture(QColor(0xC6, 0x28, 0x28));
    case BlackIndex::CancelClean: return CancelPicture(QColor(0x9E, 0x9E, 0x9E));
    case BlackIndex::Browse: return BrowsePicture();
    case BlackIndex::Reveal: return RevealPicture();
    default: return QPixmap();
  }
}

// The parameter Draw hides the function of that name, so the call below runs whichever function
// was passed in.
QIcon Cached(QHash<int, QIcon>& Cache, int Index, QPixmap (*Draw)(int)) {
  auto It = Cache.find(Index);
  if (It == Cache.end()) {
    const QPixmap P = Draw(Index);
    // An index without a picture is stored as well, as an empty icon, so the drawing function
    // isn't called for it again.
    It = Cache.insert(Index, P.isNull() ? QIcon() : QIcon(P));
  }
  return *It;
}

}  // namespace

QIcon BlackImage(int Index) {
  static QHash<int, QIcon> Cache;
  return Cached(Cache, Index, DrawBlack);
}

QIcon WindowImage(int Index) {
  static QHash<int, QIcon> Cache;
  return Cached(Cache, Index, Draw);
}

