/*
 * Downloads pictures and fits them into small 16:9 thumbnails. LoadVideoThumbnail fetches the
 * bytes, decodes them, lets DrawThumbnailCrop paint them into the record's picture and then writes
 * that picture to disk. GetBitmapFrom stops after decoding, for callers that draw into a size of
 * their own. Data that does not decode is a null picture from GetBitmapFrom but an exception from
 * LoadVideoThumbnail, whose callers need a handler.
 */
#include "sources/ThumbnailUnit.h"

#include <QPainter>
#include <cmath>
#include <stdexcept>

#include "sources/HttpClientUnit.h"
#include "stores/LogUnit.h"

namespace {
constexpr QSize VideoThumbnailSize(120, 67);
constexpr int JpegQuality = 90;

// Halves go to the even neighbour.
int RoundEven(double V) { return int(std::nearbyint(V)); }
}  // namespace

std::optional<QImage> GetBitmapFrom(const QString& Url) {
  if (Url.isEmpty()) return std::nullopt;
  const std::optional<QByteArray> Data = GetStreamFrom(Url);
  if (!Data) return std::nullopt;
  QImage Picture;
  if (!Picture.loadFromData(*Data)) return QImage();
  return Picture;
}

void DrawThumbnailCrop(const QImage& Source, QImage& Target) {
  const int W = Source.width();
  const int H = Source.height();
  // A 480 x 360 source gives a band of 270 rows from row 45. A flatter 1000 x 500 source gives 562
  // rows (562.5 goes to the even neighbour) from row -31, so the window sticks out above and
  // below.
  const int BandHeight = RoundEven(W / 16.0 * 9.0);
  const int Top = RoundEven((H - BandHeight) / 2.0);
  Target.fill(QColor(0, 0, 0, 255));
  QPainter G(&Target);
  G.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF Window(0, Top, W, BandHeight);
  const QRectF Inside = Window.intersected(QRectF(Source.rect()));
  if (Inside.isEmpty()) return;
  // Where the window reaches beyond the picture, the black stays.
  const double Sx = Target.width() / Window.width();
  const double Sy = Target.height() / Window.height();
  const QRectF To((Inside.left() - Window.left()) * Sx, (Inside.top() - Window.top()) * Sy, Inside.width() * Sx,
                  Inside.height() * Sy);
  G.drawImage(To, Source, Inside);
}

bool LoadVideoThumbnail(const QString& Url, PVideoRec Rec) {
  if (Url.isEmpty() || Rec == nullptr) return false;
  const std::optional<QByteArray> Data = GetStreamFrom(Url);
  if (!Data) return false;
  QImage Picture;
  if (!Picture.loadFromData(*Data)) throw std::runtime_error("the thumbnail picture could not be decoded");
  if (Picture.width() == 0) return false;
  // A picture the record already has is drawn over and keeps its size.
  if (Rec->Thumbnail.isNull()) Rec->Thumbnail = QImage(VideoThumbnailSize, QImage::Format_ARGB32);
  DrawThumbnailCrop(Picture, Rec->Thumbnail);
  // An ID that is itself an address gets no file.
  if (!Rec->ID.startsWith(QLatin1String("http"))) {
    const QString File = ThumbnailFileName(Rec->ID);
    if (!File.isEmpty()) Rec->Thumbnail.save(File, "JPG", JpegQuality);
  }
  return true;
}
