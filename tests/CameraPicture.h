#pragma once
// The test camera stream's picture: four solid bars, red, green, blue and
// yellow, over the top 150 of its 180 rows (tests/peers/quorvane_peer.py).

#include <QColor>
#include <QImage>
#include <QList>
#include <QtGlobal>

// What the camera stream's bars look like in Cell: the colour at the middle
// of each of its four bars (80 of 320 columns each, over the top 150 of 180
// rows), where the 16:9 picture sits when fitted into the cell and centred.
inline QList<QColor> BarColours(const QImage& Cell) {
  QList<QColor> Colours;
  if (Cell.isNull()) return Colours;
  const double Scale = qMin(Cell.width() / 320.0, Cell.height() / 180.0);
  const double Left = (Cell.width() - 320 * Scale) / 2, Top = (Cell.height() - 180 * Scale) / 2;
  for (int Bar = 0; Bar < 4; ++Bar)
    Colours << Cell.pixelColor(qRound(Left + (Bar * 80 + 40) * Scale), qRound(Top + 60 * Scale));
  return Colours;
}
inline bool ShowsBars(const QList<QColor>& Colours) {
  const QList<QColor> Expected{Qt::red, Qt::green, Qt::blue, Qt::yellow};
  if (Colours.size() != Expected.size()) return false;
  for (int I = 0; I < Expected.size(); ++I) {
    const QColor &A = Colours[I], &B = Expected[I];
    if (qAbs(A.red() - B.red()) > 60 || qAbs(A.green() - B.green()) > 60 || qAbs(A.blue() - B.blue()) > 60)
      return false;
  }
  return true;
}
