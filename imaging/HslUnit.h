#pragma once
// The hue-saturation-lightness colour model, every component from 0 to 1,
// and ARGB colours with alpha in the top byte.

#include <QtGlobal>

struct THsl {
  double H = 0;
  double S = 0;
  double L = 0;
};

THsl RgbToHsl(quint32 Argb);
// The opaque RGB of an HSL triple with the given alpha byte.
quint32 HslToRgb(const THsl& Hsl, quint8 Alpha);

inline quint8 AlphaOf(quint32 Argb) { return quint8(Argb >> 24); }
inline quint8 RedOf(quint32 Argb) { return quint8(Argb >> 16); }
inline quint8 GreenOf(quint32 Argb) { return quint8(Argb >> 8); }
inline quint8 BlueOf(quint32 Argb) { return quint8(Argb); }
inline quint32 MakeArgb(quint8 A, quint8 R, quint8 G, quint8 B) {
  return (quint32(A) << 24) | (quint32(R) << 16) | (quint32(G) << 8) | quint32(B);
}
