#pragma once
// Pictures from the network and the small 16:9 thumbnails made of them.

#include <QImage>
#include <QString>
#include <optional>

#include "core/AppStateUnit.h"
#include "core/VideoTypesUnit.h"

// The picture at Url: nothing when the download failed; a null picture when
// the data does not decode.
std::optional<QImage> GetBitmapFrom(const QString& Url);

// Draws the horizontal middle band of Source with the 16:9 shape into the
// whole of Target, which is first cleared to opaque black.
void DrawThumbnailCrop(const QImage& Source, QImage& Target);

// Downloads Url and draws it as Rec's 120 x 67 thumbnail; a video's
// thumbnail is also saved as its JPEG in ImagesDir. False when nothing came;
// throws when the data does not decode.
bool LoadVideoThumbnail(const QString& Url, PVideoRec Rec);
