#include "sources/LiveCamUnit.h"

TLiveCamList LiveCamList;

QString GetVideoLocation(const QString& Url) {
  if (Url.isEmpty()) return QString();
  for (const auto& Cam : LiveCamList)
    if (Cam && Cam->StreamUrl == Url) return Cam->Title;
  return QString();
}
