#pragma once
// Auto levels as its rules read, step by step: one histogram of the
// luminance in double precision over the picture less an 8-pixel border, the
// table applied pixel by pixel, on the raw bytes of a 32-bit picture. The
// tests compare the program's fast passes with it byte for byte; the
// auto-levels benchmark times it as the straightforward way.

#include <QImage>
#include <algorithm>
#include <cmath>

inline void ReferenceAutoLevels(QImage& Picture) {
  const int W = Picture.width();
  const int H = Picture.height();
  int Histogram[256] = {};
  for (int Y = 8; Y <= H - 8; ++Y) {
    const auto* Row = reinterpret_cast<const QRgb*>(Picture.constScanLine(Y));
    for (int X = 8; X <= W - 8; ++X)
      ++Histogram[int(std::nearbyint(qRed(Row[X]) * 0.299 + qGreen(Row[X]) * 0.587 + qBlue(Row[X]) * 0.114))];
  }
  const int Max = *std::max_element(Histogram, Histogram + 256);
  if (Max == 0) return;
  for (int& C : Histogram) C = int(std::nearbyint(double(C) / Max * 100));
  int Low = 0;
  int High = 0;
  for (int V = 0; V < 256; ++V)
    if (Histogram[V] > 4) {
      Low = V;
      break;
    }
  for (int V = 255; V >= 0; --V)
    if (Histogram[V] > 4) {
      High = V;
      break;
    }
  if (High - Low < 32) {
    Low = 0;
    High = 255;
  }
  int Table[256];
  for (int V = 0; V < 256; ++V)
    Table[V] = std::clamp(int(std::trunc(double(std::clamp(V, Low, High) - Low) / (High - Low) * 256)), 0, 255);
  for (int Y = 0; Y < H; ++Y) {
    auto* Row = reinterpret_cast<QRgb*>(Picture.scanLine(Y));
    for (int X = 0; X < W; ++X)
      Row[X] = qRgba(Table[qRed(Row[X])], Table[qGreen(Row[X])], Table[qBlue(Row[X])], qAlpha(Row[X]));
  }
}
