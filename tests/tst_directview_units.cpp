// The direct view's building blocks: the transform store and its file, auto
// levels against a plain double-precision rendering of its rules, the frame
// transform against the step-by-step rendering, and a frame shared with a
// helper thread against the same frame drawn alone.

#include <QLocale>
#include <QPainter>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <map>
#include <stdexcept>

#include "AutoLevelsReference.h"
#include "TestSupport.h"
#include "imaging/AutoLevelsUnit.h"
#include "imaging/FrameBandsUnit.h"
#include "imaging/FrameToneUnit.h"
#include "imaging/FrameTransformUnit.h"
#include "imaging/FrameWarpUnit.h"
#include "stores/LogUnit.h"
#include "stores/TransformHistoryUnit.h"

namespace {

// The three UTF-8 byte order mark bytes. A saved file starts with them, while the load tests show
// that files without them are read too.
const QByteArray Bom("\xEF\xBB\xBF");

// InitRtSpMeData resets the angle, the rectangle and the effect settings, so it has to run before
// the two assignments; the other way round every record would come out at its defaults. The caller
// owns the record until it is moved into a store.
std::unique_ptr<TRtSpMeData> NewRec(const QString& Url, float Angle, QRectF Selection) {
  auto Rec = std::make_unique<TRtSpMeData>();
  InitRtSpMeData(Rec.get(), Url);
  Rec->Angle = Angle;
  Rec->SelectionRect = Selection;
  return Rec;
}

// QRectF's four-number constructor takes a width and a height, while the file and the tests speak
// of edges, so the rectangle is built from two corners. Ltrb(10, 10, 20, 10) therefore has width
// 10 and height 0.
QRectF Ltrb(qreal L, qreal T, qreal R, qreal B) { return QRectF(QPointF(L, T), QPointF(R, B)); }

// Seventeen significant digits tell any two different doubles apart, so comparing the texts
// compares the values exactly. A single widened to double also shows its own rounding: 0.1f does
// not print as 0.1.
QString N(double V) { return QString::number(V, 'g', 17); }

// One record in a comparable form.
QString Describe(const TRtSpMeData& Rec) {
  const QRectF& S = Rec.SelectionRect;
  const auto B = [](bool V) { return V ? QStringLiteral("T") : QStringLiteral("F"); };
  // The fields stand in the same order as in a line of the file, so an expected record can be read
  // off the line it came from. The bar and, in DescribeAll, the semicolon keep the fields and
  // records apart.
  return QStringList{Rec.RtspMeID,
                     N(Rec.Angle),
                     N(S.left()),
                     N(S.top()),
                     N(S.right()),
                     N(S.bottom()),
                     B(Rec.ContrastEffectEnabled),
                     N(Rec.ContrastEffectBrightness),
                     B(Rec.AutoLevelsEnabled),
                     B(Rec.TransFormEnabled)}
      .join(QLatin1Char('|'));
}

// Records are listed in store order and joined by semicolons, which fileRoundTrip relies on when
// it splits the text again. An empty store gives an empty string.
QString DescribeAll(const TTransformHistory& Store) {
  QStringList All;
  for (int I = 0; I < Store.Count(); ++I) All << Describe(*Store.Rec(I));
  return All.join(QLatin1Char(';'));
}

// Counts occurrences of the context followed by a colon in the error log. The colon keeps a longer
// context that merely begins with the same text from being counted.
int ErrorLines(const TTestAppDir& Dir, const QString& Context) {
  return int(QString::fromUtf8(ReadAll(Dir.File(QStringLiteral("Error.log")))).count(Context + QLatin1Char(':')));
}

// Auto levels as the rules read (AutoLevelsReference.h), on a copy.
QImage ReferenceAutoLevelsCopy(QImage Picture) {
  ReferenceAutoLevels(Picture);
  return Picture;
}

// Random channels in Low..High, random alpha.
QImage RandomPicture(QSize Size, int Low, int High, quint32 Seed) {
  // The generator is seeded with a fixed number, so the same arguments give the same picture and a
  // failing row can be repeated. Its upper bound is exclusive, hence High + 1 for the channels and
  // 256 for the alpha.
  QRandomGenerator Random(Seed);
  QImage Picture(Size, QImage::Format_ARGB32);
  for (int Y = 0; Y < Size.height(); ++Y) {
    auto* Row = reinterpret_cast<QRgb*>(Picture.scanLine(Y));
    for (int X = 0; X < Size.width(); ++X)
      Row[X] = qRgba(Random.bounded(Low, High + 1), Random.bounded(Low, High + 1), Random.bounded(Low, High + 1),
                     Random.bounded(256));
  }
  return Picture;
}

QImage Gray(QSize Size, int Level) {
  QImage Picture(Size, QImage::Format_ARGB32);
  Picture.fill(qRgba(Level, Level, Level, 255));
  return Picture;
}

// The picture is in straight ARGB32, where setPixel stores the value as given. A level of 50 with
// alpha 10 thus stays 50 and is not scaled down by the alpha.
void SetGray(QImage& Picture, int X, int Y, int Level, int Alpha = 255) {
  Picture.setPixel(X, Y, qRgba(Level, Level, Level, Alpha));
}

// A 1920 x 1080 frame of four flat quarters: red, green / blue, white.
QImage QuarterFrame() {
  QImage Frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  QPainter Painter(&Frame);
  // A new QImage holds undefined pixels. The four 960 x 540 rectangles cover the frame completely,
  // so nothing undefined is left, and the colour found at a destination point tells which quarter
  // landed there.
  Painter.fillRect(0, 0, 960, 540, Qt::red);
  Painter.fillRect(960, 0, 960, 540, Qt::green);
  Painter.fillRect(0, 540, 960, 540, Qt::blue);
  Painter.fillRect(960, 540, 960, 540, Qt::white);
  return Frame;
}

// A camera-like frame: soft gradients and shapes with blurred edges.
QImage SmoothFrame() {
  // Two ways of resampling differ most at hard edges. Without such edges the small tolerances of
  // the comparisons can hold and still reveal a shifted or wrongly turned picture.
  QImage Frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  QPainter Painter(&Frame);
  QLinearGradient Sky(0, 0, 0, 1080);
  Sky.setColorAt(0, QColor(60, 100, 170));
  Sky.setColorAt(1, QColor(170, 150, 100));
  Painter.fillRect(Frame.rect(), Sky);
  for (int I = 0; I < 10; ++I) {
    // The spots move right by 190 and step down through five heights, starting again after the
    // fifth: spot 7 is centred at (1390, 440). With a radius of 160, neighbouring spots can
    // overlap and blend.
    const QPointF Centre(190.0 * I + 60, 300.0 + 70 * (I % 5));
    QRadialGradient Spot(Centre, 160);
    Spot.setColorAt(0, QColor::fromHsv((I * 41) % 360, 200, 230));
    // The outer stop keeps the hue, saturation and value and only drops the alpha to 0, so the
    // spot fades into the sky with no visible rim. The hue wraps at 360: spot 9 gets 369 % 360 =
    // 9.
    Spot.setColorAt(1, QColor::fromHsv((I * 41) % 360, 200, 230, 0));
    Painter.fillRect(QRectF(Centre - QPointF(160, 160), QSizeF(320, 320)), Spot);
  }
  return Frame;
}

// A 16:9 selection of HalfWidth centred in the turned work picture.
TRtSpMeData CentredSelection(float Angle, double HalfWidth) {
  TRtSpMeData Rec;
  Rec.Angle = Angle;
  // The centre depends on the angle because the turned work picture grows with it. At 0 degrees it
  // is 1920 square, so a HalfWidth of 800 gives half sizes of 800 x 450 and a selection from (160,
  // 510) to (1760, 1410), inside the band 420..1500 that the frame fills.
  const QSize Turned = RotatedWorkSize(Angle);
  const QPointF Centre(Turned.width() / 2.0, Turned.height() / 2.0);
  const QPointF Half(HalfWidth, HalfWidth * 9 / 16);
  Rec.SelectionRect = QRectF(Centre - Half, Centre + Half);
  return Rec;
}

// The frame as painted, step by step: drawn by ApplyTransform (or scaled
// whole), its straight colours through the effect's formula in double
// precision, then drawn over black by Qt.
QImage PaintedSteps(const QImage& Source, QSize Size, const TRtSpMeData* Rec, bool Effect, double Brightness) {
  // A null Rec stands for the whole frame scaled to Size, the same meaning that PaintedFrame's
  // callers here give it. Drawing follows the current FrameTransformWideVectors switch, so a
  // caller has to set that first.
  QImage Drawn(Size, QImage::Format_ARGB32_Premultiplied);
  if (Rec != nullptr)
    ApplyTransform(Source, Drawn, *Rec);
  else
    ScaleFrame(Source, Drawn);
  // The effect's formula is meant for straight colours. On premultiplied ones a translucent edge
  // pixel would be treated as a dark colour, so the alpha is divided out first and carried through
  // unchanged.
  QImage Straight = Drawn.convertToFormat(QImage::Format_ARGB32);
  if (Effect)
    for (int Y = 0; Y < Size.height(); ++Y) {
      auto* Row = reinterpret_cast<QRgb*>(Straight.scanLine(Y));
      // Contrast 1.5 around the middle, then the brightness, rounded and clamped. With brightness
      // 0.25, level 128 gives 0.75 + 191.25 = 192, level 0 gives 0, and level 200 gives 300, which
      // is clamped to 255. The bounds are long because lround returns long.
      const auto Level = [Brightness](int V) {
        return int(std::clamp(std::lround(((V / 255.0 - 0.5) * 1.5 + 0.5 + Brightness) * 255), 0L, 255L));
      };
      for (int X = 0; X < Size.width(); ++X)
        Row[X] = qRgba(Level(qRed(Row[X])), Level(qGreen(Row[X])), Level(qBlue(Row[X])), qAlpha(Row[X]));
    }
  QImage Painted(Size, QImage::Format_RGB32);
  Painted.fill(Qt::black);
  // The painter is a temporary that ends with this statement, so it has let go of the picture
  // before it is returned. Drawing over black multiplies each colour by its alpha.
  QPainter(&Painted).drawImage(0, 0, Straight);
  return Painted;
}

// The largest and the mean difference over all channels, alpha included.
void Differences(const QImage& A, const QImage& B, int& Largest, double& Mean) {
  // Works on raw bytes, so both pictures need the same size and four bytes per pixel, and A must
  // not be empty because the mean divides by its area. One channel off by 4 in a 10 x 10 picture
  // gives Largest 4 and Mean 4 / 400 = 0.01.
  Largest = 0;
  qint64 Sum = 0;
  for (int Y = 0; Y < A.height(); ++Y) {
    const uchar* RowA = A.constScanLine(Y);
    const uchar* RowB = B.constScanLine(Y);
    for (int I = 0; I < A.width() * 4; ++I) {
      const int D = std::abs(int(RowA[I]) - int(RowB[I]));
      Largest = std::max(Largest, D);
      Sum += D;
    }
  }
  Mean = double(Sum) / (double(A.width()) * A.height() * 4);
}

// The vector widths our drawing may take: AVX-512 (where the processor has
// it), AVX2 alone, none.
enum TVectors { Widest, Avx2Only, Plain };

void UseVectors(TVectors Vectors) {
  FrameWarpWideVectors = Vectors != Plain;
  FrameWarpAvx512 = Vectors == Widest;
}

// Draws Frame through Mapping into a Size picture in guarded memory, with
// each vector width, painted and not: false when a guard changed or the
// wide ones differ from the plain one.
bool WarpsAlike(const QImage& Frame, const QTransform& Mapping, const QSize& Size) {
  constexpr quint32 Guard = 0xdeadbeef;
  constexpr int Pad = 24;  // guard pixels after each row
  const TFrameTone Tone = ContrastTone(1.5, 0.1);
  for (const bool Painted : {false, true}) {
    const auto Format = Painted ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    QImage Drawn[3];
    for (const TVectors Vectors : {Widest, Avx2Only, Plain}) {
      const int Stride = Size.width() + Pad;
      // A guard row before and two after the picture.
      std::vector<quint32> Memory(size_t(Stride) * size_t(Size.height() + 3), Guard);
      QImage Guarded(reinterpret_cast<uchar*>(Memory.data() + Stride), Size.width(), Size.height(),
                     qsizetype(Stride) * 4, Format);
      UseVectors(Vectors);
      const bool Done = WarpFrame(Frame, Guarded, Mapping, Painted ? &Tone : nullptr);
      UseVectors(Widest);
      if (!Done) Guarded.fill(0);
      for (int Y = 0; Y < Size.height() + 3; ++Y)
        for (int X = 0; X < Stride; ++X) {
          const bool Inside = Y >= 1 && Y <= Size.height() && X < Size.width();
          if (!Inside && Memory[size_t(Y) * size_t(Stride) + size_t(X)] != Guard) {
            qWarning("guard at row %d, column %d written (vectors %d, painted %d)", Y - 1, X, int(Vectors),
                     int(Painted));
            return false;
          }
        }
      Drawn[Vectors] = Guarded.copy();
    }
    for (const TVectors Vectors : {Widest, Avx2Only})
      if (Drawn[Vectors] != Drawn[Plain]) {
        qWarning("vectors %d and plain differ (painted %d)", int(Vectors), int(Painted));
        return false;
      }
  }
  return true;
}

// Opaque noise (RGB32): every pixel differs from its neighbours, so a
// shifted row, column or weight shows.
const QImage& NoiseFrame(QSize Size) {
  static std::map<std::pair<int, int>, QImage> Frames;
  QImage& Frame = Frames[{Size.width(), Size.height()}];
  if (Frame.isNull()) {
    Frame = QImage(Size, QImage::Format_RGB32);
    QRandomGenerator Random(uint(Size.width() * 31 + Size.height()));
    for (int Y = 0; Y < Size.height(); ++Y) {
      auto* Row = reinterpret_cast<quint32*>(Frame.scanLine(Y));
      for (int X = 0; X < Size.width(); ++X) Row[X] = Random.generate() | 0xff000000u;
    }
  }
  return Frame;
}

}  // namespace

