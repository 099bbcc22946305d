// Auto levels byte for byte against a plain step-by-step rendering of its
// rules (one histogram, the luminance in double precision, the table applied
// pixel by pixel), on pictures chosen for their levels and their shapes:
// every path (wide vectors or not, alone or with a helper thread of Qt's
// pool or of the caller's) gives the same bytes, and nothing outside the
// picture's rows is written.

#include <QRandomGenerator>
#include <QThreadPool>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "AutoLevelsReference.h"
#include "imaging/AutoLevelsUnit.h"

namespace {


// Every colour whose luminance sum lands on a half in double precision: the
// rounding's ties.
std::vector<QRgb> TieColours() {
  std::vector<QRgb> Ties;
  for (int R = 0; R < 256; ++R)
    for (int G = 0; G < 256; ++G)
      for (int B = 0; B < 256; ++B) {
        const double L = R * 0.299 + G * 0.587 + B * 0.114;
        if (L - std::floor(L) == 0.5) Ties.push_back(qRgb(R, G, B));
      }
  return Ties;
}

// The picture a row of the table names, as raw ARGB32 bytes.
void Paint(QImage& Picture, const QString& Kind) {
  QRandomGenerator Random(uint(qHash(Kind)) ^ uint(Picture.width() * 7919 + Picture.height()));
  const auto Channel = [&](int Low, int High) { return int(Random.bounded(Low, High + 1)); };
  static const std::vector<QRgb> Ties = TieColours();
  for (int Y = 0; Y < Picture.height(); ++Y) {
    auto* Row = reinterpret_cast<QRgb*>(Picture.scanLine(Y));
    for (int X = 0; X < Picture.width(); ++X) {
      const int Alpha = Channel(0, 255);
      QRgb& P = Row[X];
      if (Kind == QLatin1String("flat")) {
        P = qRgba(128, 128, 128, 255);
      } else if (Kind == QLatin1String("full range")) {
        P = qRgba(Channel(0, 255), Channel(0, 255), Channel(0, 255), Alpha);
      } else if (Kind == QLatin1String("camera range")) {
        // Levels squeezed into 40..200 with some colour.
        const int L = 40 + (X * 160 / std::max(1, Picture.width() - 1) + Channel(-6, 6) + 160) % 161;
        P = qRgba(std::clamp(L + 20, 0, 255), L, std::clamp(L - 25, 0, 255), Alpha);
      } else if (Kind == QLatin1String("narrow range")) {
        P = qRgba(Channel(100, 120), Channel(100, 120), Channel(100, 120), Alpha);
      } else if (Kind == QLatin1String("span 32") || Kind == QLatin1String("span 31")) {
        // Two gray levels measured, the rest in a border-like mix.
        const int Upper = Kind == QLatin1String("span 32") ? 132 : 131;
        const int L = (X + Y) % 2 ? 100 : Upper;
        P = qRgba(L, L, L, Alpha);
      } else if (Kind == QLatin1String("dark clip")) {
        // Mostly black, a few dim areas: a steep stretch that clips at 255.
        const int L = (X / 5 + Y / 3) % 2 == 0 ? Channel(30, 60) : Channel(0, 4);
        P = qRgba(L, L, std::min(255, L + Channel(0, 200)), Alpha);
      } else if (Kind == QLatin1String("bright clip")) {
        const int L = (X / 3 + Y) % 3 == 0 ? Channel(190, 215) : 255;
        P = qRgba(L, L, std::max(0, L - Channel(0, 190)), Alpha);
      } else if (Kind == QLatin1String("ties")) {
        P = (Ties[size_t(Random.bounded(int(Ties.size())))] & 0x00FFFFFFu) | (uint(Alpha) << 24);
      } else {
        QFAIL("unknown kind");
      }
    }
  }
}

}  // namespace

