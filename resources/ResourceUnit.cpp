/*
 * Reads pictures and texts through QFile by their ":/" path, and hands back either a decoded image
 * or decoded text.
 */
#include "resources/ResourceUnit.h"

#include <QFile>

#include "core/TextUnit.h"

QImage NoImageBitmap;

QString ResourcePath(const QString& Name) { return QStringLiteral(":/") + Name; }

void LoadBitmapFromResource(const QString& ResName, QImage& Bitmap) {
  if (ResName.isEmpty()) return;
  QFile File(ResourcePath(ResName));
  if (!File.open(QIODevice::ReadOnly)) return;
  const QByteArray Data = File.readAll();
  if (Data.isEmpty()) return;
  // Decoding goes into a local image first, so data that is no picture leaves the caller's Bitmap
  // alone.
  QImage Picture;
  if (Picture.loadFromData(Data)) Bitmap = Picture;
}

QString LoadTextFromResource(const QString& ResName) {
  if (ResName.isEmpty()) return QString();
  QFile File(ResourcePath(ResName));
  if (!File.open(QIODevice::ReadOnly)) return QString();
  return DecodeTextLines(File.readAll());
}