class TestDirectViewUnits : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    FHelper.setMaxThreadCount(1);
    FHelper.setExpiryTimeout(-1);
  }
  void init() { FDir = std::make_unique<TTestAppDir>(); }
  void cleanup() {
    QLocale::setDefault(QLocale::c());
    AutoLevelsWideVectors = true;
    FrameTransformWideVectors = true;
    FrameWarpWideVectors = true;
    FrameWarpAvx512 = true;
    FDir.reset();
  }

  // ------------------------------------------------------------ transform store
  void numberFormats_data() {
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("general");
    QTest::addColumn<QString>("fixed");
    QTest::newRow("zero") << 0.0f << "0"
                          << "0.00";
    QTest::newRow("whole") << 90.0f << "90"
                           << "90.00";
    QTest::newRow("negative") << -45.5f << "-45.5"
                              << "-45.50";
    // 0.1f is not exactly 0.1. The general text prints the widened value with fifteen significant
    // digits, which makes the difference visible, while two decimals hide it.
    QTest::newRow("single widened") << 0.1f << "0.100000001490116"
                                    << "0.10";
    QTest::newRow("half") << 0.5f << "0.5"
                          << "0.50";
    QTest::newRow("quarter below zero") << -0.25f << "-0.25"
                                        << "-0.25";
    // 0.125 is exact in binary and so a true tie between 0.12 and 0.13. It goes away from zero,
    // where rounding to even would give 0.12; the next row checks the same below zero.
    QTest::newRow("tie rounds away") << 0.125f << "0.125"
                                     << "0.13";
    QTest::newRow("negative tie") << -0.125f << "-0.125"
                                  << "-0.13";
    // The value rounds to nothing at two decimals, and the minus sign has to go with it: the text
    // is 0.00 and not -0.00.
    QTest::newRow("tiny negative has no sign") << -0.004f << "-0.00400000018998981"
                                               << "0.00";
    QTest::newRow("seven digits first") << 9999.995f << "9999.9951171875"
                                        << "10000.00";
    // The fixed text is first cut to seven significant digits and then given two decimals:
    // 123456.7890625 becomes 123456.8 and is written as 123456.80, not 123456.79.
    QTest::newRow("large") << 123456.789f << "123456.7890625"
                           << "123456.80";
    // This row and the next lie on either side of the switch to exponent form. 0.0001f is above
    // 1E-5 and is written out in full; 0.00001f is stored slightly below 1E-5, so it gets an
    // exponent.
    QTest::newRow("from 1E-5 fixed") << 0.0001f << "0.0000999999974737875"
                                     << "0.00";
    QTest::newRow("below 1E-5 exponent") << 0.00001f << "9.99999974737875E-6"
                                         << "0.00";
    // As a single, 1e15 is stored as 999999986991104, just below the upper switch, so its general
    // text has no exponent. The fixed text rounds to seven digits and arrives at a round 1E15.
    QTest::newRow("below 1E15 fixed") << 1e15f << "999999986991104"
                                      << "1000000000000000.00";
    QTest::newRow("from 1E15 exponent") << float(1LL << 50) << "1.12589990684262E15"
                                        << "1125900000000000.00";
    QTest::newRow("huge") << 1e20f << "1.00000002004088E20"
                          << "100000000000000000000.00";
    // Infinity has no form the file could carry as a number, so both texts fall back to zero.
    QTest::newRow("not finite") << std::numeric_limits<float>::infinity() << "0"
                                << "0.00";
  }
  void numberFormats() {
    QFETCH(float, value);
    QFETCH(QString, general);
    QFETCH(QString, fixed);
    // German writes a decimal comma. Were the default locale used, 0.5 would become 0,5 and split
    // one field of the comma-separated file into two.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(FloatToGeneralText(value), general);
    QCOMPARE(FloatToFixedText(value), fixed);
  }

  void codesAndLookup_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("code");   // what InitRtSpMeData derives
    QTest::addColumn<QString>("found");  // the code of the record FindData gives, or empty
    QTest::newRow("embed URL") << "https://rtsp.me/embed/abcd1234/"
                               << "abcd1234"
                               << "abcd1234";
    QTest::newRow("more path after the code") << "https://rtsp.me/embed/abcd1234/x/y?z=1"
                                              << "abcd1234"
                                              << "abcd1234";
    // A bare code is accepted when a record is set up, but FindData gives nothing for it although
    // the store holds that very code: looking up takes an embed address.
    QTest::newRow("a code is its own key") << "abcd1234"
                                           << "abcd1234"
                                           << "";
    QTest::newRow("short code") << "ab12"
                                << "ab12"
                                << "";
    QTest::newRow("no embed") << "https://rtsp.me/watch/abcd1234/"
                              << ""
                              << "";
    QTest::newRow("code too short") << "https://rtsp.me/embed/abc"
                                    << "abc"
                                    << "";
    // The code keeps its case and is compared with it, so ABCD1234 does not find the stored
    // abcd1234.
    QTest::newRow("case-sensitive") << "https://rtsp.me/embed/ABCD1234/"
                                    << "ABCD1234"
                                    << "";
    // The code is taken after the first embed and ends at the next slash. The second one, which
    // would match a stored record, is not looked at.
    QTest::newRow("first embed counts") << "https://x/embed/zzzz9999/embed/abcd1234/"
                                        << "zzzz9999"
                                        << "";
  }
  void codesAndLookup() {
    QFETCH(QString, url);
    QFETCH(QString, code);
    QFETCH(QString, found);
    TRtSpMeData Rec;
    // Every setting gets a value other than its default first, so the comparison below proves that
    // InitRtSpMeData resets them all and does not merely leave a fresh record alone.
    Rec.Angle = 5;
    Rec.SelectionRect = Ltrb(1, 2, 3, 4);
    Rec.AutoLevelsEnabled = Rec.TransFormEnabled = Rec.ContrastEffectEnabled = true;
    Rec.ContrastEffectBrightness = 0.5f;
    InitRtSpMeData(&Rec, url);
    QCOMPARE(Describe(Rec), code + QStringLiteral("|0|0|0|0|0|F|0|F|F"));

    TTransformHistory Store;
    QVERIFY(Store.FindData(url) == nullptr);  // an empty store finds nothing
    // A null record is ignored: three calls of Add leave a count of 2.
    Store.Add(nullptr);
    Store.Add(NewRec(QStringLiteral("abcd1234"), 1, Ltrb(0, 0, 10, 10)));
    Store.Add(NewRec(QStringLiteral("abcd1234"), 2, Ltrb(0, 0, 10, 10)));  // duplicates: the first is found
    QCOMPARE(Store.Count(), 2);
    // Adding has marked the store as changed. Saving clears the mark, so that the last check sees
    // only what FindData does to it.
    Store.SaveNow();
    QVERIFY(!Store.Dirty());
    const PRtSpMeData Hit = Store.FindData(url);
    QCOMPARE(Hit ? Hit->RtspMeID : QString(), found);
    if (Hit) QCOMPARE(Hit, Store.Rec(0));
    // A hit marks the store as changed by itself, before anything is written through the returned
    // pointer; a miss leaves the mark clear.
    QCOMPARE(Store.Dirty(), Hit != nullptr);
  }

  // The exact bytes written, and the same records back, whatever the locale.
  void fileRoundTrip_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << "C";
    QTest::newRow("German") << "de_DE";
  }
  void fileRoundTrip() {
    QFETCH(QString, locale);
    QLocale::setDefault(QLocale(locale));
    // Declared outside the block because the first store must be gone before the second one reads
    // the file, while its records are still needed for the comparison.
    QString Written;
    {
      TTransformHistory Store;
      auto A = NewRec(QStringLiteral("https://rtsp.me/embed/abcd1234/"), 90, Ltrb(100, 50, 1820, 1030));
      A->ContrastEffectEnabled = true;
      A->ContrastEffectBrightness = 0.5f;
      A->TransFormEnabled = true;
      // Singles, as the file keeps them.
      auto B = NewRec(QStringLiteral("https://rtsp.me/embed/wxyz9876/"), -12.5f, Ltrb(0.1f, 420.25, 1919.9f, 1500));
      B->ContrastEffectBrightness = -0.25f;
      B->AutoLevelsEnabled = true;
      // Brightened but never cropped: kept, with the empty rectangle.
      auto NoRect = NewRec(QStringLiteral("https://rtsp.me/embed/nonenone/"), 0, QRectF());
      NoRect->ContrastEffectEnabled = true;
      NoRect->ContrastEffectBrightness = 0.75f;
      // Not written: a rectangle with no area and nothing else set (a fresh
      // record), and a code whose line would not load back.
      auto Flat = NewRec(QStringLiteral("https://rtsp.me/embed/flatflat/"), 0, Ltrb(10, 10, 20, 10));
      auto Comma = NewRec(QStringLiteral("https://rtsp.me/embed/ab,c1234/"), 0, Ltrb(0, 0, 10, 10));
      Store.Add(std::move(A));
      Store.Add(std::move(NoRect));
      Store.Add(std::move(Flat));
      Store.Add(std::move(Comma));
      Store.Add(std::move(B));
      QVERIFY(Store.Dirty());
      // Taken before saving and from all five records, including the two that the file leaves out.
      Written = DescribeAll(Store);
      Store.SaveNow();
      QVERIFY(!Store.Dirty());
      // Compares raw bytes, which fixes the byte order mark, the CR LF endings and the number
      // forms. The angle and the edges use the general text, the brightness the one with two
      // decimals. Both locale rows must give the same bytes.
      QCOMPARE(ReadAll(Store.FileName()),
               Bom +
                   "abcd1234,90,100,50,1820,1030,true,0.50,false,true\r\n"
                   "nonenone,0,0,0,0,0,true,0.75,false,false\r\n"
                   "wxyz9876,-12.5,0.100000001490116,420.25,1919.90002441406,1500,false,-0.25,true,false\r\n");
    }
    TTransformHistory Loaded;
    const QStringList Kept = Written.split(QLatin1Char(';'));
    // The store held A, NoRect, Flat, Comma and B in that order, so the written ones are at 0, 1
    // and 4. The loaded store keeps the order of the file.
    QCOMPARE(DescribeAll(Loaded), QStringList({Kept[0], Kept[1], Kept[4]}).join(QLatin1Char(';')));
    QVERIFY(!Loaded.Dirty());
  }

  void loadRules_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("records");
    QTest::addColumn<int>("logged");  // error entries of the load
    // A complete line of ten fields; GoodRec is the same record as Describe prints it. The rows
    // below vary the line breaks or the neighbours around it.
    const QByteArray Good = "abcd1234,90,100,50,1820,1030,true,0.50,false,true";
    const QString GoodRec = "abcd1234|90|100|50|1820|1030|T|0.5|F|T";
    QTest::newRow("BOM, CR LF") << Bom + Good + "\r\n" << GoodRec << 0;
    // Both copies are kept: loading does not drop a record whose code is already there.
    QTest::newRow("no BOM, LF, no final break") << Good + "\n" + Good << GoodRec + ";" + GoodRec << 0;
    QTest::newRow("CR alone, empty lines") << "\r\n\r\n" + Good + "\r\r" + Good + "\r" << GoodRec + ";" + GoodRec << 0;
    // A line with too many or too few fields is skipped and the good one after it still loads. The
    // two bad lines together make a single log entry.
    QTest::newRow("eleven and nine fields")
        << Bom + Good + ",x\r\n" + "abcd1234,90,100,50,1820,1030,true,0.50,false\r\n" + Good + "\r\n"
        << GoodRec << 1;
    // Anything other than the exact word counts as false, including another case and a trailing
    // space, which is not trimmed. No error is logged for it.
    QTest::newRow("Booleans are exactly true")
        << QByteArray("abcd1234,0,0,0,1,1,True,0,TRUE,true \r\n") << "abcd1234|0|0|0|1|1|F|0|F|F" << 0;
    // A field that gives no usable number reads as 0 and the record stays, without a log entry.
    // Covered are a letter O for a zero, a semicolon, an empty field, 1e99, which is too large for
    // a single, and the words inf and nan.
    QTest::newRow("bad numbers read 0") << QByteArray("abcd1234,9O,1;5,,1e99,inf,false,nan,50,false\r\n")
                                        << "abcd1234|0|0|0|0|0|F|0|F|F" << 0;
    QTest::newRow("exponent and comma-free decimal")
        << QByteArray("wxyz9876,-1.5E-6,0.25,0,1E3,2,false,-1.00,false,false\r\n")
        << "wxyz9876|" + N(-1.5e-6f) + "|0.25|0|1000|2|F|-1|F|F" << 0;
    QTest::newRow("a URL in the file gives its code")
        << QByteArray("https://rtsp.me/embed/abcd1234/,0,0,0,1,1,false,0,false,false\r\n")
        << "abcd1234|0|0|0|1|1|F|0|F|F" << 0;
    QTest::newRow("only junk") << QByteArray("old\r\nnot,a,record\r\n") << "" << 1;
  }
  void loadRules() {
    QFETCH(QByteArray, file);
    QFETCH(QString, records);
    QFETCH(int, logged);
    // The store reads the file while it is being constructed, so the file has to be there first.
    WriteFile(FDir->File(QStringLiteral("Transform.dat")), file);
    TTransformHistory Store;
    QCOMPARE(DescribeAll(Store), records);
    QCOMPARE(ErrorLines(*FDir, QStringLiteral("TTransformHistory.LoadNow")), logged);
  }

  // Each setting alone keeps a camera that was never cropped; a camera at
  // its defaults (also with a crop of no area) is left out.
  void whichCamerasAreKept_data() {
    QTest::addColumn<QString>("set");
    QTest::addColumn<QByteArray>("line");  // empty: not written
    QTest::newRow("defaults") << "" << QByteArray();
    QTest::newRow("crop with no area") << "flat" << QByteArray();
    QTest::newRow("angle") << "angle" << QByteArray("abcd1234,-90,0,0,0,0,false,0.00,false,false\r\n");
    QTest::newRow("brightening on") << "contrast" << QByteArray("abcd1234,0,0,0,0,0,true,0.00,false,false\r\n");
    QTest::newRow("brightness") << "brightness" << QByteArray("abcd1234,0,0,0,0,0,false,-0.30,false,false\r\n");
    QTest::newRow("auto levels") << "levels" << QByteArray("abcd1234,0,0,0,0,0,false,0.00,true,false\r\n");
    QTest::newRow("transform on") << "transform" << QByteArray("abcd1234,0,0,0,0,0,false,0.00,false,true\r\n");
  }
  void whichCamerasAreKept() {
    QFETCH(QString, set);
    QFETCH(QByteArray, line);
    {
      TTransformHistory Store;
      // The rectangle for "flat" is 10 wide and 0 high. It counts as no crop, so this record is
      // treated like one at its defaults.
      auto Rec = NewRec(QStringLiteral("abcd1234"), 0, set == "flat" ? Ltrb(10, 10, 20, 10) : QRectF());
      Rec->Angle = set == "angle" ? -90 : 0;
      Rec->ContrastEffectEnabled = set == "contrast";
      Rec->ContrastEffectBrightness = set == "brightness" ? -0.3f : 0;
      Rec->AutoLevelsEnabled = set == "levels";
      Rec->TransFormEnabled = set == "transform";
      Store.Add(std::move(Rec));
    }
    // The store above was destroyed at the end of its block, and that saved it. Where the row's
    // line is empty, the record was dropped and the byte order mark is all that is written.
    QCOMPARE(ReadAll(FDir->File(QStringLiteral("Transform.dat"))), Bom + line);
  }

  // The file is replaced only by a store that holds records: an empty store
  // leaves an old file alone, records at their defaults leave only the BOM.
  void whatSavingReplaces() {
    const QString Path = FDir->File(QStringLiteral("Transform.dat"));
    // The content has no line that loads, so the store below stays empty. Its destruction must not
    // wipe a file it could not read.
    WriteFile(Path, "old,file\r\n");
    { TTransformHistory Empty; }
    QCOMPARE(ReadAll(Path), QByteArray("old,file\r\n"));
    {
      TTransformHistory Store;
      // The global pointer is set to a local store on purpose. The store has to clear it when
      // destroyed, or it would be left pointing at a dead object.
      TransformHistory = &Store;
      // The store holds one record, so it does save, but the record is at its defaults and gets no
      // line. That is how the file ends up with the mark alone.
      Store.Add(NewRec(QStringLiteral("https://rtsp.me/embed/abcd1234/"), 0, QRectF()));
    }
    QCOMPARE(ReadAll(Path), Bom);
    QVERIFY(TransformHistory == nullptr);  // the store unhooks itself
    {
      TTransformHistory Store;
      Store.Add(NewRec(QStringLiteral("abcd1234"), 0, Ltrb(1, 2, 3, 4)));
    }  // destroying saves
    QCOMPARE(ReadAll(Path), Bom + "abcd1234,0,1,2,3,4,false,0.00,false,false\r\n");
  }

  void loadIsBounded_data() {
    QTest::addColumn<int>("padding");  // leading zeros in a field: the line's length
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("kept");
    const QByteArray Line = "abcd1234,90,100,50,1820,1030,true,0.50,false,true\r\n";
    const int PaddedLength = Line.size() + 1000;
    QTest::newRow("records past the limit") << 0 << MaxTransformRecords + 5 << MaxTransformRecords;
    // A plain line has 51 bytes, a padded one 1051. The integer division gives the whole lines
    // that fit in the limit, so a line cut by it does not count; the 100 extra lines take the file
    // past it. The result has to stay below MaxTransformRecords, otherwise the other limit would
    // be the one tested.
    QTest::newRow("bytes past the limit")
        << 1000 << int(MaxTransformFileBytes / PaddedLength) + 100 << int(MaxTransformFileBytes / PaddedLength);
  }
  void loadIsBounded() {
    QFETCH(int, padding);
    QFETCH(int, lines);
    QFETCH(int, kept);
    // The padding goes in front of the angle, where leading zeros change the length of the line
    // but not the value, which still reads 90.
    const QByteArray Line = "abcd1234," + QByteArray(padding, '0') + "90,100,50,1820,1030,true,0.50,false,true\r\n";
    WriteFile(FDir->File(QStringLiteral("Transform.dat")), Line.repeated(lines));
    TTransformHistory Store;
    QCOMPARE(Store.Count(), kept);
    // The last record kept must be a whole one. A line cut at the limit and taken anyway would
    // show here.
    QCOMPARE(Store.Rec(kept - 1)->Angle, 90.0f);
    QCOMPARE(ErrorLines(*FDir, QStringLiteral("TTransformHistory.LoadNow")), 1);
  }

  // ---------------------------------------------------------------- auto levels
  // Identical to the plain rendering for every pixel. Random colours hit the
  // luminance ties (about one pixel in a thousand).
  void autoLevelsMatchesReference_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("format");
    const int Argb = QImage::Format_ARGB32;
    QTest::newRow("full range") << QSize(960, 540) << 0 << 255 << Argb;
    // An odd width leaves pixels over after the last full vector, so the code for the rest of a
    // row is covered as well.
    QTest::newRow("middle range") << QSize(641, 359) << 60 << 180 << Argb;
    QTest::newRow("narrow range stays") << QSize(300, 200) << 110 << 125 << Argb;
    QTest::newRow("premultiplied") << QSize(320, 180) << 0 << 255 << int(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("converted format") << QSize(320, 180) << 30 << 220 << int(QImage::Format_RGB888);
    // The measured window runs from 8 to the size minus 8. With 16 pixels that is the single
    // position 8; with 15, as in the next two rows, nothing is left to measure.
    QTest::newRow("smallest measured") << QSize(16, 16) << 0 << 255 << Argb;
    QTest::newRow("too narrow") << QSize(15, 300) << 0 << 255 << Argb;
    QTest::newRow("too low") << QSize(300, 15) << 0 << 255 << Argb;
  }
  void autoLevelsMatchesReference() {
    QFETCH(QSize, size);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(int, format);
    // Each seed once through the AVX2 path (where the processor has it) and
    // once through the baseline one.
    for (quint32 Seed = 1; Seed <= 4; ++Seed) {
      // The switch is global and only permits the wide path. A processor without AVX2 runs the
      // baseline code for all four seeds.
      AutoLevelsWideVectors = Seed % 2 == 1;
      QImage Original = RandomPicture(size, low, high, Seed);
      // A real conversion would scale the colours by the random alpha and change the bytes. The
      // wrapping QImage only points into Original's memory, so the deep copy is needed before
      // Original is assigned and its old buffer released.
      if (format == QImage::Format_ARGB32_Premultiplied) {
        // Raw bytes as they are; the picture is only relabelled.
        Original = QImage(Original.constBits(), size.width(), size.height(), Original.bytesPerLine(),
                          QImage::Format_ARGB32_Premultiplied)
                       .copy();
      }
      // The expectation for a premultiplied picture is worked out on the same bytes labelled as
      // straight ARGB32: the levels are applied to the stored values and the alpha is not divided
      // out.
      QImage Expected = ReferenceAutoLevelsCopy(
          QImage(Original.constBits(), size.width(), size.height(), Original.bytesPerLine(), QImage::Format_ARGB32)
              .copy());
      QImage Picture = Original;
      // For a format without four-byte pixels the expected result is a conversion to ARGB32, the
      // levels, and a conversion back. It replaces the expectation built above.
      if (format == QImage::Format_RGB888) {
        Picture = Original.convertToFormat(QImage::Format_RGB888);
        Expected =
            ReferenceAutoLevelsCopy(Picture.convertToFormat(QImage::Format_ARGB32)).convertToFormat(QImage::Format_RGB888);
      }
      DoAutoLevels(Picture);
      QCOMPARE(int(Picture.format()), format);
      QCOMPARE(Picture.size(), size);
      // Comparing row by row lets the message name the place. The RGB888 rows are 320 x 3 = 960
      // bytes, a multiple of four, so no undefined padding takes part.
      for (int Y = 0; Y < size.height(); ++Y)
        QVERIFY2(memcmp(Picture.constScanLine(Y), Expected.constScanLine(Y), size_t(Expected.bytesPerLine())) == 0,
                 qPrintable(QStringLiteral("seed %1, row %2").arg(Seed).arg(Y)));
    }
  }

  void autoLevelsCases() {
    // Measured levels 50, 125 and 200 with a few darker and brighter pixels
    // (under 5 per cent of the peak), the border outside the range, alpha
    // varied.
    QImage Picture = Gray(QSize(100, 100), 125);
    // The window 8..92 has 85 rows. Level 50 covers 22 columns, level 125 covers 41 and level 200
    // covers 22, that is 1870, 3485 and 1870 pixels before the few changes below.
    for (int Y = 8; Y <= 92; ++Y)
      for (int X = 8; X <= 92; ++X)
        if (X < 30)
          SetGray(Picture, X, Y, 50, X);
        else if (X > 70)
          SetGray(Picture, X, Y, 200, 255 - X);
    // Twenty pixels each of 10 and 240 in rows 40 and 41. Five per cent of the peak is about 172,
    // so neither level counts as an end of the range, which stays 50..200.
    for (int I = 0; I < 40; ++I) SetGray(Picture, 40 + I % 20, 40 + I / 20, I % 2 ? 10 : 240);
    SetGray(Picture, 0, 0, 20, 7);
    SetGray(Picture, 99, 99, 230, 9);
    // One pixel is far too few to move the upper end. Were 201 taken as the end, level 125 would
    // map to trunc(75 / 151 * 256) = 127 and the check of (50, 20) would fail.
    SetGray(Picture, 92, 92, 201);  // inside the measured window, bottom-right corner
    DoAutoLevels(Picture);
    const auto At = [&](int X, int Y) { return Picture.pixel(X, Y); };
    QCOMPARE(At(10, 10), qRgba(0, 0, 0, 10));
    QCOMPARE(At(50, 20), qRgba(128, 128, 128, 255));  // trunc(75 / 150 * 256)
    QCOMPARE(At(80, 80), qRgba(255, 255, 255, 175));
    // Pixel (41, 40) comes from I = 1 and had level 10, its neighbour at (40, 40) had 240. Both
    // lie outside the range 50..200 and are clamped to its ends.
    QCOMPARE(At(41, 40), qRgba(0, 0, 0, 255));
    QCOMPARE(At(40, 40), qRgba(255, 255, 255, 255));
    QCOMPARE(At(0, 0), qRgba(0, 0, 0, 7));
    QCOMPARE(At(99, 99), qRgba(255, 255, 255, 9));
    // The border is left out of the measuring but is stretched like the rest: its 125 becomes 128
    // too.
    QCOMPARE(At(5, 5), qRgba(128, 128, 128, 255));

    // All of the measured window is 100..120: no stretch at all.
    QImage Narrow = Gray(QSize(60, 40), 100);
    for (int Y = 15; Y <= 25; ++Y)
      for (int X = 8; X <= 52; ++X) SetGray(Narrow, X, Y, 120);
    // The two extreme corners lie in the border. If they were measured or the picture were
    // stretched anyway, the comparison would notice.
    SetGray(Narrow, 0, 0, 0);
    SetGray(Narrow, 59, 39, 255);
    // QImage shares its pixels until one side writes, so this keeps the old picture even if
    // DoAutoLevels changes Narrow.
    const QImage Before = Narrow;
    DoAutoLevels(Narrow);
    QCOMPARE(Narrow, Before);

    // 17 x 17: exactly (8..9, 8..9) are measured. The border's level would
    // dominate if it counted.
    QImage Small = Gray(QSize(17, 17), 100);
    // The four measured pixels are 0, 100, 100 and 200, so the range is 0..200 and 100 becomes 100
    // / 200 * 256 = 128. Had all 289 pixels counted, single pixels of 0 and 200 would fall below
    // five per cent of the 287 others and be ignored.
    SetGray(Small, 8, 8, 0);
    SetGray(Small, 9, 9, 200);
    DoAutoLevels(Small);
    QCOMPARE(Small.pixel(0, 0), qRgba(128, 128, 128, 255));
    QCOMPARE(Small.pixel(9, 9), qRgba(255, 255, 255, 255));

    QImage Null;
    DoAutoLevels(Null);
    QVERIFY(Null.isNull());
  }

  // ----------------------------------------------------------- frame transform
  void rotatedWorkSizes() {
    QCOMPARE(RotatedWorkSize(0), QSize(1920, 1920));
    QCOMPARE(RotatedWorkSize(90), QSize(1920, 1920));
    QCOMPARE(RotatedWorkSize(-180), QSize(1920, 1920));
    // The side is that of the box around a turned square of 1920: 1920 * (cos 12.5 + sin 12.5) =
    // 1920 * 1.19274, about 2290. At 45 degrees the factor is 1.41421, which gives 2715.
    QCOMPARE(RotatedWorkSize(12.5f), QSize(2290, 2290));
    QCOMPARE(RotatedWorkSize(-45), QSize(2715, 2715));
  }

  // Where the frame's quarters land, for both renderings. Points are
  // fractions of the destination; "none" is transparent.
  void transformGeometry_data() {
    QTest::addColumn<float>("angle");
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QList<QColor>>("colours");
    const QColor None(0, 0, 0, 0);
    const QList<QPointF> Corners{{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
    // A 1920 x 1080 frame sits in the middle of the 1920 square, so it fills the band from (1920 -
    // 1080) / 2 = 420 to 1500. This selection is exactly the frame.
    QTest::newRow("0, the band") << 0.0f << Ltrb(0, 420, 1920, 1500) << QSize(960, 540) << Corners
                                 << QList<QColor>{Qt::red, Qt::green, Qt::blue, Qt::white};
    // The first point is at height 0.1 * 1920 = 192, above the band, and so transparent. The
    // second is at 576, which is row 156 of the frame, in the red quarter.
    QTest::newRow("0, whole work picture") << 0.0f << Ltrb(0, 0, 1920, 1920) << QSize(480, 480)
                                           << QList<QPointF>{{0.5, 0.1}, {0.25, 0.3}, {0.75, 0.7}, {0.5, 0.9}}
                                           << QList<QColor>{None, Qt::red, Qt::white, None};
    // The left half of the selection lies outside the work picture. The point at 0.25 falls on x =
    // -960 + 480 = -480 and stays transparent, the one at 0.75 on x = 480.
    QTest::newRow("0, past the picture") << 0.0f << Ltrb(-960, 420, 960, 1500) << QSize(400, 200)
                                         << QList<QPointF>{{0.25, 0.5}, {0.75, 0.25}, {0.75, 0.75}}
                                         << QList<QColor>{None, Qt::red, Qt::blue};
    // A positive angle turns clockwise: the blue bottom-left quarter comes to the top left and the
    // red one to the top right. The band now stands upright, so 420..1500 applies to x.
    QTest::newRow("90, upright band") << 90.0f << Ltrb(420, 0, 1500, 1920) << QSize(270, 480) << Corners
                                      << QList<QColor>{Qt::blue, Qt::red, Qt::white, Qt::green};
    QTest::newRow("90, whole work picture") << 90.0f << Ltrb(0, 0, 1920, 1920) << QSize(480, 480)
                                            << QList<QPointF>{{0.1, 0.5}, {0.3, 0.25}, {0.7, 0.75}, {0.9, 0.5}}
                                            << QList<QColor>{None, Qt::blue, Qt::green, None};
  }
  void transformGeometry() {
    QFETCH(float, angle);
    QFETCH(QRectF, selection);
    QFETCH(QSize, size);
    QFETCH(QList<QPointF>, points);
    QFETCH(QList<QColor>, colours);
    TRtSpMeData Rec;
    Rec.Angle = angle;
    Rec.SelectionRect = selection;
    const QImage Frame = QuarterFrame();
    QImage Fast(size, QImage::Format_ARGB32_Premultiplied);
    // The opaque black start shows that ApplyTransform clears what it does not cover; a
    // destination it merely drew on would keep black where transparency is expected.
    Fast.fill(Qt::black);
    ApplyTransform(Frame, Fast, Rec);
    const QImage Reference = ApplyTransformReference(Frame, size, Rec);
    QCOMPARE(Fast.size(), size);
    QCOMPARE(Reference.size(), size);
    for (int I = 0; I < points.size(); ++I) {
      const QPoint At(int(points[I].x() * size.width()), int(points[I].y() * size.height()));
      const QString Where = QStringLiteral("point %1").arg(I);
      // Exact equality is possible because the points lie well inside a flat quarter or well
      // outside the frame, where smoothing between neighbours changes nothing.
      QVERIFY2(Fast.pixelColor(At) == colours[I],
               qPrintable(Where + QStringLiteral(" fast ") + Fast.pixelColor(At).name(QColor::HexArgb)));
      QVERIFY2(Reference.pixelColor(At) == colours[I], qPrintable(Where + QStringLiteral(" reference")));
    }
  }

  // The single drawing stays within a few levels of the step-by-step one.
  void transformMatchesReference_data() {
    QTest::addColumn<float>("angle");
    QTest::addColumn<double>("halfWidth");  // covered by the frame at that angle
    QTest::addColumn<QSize>("size");
    QTest::newRow("0") << 0.0f << 800.0 << QSize(960, 540);
    QTest::newRow("12.5") << 12.5f << 704.0 << QSize(960, 540);
    QTest::newRow("90") << 90.0f << 540.0 << QSize(960, 540);
    QTest::newRow("-90") << -90.0f << 540.0 << QSize(960, 540);
    QTest::newRow("180") << 180.0f << 800.0 << QSize(960, 540);
    // The selection's half sizes are 488 x 274.5. Turned by 45 degrees it reaches (488 + 274.5) *
    // 0.7071 = 539 from the centre, just within the frame's half height of 540, so no transparent
    // edge enters the comparison.
    QTest::newRow("-45") << -45.0f << 488.0 << QSize(960, 540);
    // Sizes that are no multiple of four take the edge path of the turn back.
    QTest::newRow("90, odd size") << 90.0f << 540.0 << QSize(957, 538);
    QTest::newRow("-90, odd size") << -90.0f << 540.0 << QSize(641, 361);
  }
  void transformMatchesReference() {
    QFETCH(float, angle);
    QFETCH(double, halfWidth);
    QFETCH(QSize, size);
    const TRtSpMeData Rec = CentredSelection(angle, halfWidth);
    const QImage Frame = SmoothFrame();
    QImage Fast(size, QImage::Format_ARGB32_Premultiplied);
    ApplyTransform(Frame, Fast, Rec);
    const QImage Reference = ApplyTransformReference(Frame, Fast.size(), Rec);
    int Largest = 0;
    double Mean = 0;
    Differences(Fast, Reference, Largest, Mean);
    qInfo("angle %g: largest difference %d, mean %.4f", double(angle), Largest, Mean);
    // Two limits: a single channel may be well off where the resampling differs, but a low mean
    // rules out a shift or a tint over the whole picture.
    QVERIFY2(Largest <= 40, qPrintable(QString::number(Largest)));
    QVERIFY2(Mean <= 0.2, qPrintable(QString::number(Mean)));
  }

  // An exact quarter turn in one pass gives the pixels of the drawing into
  // the turned picture and its turn back. Noise shows any shifted row or
  // column, swapped weight or lost edge.
  void quarterTurnOnePass_data() {
    QTest::addColumn<float>("angle");
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<QImage::Format>("frameFormat");
    const QSize Full(1920, 1080);
    const auto Premultiplied = QImage::Format_ARGB32_Premultiplied;
    const auto Centred = [](float Angle, double HalfWidth) { return CentredSelection(Angle, HalfWidth).SelectionRect; };
    QTest::newRow("90") << 90.0f << Centred(90, 540) << QSize(960, 540) << Full << Premultiplied;
    QTest::newRow("-90, odd size") << -90.0f << Centred(-90, 540) << QSize(957, 538) << Full << Premultiplied;
    QTest::newRow("270, enlarged") << 270.0f << Centred(270, 300) << QSize(960, 540) << QSize(640, 360)
                                   << Premultiplied;
    QTest::newRow("90, RGB32 frame") << 90.0f << Centred(90, 400) << QSize(641, 361) << Full << QImage::Format_RGB32;
    // Rows longer than 2048 pixels, where the drawing restarts its position.
    QTest::newRow("-90, tall") << -90.0f << Centred(-90, 500) << QSize(500, 2999) << Full << Premultiplied;
    QTest::newRow("90, halved") << 90.0f << Centred(90, 540) << QSize(540, 304) << Full << Premultiplied;
    QTest::newRow("90, reduced past half") << 90.0f << Centred(90, 540) << QSize(270, 152) << Full << Premultiplied;
    // At 90 degrees the frame starts at x = 420 while the selection starts at 300, so 120 / 1080
    // of the width, about 107 of the 960 columns, lies beside the frame and its soft edge is
    // compared too.
    QTest::newRow("90, past the band") << 90.0f << Ltrb(300, 660, 1380, 1267.5) << QSize(960, 540) << Full
                                       << Premultiplied;
  }
  void quarterTurnOnePass() {
    // Without AVX2 both drawings below would take the same path, and their being equal would say
    // nothing.
    if (!__builtin_cpu_supports("avx2")) QSKIP("the one-pass quarter turn needs AVX2; the two-pass path runs alone");
    QFETCH(float, angle);
    QFETCH(QRectF, selection);
    QFETCH(QSize, size);
    QFETCH(QSize, frameSize);
    QFETCH(QImage::Format, frameFormat);
    TRtSpMeData Rec;
    Rec.Angle = angle;
    Rec.SelectionRect = selection;
    const QImage Frame = RandomPicture(frameSize, 0, 255, 11).convertToFormat(frameFormat);
    QImage OnePass(size, QImage::Format_ARGB32_Premultiplied);
    OnePass.fill(Qt::black);
    ApplyTransform(Frame, OnePass, Rec);
    // Switched off only after the first drawing, so the same call now takes the two-pass path.
    // cleanup switches it on again.
    FrameTransformWideVectors = false;
    QImage Turned(size, QImage::Format_ARGB32_Premultiplied);
    Turned.fill(Qt::black);
    ApplyTransform(Frame, Turned, Rec);
    int Largest = 0;
    double Mean = 0;
    Differences(OnePass, Turned, Largest, Mean);
    QVERIFY2(Largest == 0, qPrintable(QStringLiteral("largest %1, mean %2").arg(Largest).arg(Mean)));
  }

  // The frame as painted in one pass (drawn, laid over black, the effect on
  // its colours) against the same steps one by one: within a level of the
  // effect's formula, translucent band edges included.
  void paintedFrameMatchesSteps_data() {
    QTest::addColumn<float>("angle");
    QTest::addColumn<QRectF>("selection");  // empty: the frame scaled whole
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("effect");
    QTest::addColumn<double>("brightness");
    QTest::addColumn<bool>("wide");  // our wide-vector renderings allowed
    QTest::addColumn<QImage::Format>("frameFormat");
    const auto Centred = [](float Angle, double HalfWidth) { return CentredSelection(Angle, HalfWidth).SelectionRect; };
    const auto Premultiplied = QImage::Format_ARGB32_Premultiplied;
    const QSize Cell(960, 540);
    QTest::newRow("0, effect off") << 0.0f << Centred(0, 800) << Cell << false << 0.0 << true << Premultiplied;
    QTest::newRow("0, brightened") << 0.0f << Centred(0, 800) << Cell << true << 0.25 << true << Premultiplied;
    QTest::newRow("17.5, darkened") << 17.5f << Centred(17.5f, 600) << Cell << true << -0.5 << true << Premultiplied;
    QTest::newRow("90, white") << 90.0f << Centred(90, 540) << Cell << true << 1.0 << true << Premultiplied;
    QTest::newRow("-90, odd size") << -90.0f << Centred(-90, 540) << QSize(641, 361) << true << 0.05 << true
                                   << Premultiplied;
    QTest::newRow("180, black") << 180.0f << Centred(180, 800) << Cell << true << -1.0 << true << Premultiplied;
    QTest::newRow("-45, past the band") << -45.0f << Centred(-45, 900) << QSize(640, 360) << true << 0.3 << true
                                        << Premultiplied;
    QTest::newRow("90, past the band") << 90.0f << Ltrb(300, 660, 1380, 1267.5) << Cell << true << 0.1 << true
                                       << Premultiplied;
    QTest::newRow("scaled whole") << 0.0f << QRectF() << QSize(640, 360) << true << 0.2 << true << Premultiplied;
    QTest::newRow("RGB32 frame") << 12.5f << Centred(12.5f, 704) << QSize(501, 283) << true << -0.15 << true
                                 << QImage::Format_RGB32;
    QTest::newRow("Qt's drawing, 12.5") << 12.5f << Centred(12.5f, 704) << Cell << true << 0.25 << false
                                        << Premultiplied;
    QTest::newRow("Qt's drawing, 90") << 90.0f << Centred(90, 540) << Cell << true << 0.25 << false << Premultiplied;
  }
  void paintedFrameMatchesSteps() {
    QFETCH(float, angle);
    QFETCH(QRectF, selection);
    QFETCH(QSize, size);
    QFETCH(bool, effect);
    QFETCH(double, brightness);
    QFETCH(bool, wide);
    QFETCH(QImage::Format, frameFormat);
    FrameTransformWideVectors = wide;
    TRtSpMeData Rec;
    Rec.Angle = angle;
    Rec.SelectionRect = selection;
    // An empty selection in the row stands for no record at all. The null pointer makes
    // PaintedFrame and PaintedSteps both scale the whole frame.
    const TRtSpMeData* Fit = selection.isEmpty() ? nullptr : &Rec;
    const QImage Frame = SmoothFrame().convertToFormat(frameFormat);
    const TFrameTone Tone = effect ? ContrastTone(1.5, brightness) : TFrameTone();
    QImage Painted(size, QImage::Format_RGB32);
    // constBits is used because bits would detach a shared picture and might move it. The address
    // is compared after the call to show that no new buffer was put in its place.
    const uchar* Memory = Painted.constBits();
    PaintedFrame(Frame, Painted, Fit, Tone);
    QCOMPARE(Painted.format(), QImage::Format_RGB32);
    QCOMPARE(Painted.size(), size);
    QCOMPARE(Painted.constBits(), Memory);  // written in place
    const QImage Expected = PaintedSteps(Frame, size, Fit, effect, brightness);
    int Largest = 0;
    double Mean = 0;
    Differences(Painted, Expected, Largest, Mean);
    QVERIFY2(Largest <= 1, qPrintable(QStringLiteral("largest %1, mean %2").arg(Largest).arg(Mean)));
  }

  // Our own drawing gives the same pixels with and without wide vectors,
  // inside the frame and along and past its edges, drawn and painted.
  void warpWideMatchesPlain_data() {
    QTest::addColumn<QTransform>("mapping");
    QTest::addColumn<QSize>("size");
    QTest::newRow("scaled down") << QTransform::fromScale(0.6, 0.6) << QSize(960, 540);
    QTest::newRow("turned, past the edges") << QTransform().translate(300, -200).rotate(17.5).scale(0.7, 0.7)
                                            << QSize(957, 539);
    QTest::newRow("mirrored, enlarged") << QTransform(-1.7, 0, 0, 1.3, 900, -40) << QSize(640, 360);
    QTest::newRow("steep, narrow") << QTransform().translate(10, 400).rotate(-80).scale(0.45, 0.45) << QSize(13, 700);
    // Scaled and mirrored frames blend their source lines first; whole steps
    // of one and two columns take their neighbours without a table.
    QTest::newRow("halved") << QTransform::fromScale(0.5, 0.5) << QSize(963, 541);
    QTest::newRow("halved, mirrored") << QTransform(-0.5, 0, 0, -0.5, 960, 540) << QSize(960, 540);
    QTest::newRow("one to one, a fraction off") << QTransform::fromTranslate(0.3, -0.6) << QSize(1921, 1079);
    QTest::newRow("one to one, on the pixels") << QTransform::fromTranslate(-7, 3) << QSize(1001, 600);
    QTest::newRow("one to one, mirrored") << QTransform(-1, 0, 0, 1, 1500.25, 0) << QSize(1601, 999);
    QTest::newRow("a third") << QTransform::fromScale(1.0 / 3, 0.25) << QSize(640, 360);
    QTest::newRow("mirrored, past the edges") << QTransform(-0.55, 0, 0, 0.7, 1200, -30) << QSize(1300, 800);
  }
  void warpWideMatchesPlain() {
    QFETCH(QTransform, mapping);
    QFETCH(QSize, size);
    const QImage Frame = RandomPicture(QSize(1920, 1080), 0, 255, 5).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const TFrameTone Tone = ContrastTone(1.5, 0.1);
    for (const QImage& Source : {Frame, NoiseFrame(QSize(1920, 1080))})
      for (const bool Painted : {false, true}) {
        const auto Format = Painted ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
        QImage Drawn[3];
        for (const TVectors Vectors : {Widest, Avx2Only, Plain}) {
          Drawn[Vectors] = QImage(size, Format);
          UseVectors(Vectors);
          QVERIFY(WarpFrame(Source, Drawn[Vectors], mapping, Painted ? &Tone : nullptr));
        }
        UseVectors(Widest);
        QCOMPARE(Drawn[Widest], Drawn[Plain]);
        QCOMPARE(Drawn[Avx2Only], Drawn[Plain]);
      }
  }

  // Crops a stored record may hold, however narrow or far off the picture:
  // the wide path writes only its own row and gives the plain path's
  // pixels. The destination sits in guarded memory, so a write past a row
  // or past the picture shows as a changed guard even without a sanitizer.
  void warpOfDegenerateCrops_data() {
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<float>("angle");
    QTest::newRow("1 px wide") << Ltrb(700, 500, 701, 900) << 0.0f;
    QTest::newRow("2 px wide") << Ltrb(700, 500, 702, 900) << 0.0f;
    QTest::newRow("1 px high") << Ltrb(100, 800, 1800, 801) << 0.0f;
    QTest::newRow("1 px wide, turned") << Ltrb(700, 500, 701, 900) << 33.0f;
    QTest::newRow("left of and above the band") << Ltrb(-3, 0.1, 1.5e-6, 7) << 0.0f;
    QTest::newRow("right of the band") << Ltrb(1925, 600, 1926, 700) << 0.0f;
    QTest::newRow("below the band") << Ltrb(100, 1600, 900, 1601) << 0.0f;
    QTest::newRow("tiny fractions") << Ltrb(960.25, 960.5, 960.25 + 1e-4, 960.5 + 3e-4) << 0.0f;
    QTest::newRow("tiny fractions, turned") << Ltrb(960.25, 960.5, 960.25 + 1e-4, 960.5 + 3e-4) << 71.0f;
    QTest::newRow("edge, turned") << Ltrb(0, 420, 1, 1500) << 12.5f;
  }
  void warpOfDegenerateCrops() {
    QFETCH(QRectF, selection);
    QFETCH(float, angle);
    const QImage Frame = RandomPicture(QSize(640, 360), 0, 255, 17).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    TRtSpMeData Rec;
    Rec.SelectionRect = selection;
    Rec.Angle = angle;
    for (const QSize Size : {QSize(32, 18), QSize(17, 9), QSize(640, 360)})
      QVERIFY2(WarpsAlike(Frame, FrameTransform(Frame.size(), Size, Rec), Size),
               qPrintable(QStringLiteral("%1x%2").arg(Size.width()).arg(Size.height())));
  }

  // Random crops and angles, many of them thin or off the picture.
  void warpOfRandomCrops() {
    const QImage Frame = RandomPicture(QSize(640, 360), 0, 255, 23).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator Random(4711);
    for (int K = 0; K < 400; ++K) {
      const double Left = Random.bounded(2400.0) - 240;
      const double Top = Random.bounded(1800.0) - 120;
      // Half of them under 3 px on a side.
      const double Width = K % 2 == 0 ? Random.bounded(3.0) + 1e-6 : Random.bounded(2000.0) + 1e-6;
      const double Height = K % 3 == 0 ? Random.bounded(3.0) + 1e-6 : Random.bounded(1500.0) + 1e-6;
      TRtSpMeData Rec;
      Rec.SelectionRect = QRectF(Left, Top, Width, Height);
      Rec.Angle = K % 4 == 0 ? 0.0f : float(Random.bounded(360.0) - 180);
      const QSize Size(1 + int(Random.bounded(96)), 1 + int(Random.bounded(64)));
      QVERIFY2(WarpsAlike(Frame, FrameTransform(Frame.size(), Size, Rec), Size),
               qPrintable(QStringLiteral("case %1").arg(K)));
    }
  }

  // ------------------------------------------------------------ shared frames
  // Both threads take bands, each band is done once and the call returns
  // when all are; a helper whose pool has no free thread costs nothing and,
  // starting late, touches nothing; a failure in the helper's band comes
  // back to the caller.
  void bandsShareAndJoin() {
    QThreadPool Pool;
    Pool.setMaxThreadCount(1);
    constexpr int Count = 301;  // bands of 4, the last one shorter
    std::vector<int> Done(Count, 0);
    std::atomic<int> HelperBands{0};
    std::atomic<bool> Waited{false};
    const auto Work = [&](int Worker, int From, int End) {
      if (Worker == 1) ++HelperBands;
      // The caller's first band waits for the helper's, so that both take
      // part however late the helper starts.
      if (Worker == 0 && !Waited.exchange(true)) {
        QDeadlineTimer Limit(10000);
        while (HelperBands == 0 && !Limit.hasExpired()) QThread::yieldCurrentThread();
      }
      for (int I = From; I < End; ++I) ++Done[size_t(I)];
    };
    ForBands(0, Count, 4, &Pool, Work);
    QVERIFY(HelperBands > 0);
    QCOMPARE(std::count(Done.begin(), Done.end(), 1), qsizetype(Count));

    // The pool's thread is taken: the caller does every band alone and does
    // not wait; the helper, once it runs, finds the pass closed.
    QSemaphore Blocked;
    Pool.start([&Blocked] { Blocked.acquire(); });
    std::fill(Done.begin(), Done.end(), 0);
    HelperBands = 0;
    ForBands(0, Count, 4, &Pool, [&](int Worker, int From, int End) {
      if (Worker == 1) ++HelperBands;
      for (int I = From; I < End; ++I) ++Done[size_t(I)];
    });
    QCOMPARE(std::count(Done.begin(), Done.end(), 1), qsizetype(Count));
    Blocked.release();
    Pool.waitForDone();
    QCOMPARE(HelperBands.load(), 0);

    bool Thrown = false;
    std::atomic<bool> HelperIn{false};
    try {
      ForBands(0, 64, 1, &Pool, [&](int Worker, int, int) {
        if (Worker == 1) {
          HelperIn = true;
          throw std::runtime_error("band");
        }
        QDeadlineTimer Limit(10000);  // the helper's first band comes meanwhile
        while (!HelperIn && !Limit.hasExpired()) QThread::yieldCurrentThread();
      });
    } catch (const std::runtime_error&) {
      Thrown = true;
    }
    QVERIFY(HelperIn);
    QVERIFY(Thrown);
  }

  // A frame drawn with a helper thread has every pixel of the same frame
  // drawn alone, on each path (scaled with whole and other steps, mirrored,
  // turned, a quarter turn, Qt's drawing with the painting shared) and each
  // vector width; odd sizes, single rows and columns and crops past the
  // band included. Large destinations make the helper take part.
  void sharedFrameMatchesAlone_data() {
    QTest::addColumn<float>("angle");
    QTest::addColumn<QRectF>("selection");  // empty: the frame scaled whole
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("frameSize");
    const auto Centred = [](float Angle, double HalfWidth) { return CentredSelection(Angle, HalfWidth).SelectionRect; };
    const QSize Full(1920, 1080);
    const QSize Large(3840, 2160);
    QTest::newRow("0, halved") << 0.0f << Centred(0, 960) << QSize(1920, 1080) << Large;
    QTest::newRow("180, halved") << 180.0f << Centred(180, 960) << QSize(1920, 1080) << Large;
    QTest::newRow("0, one to one") << 0.0f << Ltrb(0, 420, 1920, 1500) << Full << Full;
    QTest::newRow("180, one to one, odd") << 180.0f << Ltrb(0.5, 420, 1921.5, 1500) << QSize(1921, 1079) << Full;
    QTest::newRow("0, enlarged") << 0.0f << Centred(0, 300) << QSize(1601, 901) << Full;
    QTest::newRow("0, a third") << 0.0f << Centred(0, 960) << QSize(1280, 721) << Large;
    QTest::newRow("scaled whole, odd") << 0.0f << QRectF() << QSize(1283, 723) << Full;
    QTest::newRow("0, past the band") << 0.0f << Ltrb(-960, 300, 960, 1600) << QSize(1500, 999) << Full;
    QTest::newRow("17.5") << 17.5f << Centred(17.5f, 600) << QSize(1920, 1080) << Full;
    QTest::newRow("-33, past the band, odd") << -33.0f << Centred(-33, 1100) << QSize(1441, 811) << Full;
    QTest::newRow("90") << 90.0f << Centred(90, 540) << QSize(1920, 1080) << Full;
    QTest::newRow("-90, odd") << -90.0f << Centred(-90, 540) << QSize(1923, 1083) << Full;
    QTest::newRow("90, past the band") << 90.0f << Ltrb(300, 660, 1380, 1267.5) << QSize(1500, 843) << Full;
    QTest::newRow("1 row") << 0.0f << Centred(0, 960) << QSize(1920, 1) << Full;
    QTest::newRow("1 row, 90") << 90.0f << Centred(90, 540) << QSize(4000, 1) << Full;
    QTest::newRow("1 row, 17.5") << 17.5f << Centred(17.5f, 600) << QSize(4001, 1) << Full;
    QTest::newRow("1 column") << 0.0f << Centred(0, 960) << QSize(1, 3000) << Full;
    QTest::newRow("1 column, 90") << 90.0f << Centred(90, 540) << QSize(1, 3000) << Full;
  }
  void sharedFrameMatchesAlone() {
    QFETCH(float, angle);
    QFETCH(QRectF, selection);
    QFETCH(QSize, size);
    QFETCH(QSize, frameSize);
    TRtSpMeData Rec;
    Rec.Angle = angle;
    Rec.SelectionRect = selection;
    const TRtSpMeData* Fit = selection.isEmpty() ? nullptr : &Rec;
    const QImage& Frame = NoiseFrame(frameSize);
    const TFrameTone Tone = ContrastTone(1.5, 0.2);
    QImage Painted[3];
    for (const TVectors Vectors : {Widest, Avx2Only, Plain}) {
      UseVectors(Vectors);
      FrameTransformWideVectors = Vectors != Plain;
      QImage Alone(size, QImage::Format_RGB32);
      QImage Shared(size, QImage::Format_RGB32);
      PaintedFrame(Frame, Alone, Fit, Tone);
      PaintedFrame(Frame, Shared, Fit, Tone, &FHelper);
      QVERIFY2(Shared == Alone, qPrintable(QStringLiteral("painted, vectors %1").arg(Vectors)));
      QImage DrawnAlone(size, QImage::Format_ARGB32_Premultiplied);
      QImage DrawnShared(size, QImage::Format_ARGB32_Premultiplied);
      if (Fit != nullptr) {
        ApplyTransform(Frame, DrawnAlone, Rec);
        ApplyTransform(Frame, DrawnShared, Rec, &FHelper);
      } else {
        ScaleFrame(Frame, DrawnAlone);
        ScaleFrame(Frame, DrawnShared, &FHelper);
      }
      QVERIFY2(DrawnShared == DrawnAlone, qPrintable(QStringLiteral("drawn, vectors %1").arg(Vectors)));
      Painted[Vectors] = Alone;
    }
    QVERIFY(Painted[Widest] == Painted[Avx2Only]);
  }

  // The painting of a drawn frame (auto levels' path) shared: the same
  // pixels, odd sizes and translucent pixels included.
  void sharedPaintingMatchesAlone() {
    const TFrameTone Tone = ContrastTone(1.5, -0.1);
    for (const QSize Size : {QSize(1921, 1081), QSize(3000, 1), QSize(1, 3000), QSize(7, 5)}) {
      const QImage Drawn = RandomPicture(Size, 0, 255, 9).convertToFormat(QImage::Format_ARGB32_Premultiplied);
      QImage Alone;
      QImage Shared;
      PaintFrame(Drawn, Alone, Tone);
      PaintFrame(Drawn, Shared, Tone, &FHelper);
      QVERIFY2(Shared == Alone, qPrintable(QStringLiteral("%1x%2").arg(Size.width()).arg(Size.height())));
    }
  }

  void transformWithoutPicture() {
    const QImage Frame = QuarterFrame();
    TRtSpMeData Rec;
    Rec.SelectionRect = Ltrb(100, 500, 100, 900);  // no width
    // The format is wrong on purpose. Even with nothing to draw, ApplyTransform has to hand back a
    // transparent premultiplied picture of the same size.
    QImage Destination(64, 36, QImage::Format_RGB888);
    ApplyTransform(Frame, Destination, Rec);
    QCOMPARE(Destination.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(Destination.size(), QSize(64, 36));
    QCOMPARE(Destination.pixelColor(10, 10), QColor(0, 0, 0, 0));
    QCOMPARE(ApplyTransformReference(Frame, QSize(64, 36), Rec).pixelColor(10, 10), QColor(0, 0, 0, 0));
    Rec.SelectionRect = Ltrb(0, 420, 1920, 1500);
    // Filled again so that the transparent pixel below must come from this call and not from the
    // one before. The selection is valid now, and only the frame is missing.
    Destination.fill(Qt::black);
    ApplyTransform(QImage(), Destination, Rec);
    QCOMPARE(Destination.pixelColor(10, 10), QColor(0, 0, 0, 0));
    // A destination without a size has nothing to draw into and must stay null.
    QImage Null;
    ApplyTransform(Frame, Null, Rec);
    QVERIFY(Null.isNull());
  }

 private:
  std::unique_ptr<TTestAppDir> FDir;
  QThreadPool FHelper;  // the helper thread of the shared frames
};

// Supplies main with the application object and runs all the slots. The moc file is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestDirectViewUnits)
#include "tst_directview_units.moc"