class TestAutoLevels : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    FHelper.setMaxThreadCount(1);
    FHelper.setExpiryTimeout(-1);
  }
  void cleanup() {
    AutoLevelsWideVectors = true;
    AutoLevelsSecondCore = false;
  }

  void matchesStepByStep_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("padding");  // bytes after each row
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("changes");  // whether the picture changes at all
    const int Argb = QImage::Format_ARGB32;
    const int Premultiplied = QImage::Format_ARGB32_Premultiplied;
    const int Rgb = QImage::Format_RGB32;
    QTest::newRow("flat frame") << "flat" << QSize(1920, 1080) << 0 << Premultiplied << false;
    QTest::newRow("full range, frame") << "full range" << QSize(1920, 1080) << 0 << Argb << true;
    QTest::newRow("camera range, frame") << "camera range" << QSize(1920, 1080) << 0 << Premultiplied << true;
    QTest::newRow("camera range, cell") << "camera range" << QSize(960, 540) << 0 << Rgb << true;
    QTest::newRow("narrow range") << "narrow range" << QSize(1920, 1080) << 0 << Argb << false;
    QTest::newRow("span of 32 stretches") << "span 32" << QSize(320, 180) << 0 << Argb << true;
    QTest::newRow("span of 31 does not") << "span 31" << QSize(320, 180) << 0 << Argb << false;
    QTest::newRow("dark clip") << "dark clip" << QSize(1920, 1080) << 0 << Argb << true;
    QTest::newRow("bright clip") << "bright clip" << QSize(640, 360) << 0 << Premultiplied << true;
    QTest::newRow("rounding ties") << "ties" << QSize(1283, 731) << 0 << Argb << true;
    QTest::newRow("odd width, padded rows") << "camera range" << QSize(1921, 1079) << 12 << Argb << true;
    QTest::newRow("narrow and tall, padded") << "dark clip" << QSize(37, 1081) << 4 << Argb << true;
    QTest::newRow("wide and low") << "full range" << QSize(4099, 23) << 0 << Premultiplied << true;
    QTest::newRow("17 x 17: four measured pixels") << "full range" << QSize(17, 17) << 8 << Argb << true;
    QTest::newRow("15 x 900: nothing measured") << "dark clip" << QSize(15, 900) << 0 << Argb << false;
    QTest::newRow("16 x 900: one measured column") << "dark clip" << QSize(16, 900) << 0 << Argb << true;
    QTest::newRow("900 x 15: nothing measured") << "dark clip" << QSize(900, 15) << 0 << Argb << false;
  }
  void matchesStepByStep() {
    QFETCH(QString, kind);
    QFETCH(QSize, size);
    QFETCH(int, padding);
    QFETCH(int, format);
    QFETCH(bool, changes);
    const qsizetype Stride = qsizetype(size.width()) * 4 + padding;
    const qsizetype Bytes = Stride * size.height();
    // The rows in a buffer of their own, the padding after each row and a
    // guard after the last filled with a mark that must stay.
    std::vector<uchar> Original(size_t(Bytes + 64), 0xA5);
    {
      QImage Picture(Original.data(), size.width(), size.height(), Stride, QImage::Format_ARGB32);
      Paint(Picture, kind);
    }
    std::vector<uchar> Expected = Original;
    {
      QImage Picture(Expected.data(), size.width(), size.height(), Stride, QImage::Format_ARGB32);
      ReferenceAutoLevels(Picture);
    }
    QCOMPARE(Expected != Original, changes);  // the row shows what it claims to

    // Alone, with a helper from Qt's global pool, with the caller's helper.
    for (const bool Wide : {true, false})
      for (const int Sharing : {0, 1, 2}) {
        AutoLevelsWideVectors = Wide;
        AutoLevelsSecondCore = Sharing == 1;
        std::vector<uchar> Work = Original;
        QImage Picture(Work.data(), size.width(), size.height(), Stride, QImage::Format(format));
        DoAutoLevels(Picture, Sharing == 2 ? &FHelper : nullptr);
        QCOMPARE(int(Picture.format()), format);
        QCOMPARE(Picture.constBits(), Work.data());  // changed in place
        for (int Y = 0; Y < size.height(); ++Y) {
          const size_t At = size_t(Y * Stride);
          QVERIFY2(std::memcmp(Work.data() + At, Expected.data() + At, size_t(Stride)) == 0,
                   qPrintable(QStringLiteral("wide %1, sharing %2, row %3").arg(Wide).arg(Sharing).arg(Y)));
        }
        QVERIFY(std::memcmp(Work.data() + Work.size() - 64, Original.data() + Original.size() - 64, 64) == 0);
      }
  }

  // A picture in a format of another size per pixel is stretched as its
  // 32-bit form would be and keeps its format; a null one stays null.
  void otherFormatsAndNull() {
    QImage Argb(QSize(401, 203), QImage::Format_ARGB32);
    Paint(Argb, QStringLiteral("camera range"));
    Argb = Argb.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32);
    QImage Picture = Argb.convertToFormat(QImage::Format_RGB888);
    QImage Expected = Argb;
    ReferenceAutoLevels(Expected);
    DoAutoLevels(Picture);
    QCOMPARE(Picture.format(), QImage::Format_RGB888);
    QCOMPARE(Picture, Expected.convertToFormat(QImage::Format_RGB888));

    QImage Null;
    DoAutoLevels(Null);
    QVERIFY(Null.isNull());
  }

 private:
  QThreadPool FHelper;  // the caller's helper thread
};

QTEST_MAIN(TestAutoLevels)
#include "tst_autolevels.moc"
