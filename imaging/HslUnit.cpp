/*
 * Converts ARGB colours to hue, saturation and lightness and back, in double precision with
 * rounding only at the final byte. Alpha is not part of THsl, so a caller changing a colour keeps
 * it aside and passes it to HslToRgb. Grey has hue 0.
 */
#include "imaging/HslUnit.h"

#include <algorithm>
#include <cmath>

THsl RgbToHsl(quint32 Argb) {
  const double R = RedOf(Argb) / 255.0;
  const double G = GreenOf(Argb) / 255.0;
  const double B = BlueOf(Argb) / 255.0;
  const double Max = std::max({R, G, B});
  const double Min = std::min({R, G, B});
  THsl Out;
  Out.L = (Max + Min) / 2;
  const double Delta = Max - Min;
  if (Delta <= 0) return Out;  // grey: no hue, no saturation
  Out.S = Out.L > 0.5 ? Delta / (2 - Max - Min) : Delta / (Max + Min);
  double H = 0;
  if (Max == R) {
    // Adding 6 keeps hues just below red positive: R 255, G 0, B 128 gives -0.502 + 6 = 5.498, so
    // H is about 0.916.
    H = (G - B) / Delta + (G < B ? 6 : 0);
  } else if (Max == G) {
    H = (B - R) / Delta + 2;
  } else {
    H = (R - G) / Delta + 4;
  }
  Out.H = H / 6;
  return Out;
}

namespace {
double HueToChannel(double P, double Q, double T) {
  if (T < 0) T += 1;
  if (T > 1) T -= 1;
  if (T < 1.0 / 6) return P + (Q - P) * 6 * T;
  if (T < 1.0 / 2) return Q;
  if (T < 2.0 / 3) return P + (Q - P) * (2.0 / 3 - T) * 6;
  return P;
}
quint8 ToByte(double V) { return quint8(std::clamp(std::lround(V * 255.0), 0L, 255L)); }
}  // namespace

quint32 HslToRgb(const THsl& Hsl, quint8 Alpha) {
  // Hue is cyclic, so it wraps instead of being clamped: -0.25 becomes 0.75.
  const double H = Hsl.H - std::floor(Hsl.H);
  const double S = std::clamp(Hsl.S, 0.0, 1.0);
  const double L = std::clamp(Hsl.L, 0.0, 1.0);
  if (S <= 0) return MakeArgb(Alpha, ToByte(L), ToByte(L), ToByte(L));
  const double Q = L < 0.5 ? L * (1 + S) : L + S - L * S;
  // Q is the largest channel and P the smallest; their mean is L.
  const double P = 2 * L - Q;
  return MakeArgb(Alpha, ToByte(HueToChannel(P, Q, H + 1.0 / 3)), ToByte(HueToChannel(P, Q, H)),
                  ToByte(HueToChannel(P, Q, H - 1.0 / 3)));
}
