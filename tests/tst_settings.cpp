// Setting items, the INI image, the password cipher and the settings file,
// without the settings page.

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <QtTest>
#include <optional>

#include "TestSupport.h"
#include "settings/CipherUnit.h"
#include "settings/IniFileUnit.h"
#include "settings/OptionsBaseUnit.h"
#include "settings/OptionsUnit.h"

namespace {

// Puts the three bytes of the UTF-8 byte order mark before Text. It serves for input files and for
// expected contents alike, so the byte comparisons below also demand that a written settings file
// starts with the mark.
QByteArray Bom(const QByteArray& Text) { return QByteArray("\xEF\xBB\xBF") + Text; }

// Builds one item over an INI file holding IniText and returns what it read.
struct TItemProbe {
  // The order of these three members matters: they are destroyed from the last to the first. The
  // item holds a raw pointer to the INI image and writes to it as it goes, so the image has to
  // outlive it, and the folder outlives both.
  TTestAppDir Dir;
  std::unique_ptr<TMemIniFile> Ini;
  std::unique_ptr<TOptionsItem> Item;
  TItemProbe(const QString& ItemString, const QByteArray& IniText) {
    // Empty text creates no file at all, so the item meets the state of a first run and not that
    // of an empty file.
    if (!IniText.isEmpty()) WriteFile(Dir.File("Quorvane.ini"), Bom(IniText));
    Ini = std::make_unique<TMemIniFile>(Dir.File("Quorvane.ini"));
    Item = std::make_unique<TOptionsItem>(ItemString, Ini.get());
  }
  // Writes the item into the memory image and reads the key back from there; nothing is flushed to
  // disk. The "<absent>" default tells a key that was left out from one written with an empty
  // text, as an empty password is.
  QString Written() {
    Item->WriteIni();
    return Ini->ReadString(Item->Section(), Item->KeyName(), QStringLiteral("<absent>"));
  }
};


// ------------------------------------------ accessors by name (generated)

// The accessors whose key is spelt otherwise in the file (kept as it is).
const QMap<QString, QString> KeyOfAccessor{{"MapZoomLevel", "MapZommLevel"},
                                           {"VideoBackColor", "BackColor"},
                                           {"ClockBackColor", "ClockColor"},
                                           {"ConnectionTimeout", "ConnectTimeout"}};

// Whether an accessor kind reads items of this type.
bool KindFits(const QString& Kind, TItemType Type) {
  if (Kind == "Bool") return Type == itBoolean;
  // List items are read through the integer accessors too, so one kind covers two item types.
  if (Kind == "Int") return Type == itInteger || Type == itStrList;
  if (Kind == "Single") return Type == itSingle;
  if (Kind == "Color") return Type == itColor;
  if (Kind == "Str") return Type == itString || Type == itPassword || Type == itFolder || Type == itFile;
  if (Kind == "Header") return Type == itHeader;
  // An unknown kind fits nothing, which makes CheckRowItem fail instead of passing a row
  // unchecked.
  return false;
}

// A value other than V.
bool Other(bool V) { return !V; }
// The overload is chosen by the getter's return type in CheckAccessors. The sum ignores the row's
// range: a clock position of 4 becomes 11, so the setters must take and return values outside it.
// V has to stay at least 7 below the top of qint32.
qint32 Other(qint32 V) { return V + 7; }
// 1.5 has an exact binary form, so values of the size of a coordinate really change; a float too
// large to hold the difference would come back equal and fail CheckChangesOnly.
float Other(float V) { return V + 1.5f; }
// An exclusive or with a mask that isn't zero differs from V whatever V is: 0xFF9CBBF3 becomes
// 0xFF63BB0C.
quint32 Other(quint32 V) { return V ^ 0x00FF00FFu; }
// Appending, and not replacing, gives a different text for the empty string as well.
QString Other(const QString& V) { return V + QStringLiteral("~other"); }

// Finds an item by its exact key, independent of the Row numbers that the checks are testing.
// Headings are passed over because they carry a key field too ("Caption") but hold no value. Gives
// the first match, or -1.
int IndexOfKey(const TOptionsItemList& Section, const QString& Key) {
  for (int I = 0; I < Section.Count(); ++I)
    if (Section.Item(I)->ItemType() != itHeader && Section.Item(I)->KeyName() == Key) return I;
  return -1;
}

// A snapshot in row order, so that an index means the same item in two lists taken before and
// after a change.
QVariantList Values(const TOptionsItemList& Section) {
  QVariantList List;
  for (int I = 0; I < Section.Count(); ++I) List << Section.Item(I)->Value();
  return List;
}

// Runs Set and checks that it changed the value of the item keyed Key and of
// no other item of Section.
void CheckChangesOnly(const TOptionsItemList& Section, const QString& Key, const std::function<void()>& Set) {
  // The item is looked up by key, so an accessor that reaches a neighbouring row shows up as a
  // change at the wrong index.
  const int Index = IndexOfKey(Section, Key);
  // A failed check returns only from this helper, not from the test that called it. Callers
  // therefore ask QTest::currentTestFailed() before they go on.
  QVERIFY2(Index >= 0, qPrintable(Key));
  const QVariantList Before = Values(Section);
  Set();
  const QVariantList After = Values(Section);
  for (int I = 0; I < Section.Count(); ++I) {
    if (I == Index) {
      // Set has to store something other than the present value; storing the same value again
      // would count as a failure here.
      QVERIFY2(After[I] != Before[I], qPrintable(Key));
    } else {
      QVERIFY2(After[I] == Before[I], qPrintable(Key + " changed " + Section.Item(I)->KeyName()));
    }
  }
}

// The row at Position of a section's list: its item is made from its item
// string and its kind fits the item's type.
void CheckRowItem(const TOptionsItemList& Section, int Position, const QString& Kind, const QString& ItemString) {
  // Comes before the item is fetched, so a list with more rows than the section fails here and
  // does not index past the end.
  QVERIFY(Position < Section.Count());
  // Field 1 of an item string is the key: "General,FrameRate,..." gives "FrameRate". With fewer
  // fields value(1) is an empty string, which then fails the comparison.
  QCOMPARE(Section.Item(Position)->KeyName(), SplitItemFields(ItemString).value(1));
  QVERIFY2(KindFits(Kind, Section.Item(Position)->ItemType()), qPrintable(ItemString));
}

// A row's accessor pair reads and writes the item whose key is the
// accessor's name, and no other item.
template <class S, class Getter, class Setter>
void CheckAccessors(S& Section, const QString& Name, const QString& ItemString, Getter Get, Setter Set) {
  const QString Key = SplitItemFields(ItemString).value(1);
  // The map falls back to the name itself, so only accessors with another spelling need an entry:
  // FrameRate expects FrameRate, ClockBackColor expects ClockColor.
  QCOMPARE(Key, KeyOfAccessor.value(Name, Name));
  // Derived from what the getter returns now, so the new value has the accessor's own type and is
  // sure to count as a change.
  const auto Value = Other((Section.*Get)());
  CheckChangesOnly(Section, Key, [&] { (Section.*Set)(Value); });
  // The checks inside CheckChangesOnly can't leave this function, and comparing the getter after a
  // failure would only add noise.
  if (QTest::currentTestFailed()) return;
  QCOMPARE((Section.*Get)(), Value);
}

// The section lists call this once per row. Pasting the kind onto the name selects the checks:
// headings get the row check alone, the other kinds the accessor check as well. A kind without a
// CHECK_ROW_ macro does not compile.
#define CHECK_ROW(Kind, Name, Text) CHECK_ROW_##Kind(Kind, Name, Text)
// Relies on S, Section and Position from CHECK_SECTION. The Row constant is compared with the
// running count before Position++ moves on to the next row. The return leaves the test function
// itself, as this is a macro and not a call.
#define CHECK_ROW_Header(Kind, Name, Text)                                                   \
  QCOMPARE(int(S::Row::Name), Position);                                                     \
  CheckRowItem(Section, Position++, QStringLiteral(#Kind), QStringLiteral(Text));            \
  if (QTest::currentTestFailed()) return;
// Runs the heading's checks first, which already advances Position, then takes the addresses of
// the getter and its Set counterpart by name. The changed value is not put back, so a section that
// went through here no longer holds its defaults.
#define CHECK_ROW_ANY(Kind, Name, Text)                                                      \
  CHECK_ROW_Header(Kind, Name, Text)                                                         \
  CheckAccessors(Section, QStringLiteral(#Name), QStringLiteral(Text), &S::Name, &S::Set##Name); \
  if (QTest::currentTestFailed()) return;
// These names stand for CHECK_ROW_ANY without arguments of their own; the preprocessor then
// applies it to the argument list that follows.
#define CHECK_ROW_Bool CHECK_ROW_ANY
#define CHECK_ROW_Int CHECK_ROW_ANY
#define CHECK_ROW_Single CHECK_ROW_ANY
#define CHECK_ROW_Str CHECK_ROW_ANY
#define CHECK_ROW_Color CHECK_ROW_ANY

// Every row of List against the section object Object.
#define CHECK_SECTION(Object, List)                      \
  {                                                      \
    auto& Section = (Object);                            \
    using S = std::remove_reference_t<decltype(Section)>; \
    int Position = 0;                                    \
    List(CHECK_ROW)                                      \
    QCOMPARE(Position, Section.Count());                 \
    QCOMPARE(int(S::Row::RowCount), Section.Count());    \
  }

// The General section with one more row put first: every later row moves.
#define INSERTED_GENERAL_ITEMS(X)                                          \
  X(Bool, InsertedFirst, "General,InsertedFirst,itBoolean,1,Inserted,A row put first,") \
  QUORVANE_GENERAL_ITEMS(X)

// A section made from the General list with one row in front. The item texts, the Row constants
// and the accessors come from the same list, so shifting the rows must shift them together;
// anInsertedRowMovesNothing compares it with TOptionsGeneral over the same file.
class TInsertedGeneral : public TOptionsItemList {
 public:
  explicit TInsertedGeneral(TMemIniFile* Ini) : TOptionsItemList(Ini) {
    // The texts are expanded from the same list as the rows declared below; with different lists
    // the Row constants would point at the wrong items.
    AddItems(ExpandOptionsTable(QUORVANE_OPTIONS_TABLE(INSERTED_GENERAL_ITEMS)), QStringLiteral("TInsertedGeneral"));
  }
  QUORVANE_OPTIONS_ROWS(INSERTED_GENERAL_ITEMS)
};

// Passed to the General list in place of X, it compares the two sections accessor by accessor. The
// calling function must have locals named Inserted and General.
#define SAME_VALUE(Kind, Name, Text) SAME_VALUE_##Kind(Name)
// Expands to nothing, since a heading has no accessor to compare.
#define SAME_VALUE_Header(Name)
// The semicolon is part of the macro because the list puts no separator between its rows.
#define SAME_VALUE_ANY(Name) QCOMPARE(Inserted.Name(), General.Name());
#define SAME_VALUE_Bool SAME_VALUE_ANY
#define SAME_VALUE_Int SAME_VALUE_ANY
#define SAME_VALUE_Single SAME_VALUE_ANY
#define SAME_VALUE_Str SAME_VALUE_ANY
#define SAME_VALUE_Color SAME_VALUE_ANY

}  // namespace

// The cases share no settings: those that need files make a TTestAppDir of their own. A TOptions
// takes no path and uses the settings file of that folder, so the folder has to be declared first
// and be destroyed last.
class TestSettings : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before each test function and before each data row. emplace() destroys the
  // previous TClosingReset and then builds a new one, so no row inherits its predecessor's.
  void init() { FCase.emplace(); }

  void itemStringFields_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields");
    // The seventh, empty field counts: an item string cut to six fields is rejected as a whole, as
    // "six fields take nothing" shows further down.
    QTest::newRow("trailing comma gives an empty last field")
        << "NonUI,IsDebug,itBoolean,0,IsDebug,IsDebug,"
        << QStringList{"NonUI", "IsDebug", "itBoolean", "0", "IsDebug", "IsDebug", ""};
    QTest::newRow("spaces belong to their field") << " a , b" << QStringList{" a ", " b"};
    // Without the C++ escapes the text is x,"say ""hi"", then",z. The quoted comma does not split,
    // and each doubled quote yields one.
    QTest::newRow("quoted field with comma and doubled quotes")
        << "x,\"say \"\"hi\"\", then\",z" << QStringList{"x", "say \"hi\", then", "z"};
    // A quote opens a quoted field only as its first character; here it comes second, so the comma
    // after b still splits.
    QTest::newRow("quote inside an unquoted field is plain") << "a\"b,c" << QStringList{"a\"b", "c"};
    QTest::newRow("empty text is one empty field") << "" << QStringList{""};
    QTest::newRow("six commas are seven empty fields") << ",,,,,," << QStringList(7, QString());
    QTest::newRow("unterminated quote runs to the end") << "a,\"b,c" << QStringList{"a", "b,c"};
  }
  void itemStringFields() {
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    QCOMPARE(SplitItemFields(text), fields);
  }

  void itemsReadTheirValues_data() {
    QTest::addColumn<QString>("itemString");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("written");  // what WriteIni puts in the file
    // The last field holds minimum, maximum and step, separated by a backslash and the letter n
    // and not by line breaks: 30 to 600 in steps of 15, with a default of 60.
    const QString Interval = "NonUI,FTPInterval,itInteger,60,FTPInterval,FTPInterval,30\\n600\\n15";
    // A plain comma would end the field, so the default spells it as a backslash with t or T. Both
    // forms turn into a comma in the value.
    QTest::newRow("comma stand-ins in a text default")
        << "BasicConnection,AcceptEncoding,itString,gzip\\t deflate\\T br,Accept-Encoding,Specify,"
        << QByteArray() << QVariant("gzip, deflate, br") << "gzip, deflate, br";
    // 10 lies below the minimum of 30. The value is not moved to the nearest end but becomes 60,
    // and the next write replaces the 10 in the file as well.
    QTest::newRow("below the range takes the default") << Interval << QByteArray("[NonUI]\r\nFTPInterval=10\r\n")
                                                       << QVariant(60) << "60";
    // Checks two rules at once: 700 exceeds 600, and the file's lower-case section and key must
    // still be matched with NonUI and FTPInterval.
    QTest::newRow("above the range takes the default") << Interval << QByteArray("[nonui]\r\nftpinterval=700\r\n")
                                                       << QVariant(60) << "60";
    QTest::newRow("the range's end is accepted") << Interval << QByteArray("[NonUI]\r\nFTPInterval=600\r\n")
                                                 << QVariant(600) << "600";
    QTest::newRow("hexadecimal integer") << Interval << QByteArray("[NonUI]\r\nFTPInterval=0x3C\r\n") << QVariant(60)
                                         << "60";
    const QString Clock = "General,ClockColor,itColor,$A0404040,Clock Background Color,Spcify,";
    // A colour is held as a signed 32-bit number, hence the cast in the expected value; it is
    // written back as $ and eight upper-case digits.
    QTest::newRow("colour default") << Clock << QByteArray() << QVariant(qint32(0xA0404040u)) << "$A0404040";
    QTest::newRow("colour in lower case") << Clock << QByteArray("[General]\r\nClockColor=$a0404040\r\n")
                                          << QVariant(qint32(0xA0404040u)) << "$A0404040";
    // -1606401984 has the same 32 bits as $A0404040: 2688565312 - 4294967296. The next write turns
    // it into the hexadecimal form.
    QTest::newRow("colour as a signed number") << Clock << QByteArray("[General]\r\nClockColor=-1606401984\r\n")
                                               << QVariant(qint32(0xA0404040u)) << "$A0404040";
    // Unlike a number out of range, a text that is no colour does not fall back to the default.
    // The value stays an invalid QVariant and is written as zero.
    QTest::newRow("colour that is no number stays empty")
        << Clock << QByteArray("[General]\r\nClockColor=blue\r\n") << QVariant() << "$00000000";
    const QString Debug = "NonUI,IsDebug,itBoolean,1,IsDebug,IsDebug,";
    // Only numbers count as Booleans in the file, so "true" is unreadable and the default, 1,
    // applies and is written.
    QTest::newRow("a Boolean 'true' reads as the default") << Debug << QByteArray("[NonUI]\r\nIsDebug=true\r\n")
                                                           << QVariant(true) << "1";
    QTest::newRow("a Boolean is any integer") << Debug << QByteArray("[NonUI]\r\nIsDebug=0\r\n") << QVariant(false)
                                              << "0";
    // The value keeps its fifth decimal in memory and loses it when written. The expected text is
    // built with FloatToStrLocale because the decimal separator depends on the user's locale.
    QTest::newRow("a float without range keeps four decimals")
        << "NonUI,MapLatitude,itSingle,0,MapLatitude,MapLatitude," << QByteArray("[NonUI]\r\nMapLatitude=35.68121\r\n")
        << QVariant(35.68121) << FloatToStrLocale(35.6812, 4);
    // A rejected item string leaves an empty text as the value, whereas an unknown type in a
    // string of seven fields leaves an invalid QVariant. Neither writes a key.
    QTest::newRow("six fields take nothing") << "NonUI,IsDebug,itBoolean,0,IsDebug,IsDebug" << QByteArray()
                                             << QVariant(QString()) << "<absent>";
    // Type names are case-sensitive: "itstring" is not "itString".
    QTest::newRow("an unknown type reads nothing") << "NonUI,X,itstring,a,X,X," << QByteArray() << QVariant()
                                                   << "<absent>";
    QTest::newRow("a heading is never written") << "General,Caption,itHeader,,Desktop,," << QByteArray()
                                                << QVariant() << "<absent>";
    // The eighth field, "whenset", keeps a key out of the file while it is neither there already
    // nor changed from its default. The range is 5 to 3600 with a default of 30.
    const QString Tour = "General,TourSeconds,itInteger,30,Tour,Tour,5\\n3600\\n5,whenset";
    QTest::newRow("a key kept when set stays out at its default") << Tour << QByteArray() << QVariant(30) << "<absent>";
    QTest::newRow("a key kept when set, held by the file")
        << Tour << QByteArray("[General]\r\nTourSeconds=45\r\n") << QVariant(45) << "45";
    // 1 is below the minimum of 5 and gives 30. That equals the default, but the key was in the
    // file, so it is written and not dropped.
    QTest::newRow("a key kept when set stays in at its default")
        << Tour << QByteArray("[General]\r\nTourSeconds=1\r\n") << QVariant(30) << "30";
    QTest::newRow("an empty text kept when set stays out")
        << "NonUI,Player9_VideoID,itString,,P9,P9,,whenset" << QByteArray("[NonUI]\r\nPlayer1_VideoID=a\r\n")
        << QVariant(QString()) << "<absent>";
    // An eighth field other than "whenset" rejects the whole item string, just as too few fields
    // do.
    QTest::newRow("an unknown eighth field takes nothing")
        << "General,TourSeconds,itInteger,30,Tour,Tour,,always" << QByteArray() << QVariant(QString()) << "<absent>";
  }
  void itemsReadTheirValues() {
    QFETCH(QString, itemString);
    QFETCH(QByteArray, ini);
    QFETCH(QVariant, value);
    QFETCH(QString, written);
    TItemProbe Probe(itemString, ini);
    // The item may hold its number in another floating type than the expected double, so both
    // sides are compared as double.
    if (value.typeId() == QMetaType::Double) {
      QCOMPARE(VariantToDouble(Probe.Item->Value()), value.toDouble());
    } else if (value.isValid()) {
      QCOMPARE(Probe.Item->Value(), value);
    } else {
      // An invalid QVariant in the table means that the item must hold no value at all, which
      // differs from holding an empty text.
      QVERIFY(!Probe.Item->Value().isValid());
    }
    // Comes last because Written() changes the INI image the item was read from.
    QCOMPARE(Probe.Written(), written);
  }

  void numberRanges() {
    TItemProbe Probe("NonUI,FTPInterval,itInteger,60,FTPInterval,FTPInterval,30\\n600\\n15", QByteArray());
    QCOMPARE(Probe.Item->Min(), 30.0f);
    QCOMPARE(Probe.Item->Max(), 600.0f);
    QCOMPARE(Probe.Item->Step(), 15.0f);
    // With no fourth part in the range field the item takes four decimals; the next item gives 2
    // there.
    QCOMPARE(Probe.Item->Digits(), 4);
    TItemProbe Digits("NonUI,Ratio,itSingle,0.5,Ratio,Ratio,0\\n1\\n0.1\\n2", QByteArray("[NonUI]\r\nRatio=3\r\n"));
    QCOMPARE(Digits.Item->Digits(), 2);
    // The file's 3 is above the maximum of 1, so the default 0.5 is used.
    QCOMPARE(VariantToDouble(Digits.Item->Value()), 0.5);
    QCOMPARE(Digits.Written(), FloatToStrLocale(0.5, 2));
  }

  void floatsInTheUsersLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");  // NaN: not a number
    // Marks the rows whose text must be refused.
    const double None = qQNaN();
    QTest::newRow("German decimal comma") << "de_DE" << "1,5" << 1.5;
    // Group separators are refused and not skipped. Otherwise a text meant for another locale
    // would be taken as a wrong number without notice: "1.500" is one and a half in English but
    // would be 1500 in German.
    QTest::newRow("German group separator") << "de_DE" << "1.500" << None;
    QTest::newRow("German groups and decimals") << "de_DE" << "1.500,25" << None;
    QTest::newRow("German whole number") << "de_DE" << "1500" << 1500.0;
    QTest::newRow("German negative with blanks") << "de_DE" << " -35,6812 " << -35.6812;
    QTest::newRow("English group separator") << "en_US" << "1,500" << None;
    QTest::newRow("English decimal point") << "en_US" << "1.500" << 1.5;
  }
  void floatsInTheUsersLocale() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(double, value);
    const QLocale Locale(locale);
    const std::optional<double> Read = StrToFloatLocale(text, Locale);
    // NaN equals nothing, itself included, so the marker has to be tested with qIsNaN and can't go
    // through QCOMPARE as an ordinary value.
    if (qIsNaN(value)) {
      QVERIFY2(!Read, qPrintable(QString::number(Read.value_or(0))));
    } else {
      // Guards the next line: dereferencing an empty optional is undefined.
      QVERIFY(Read);
      QCOMPARE(*Read, value);
    }
    // What is written reads back the same.
    QCOMPARE(StrToFloatLocale(FloatToStrLocale(1234567.25, 4, Locale), Locale), 1234567.25);
  }

  // The placeholder is recognised in any of the two spellings used here. Reading replaces it with
  // the program folder, and writing puts $(AppDir) back in its standard spelling, so the file does
  // not pin the folder's present place.
  void folderItemsKeepAppDirSymbolic() {
    TItemProbe Probe("General,Folder,itFolder,$(appdir)/Images,Folder,Folder,", QByteArray());
    QCOMPARE(Probe.Item->Value().toString(), AppDir + "/Images");
    QCOMPARE(Probe.Written(), QStringLiteral("$(AppDir)/Images"));
  }

  void passwordCipher_data() {
    QTest::addColumn<QString>("plain");
    QTest::newRow("one character") << "a";
    QTest::newRow("three characters") << "abc";
    QTest::newRow("non-ASCII") << "pässwörd €✓ 初期値";
    QTest::newRow("long") << QString(300, 'x') + "yz";
  }
  void passwordCipher() {
    QFETCH(QString, plain);
    const QString Stored = Encrypt(plain);
    QVERIFY(Stored != plain);
    // The stored form must be Base64 text, which fits on one INI line whatever characters the
    // password has. The next check adds that padding fills it to groups of four.
    QVERIFY(QRegularExpression("^[A-Za-z0-9+/]+={0,2}$").match(Stored).hasMatch());
    QCOMPARE(Stored.size() % 4, 0);
    QCOMPARE(Decrypt(Stored), plain);
  }

  void passwordEdges() {
    QCOMPARE(Encrypt(QString()), QString());
    QCOMPARE(Decrypt(QString()), QString());
    QCOMPARE(Decrypt("abc"), QString("abc"));  // decodes to no bytes
    // Has no expected value: the case passes if the call returns, since Qt Test reports an
    // exception that escapes a test as a failure.
    Decrypt("@@@@!!!!====");                    // foreign characters decode without failing
    // The key is written even without a password, but with an empty value, so Written() gives ""
    // and not "<absent>".
    TItemProbe Empty("FTP,Password,itPassword,,Password,Password,", QByteArray());
    QCOMPARE(Empty.Written(), QString());
    TItemProbe Stored("FTP,Password,itPassword,,Password,Password,",
                      "[FTP]\r\nPassword=" + Encrypt("s3cret").toLatin1() + "\r\n");
    QCOMPARE(Stored.Item->Value().toString(), QStringLiteral("s3cret"));
    // Compares with a second call of Encrypt, which works only while the same text always gives
    // the same stored form.
    QCOMPARE(Stored.Written(), Encrypt("s3cret"));
  }

  void iniImageRules() {
    TTestAppDir Dir;
    const QString Path = Dir.File("Quorvane.ini");
    WriteFile(Path, Bom("; kept comment\r\n[User]\r\nmine=1\r\n[General]\r\nZeta=z\r\nFrameRate=20\r\n"
                        "broken line without equals\r\n\r\n[Extra]\r\nKey=Value with = sign\r\n"));
    TMemIniFile Ini(Path);
    // Only the line without an equals sign counts as dropped; the comment and the blank line do
    // not.
    QCOMPARE(Ini.DroppedLines(), 1);
    QCOMPARE(Ini.ReadInteger("general", "FRAMERATE", 0), 20);
    // Only the first equals sign separates key and value; later ones belong to the value.
    QCOMPARE(Ini.ReadString("Extra", "key", ""), QStringLiteral("Value with = sign"));
    // "z" is no number, so the caller's default comes back.
    QCOMPARE(Ini.ReadInteger("General", "Zeta", 7), 7);
    Ini.WriteInteger("GENERAL", "framerate", 25);  // existing key keeps its place and spelling
    Ini.WriteString("General", "New", "n");         // new key at the end of its section
    Ini.WriteBool("Brand", "On", true);             // new section at the end of the file
    Ini.UpdateFile();
    // The exact bytes fix the layout: the comment stays on top, the dropped line is gone, the
    // sections keep their order and each is followed by one blank line, also where the input had
    // none.
    QCOMPARE(ReadAll(Path), Bom("; kept comment\r\n[User]\r\nmine=1\r\n\r\n[General]\r\nZeta=z\r\nFrameRate=25\r\n"
                                "New=n\r\n\r\n[Extra]\r\nKey=Value with = sign\r\n\r\n[Brand]\r\nOn=1\r\n\r\n"));
    // Group and others must have no rights on the file, which can hold a password.
    QCOMPARE(QFileInfo(Path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                              QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
  }

  void aFailedFlushIsReported() {
    TTestAppDir Dir;
    // A folder of that name makes the write fail without depending on file permissions.
    QDir().mkpath(Dir.File("Quorvane.ini"));  // a folder where the file should be
    TMemIniFile Ini(Dir.File("Quorvane.ini"));
    Ini.WriteString("A", "b", "c");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, Ini.UpdateFile());
    // After a failed flush the image still counts as changed, so the pending value is not taken
    // for saved.
    QVERIFY(Ini.Modified());
  }

  void firstRunBytesOfASection() {
    TTestAppDir Dir;
    {
      // The nested scopes set the order: the section's items write into the image when they are
      // destroyed, and only then is the image flushed. Flushing inside the inner scope would miss
      // their values.
      TMemIniFile Ini(Dir.File("Quorvane.ini"));
      { TOptionsFTP Ftp(&Ini); }  // each item writes itself as it goes
      Ini.UpdateFile();
    }
    QCOMPARE(ReadAll(Dir.File("Quorvane.ini")),
             Bom("[FTP]\r\nEnabled=0\r\nUserName=\r\nPassword=\r\nHost=\r\nPort=21\r\nDestFolder=\r\n"
                 "DestFilename=Quorvane.jpg\r\nSrcFilename=Quorvane.jpg\r\nCAFile=\r\n\r\n"));
  }

  // Any TCP port: the settings row's range, and a value in the file reads
  // back as written; a number that is no port gives the default.
  void ftpPortRoundTrip_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("port");
    QTest::newRow("2121") << QByteArray("2121") << 2121;
    QTest::newRow("the highest port") << QByteArray("65535") << 65535;
    QTest::newRow("the lowest port") << QByteArray("1") << 1;
    // The range starts at 1, so 0 is replaced by the default port 21, and the file then says 21
    // too.
    QTest::newRow("0 is no port") << QByteArray("0") << 21;
    QTest::newRow("70000 is no port") << QByteArray("70000") << 21;
  }
  void ftpPortRoundTrip() {
    QFETCH(QByteArray, stored);
    QFETCH(int, port);
    TTestAppDir Dir;
    WriteFile(Dir.File("Quorvane.ini"), Bom("[FTP]\r\nPort=" + stored + "\r\n"));
    {
      TMemIniFile Ini(Dir.File("Quorvane.ini"));
      {
        TOptionsFTP Ftp(&Ini);
        QCOMPARE(Ftp.Port(), port);
        const TOptionsItem* Item = Ftp.Item(int(TOptionsFTP::Row::Port));
        // The highest port has to be the upper end of the row's range, or valid ports above a
        // lower limit would turn into 21.
        QCOMPARE(Item->Min(), 1.0f);
        QCOMPARE(Item->Max(), 65535.0f);
      }
      Ini.UpdateFile();
    }
    // The line breaks on both sides make the match exact; without the last one, "Port=21" would
    // also be found in "Port=2121".
    QVERIFY(ReadAll(Dir.File("Quorvane.ini")).contains("\r\nPort=" + QByteArray::number(port) + "\r\n"));
    TMemIniFile Again(Dir.File("Quorvane.ini"));
    // Opens the file anew, so the value has to come from disk and not from the first image.
    QCOMPARE(TOptionsFTP(&Again).Port(), port);
  }

  void firstRunWritesEverySection() {
    TTestAppDir Dir;
    { TOptions Settings; }
    const QString Text = QString::fromUtf8(ReadAll(Dir.File("Quorvane.ini")));
    QStringList Sections;
    for (const QString& Line : Text.split("\r\n"))
      if (Line.startsWith('[')) Sections << Line;
    // Compares the order as well as the names of the sections.
    QCOMPARE(Sections, (QStringList{"[NonUI]", "[General]", "[BasicConnection]", "[FTP]", "[Endpoints]"}));
    // The odd spellings here and in the next line are the real keys in the file. Correcting them
    // would make the values in existing files unreachable.
    QVERIFY(Text.contains("\r\nMapZommLevel=0\r\n"));
    QVERIFY(Text.contains("\r\nTiemZoneOffset=0\r\n"));
    QVERIFY(Text.contains("\r\nTitleBarColor=$FF9CBBF3\r\n"));
    QVERIFY(Text.contains("\r\nAcceptEncoding=gzip, deflate, br\r\n"));
    QVERIFY(Text.contains("\r\nCameraService=https://rtsp.me\r\n"));
    // Headings have a key field in their item strings but must leave no line in the file.
    QVERIFY(!Text.contains("Caption="));
  }

  void tablesAndProperties() {
    TTestAppDir Dir;
    TOptions Settings;
    // The counts include headings, as those are items as well. Adding a row to a list means
    // changing its number here.
    QCOMPARE(Settings.NonUI()->Count(), 43);
    QCOMPARE(Settings.General()->Count(), 20);
    QCOMPARE(Settings.General()->StallSeconds(), 20);
    QCOMPARE(Settings.General()->TourSeconds(), 30);
    QCOMPARE(Settings.NonUI()->Layout(), QStringLiteral("2x2"));
    QCOMPARE(Settings.Connection()->Count(), 9);
    QCOMPARE(Settings.FTP()->Count(), 9);
    QCOMPARE(Settings.General()->TitleBarColor(), 0xFF9CBBF3u);
    QCOMPARE(Settings.General()->VideoBackColor(), 0xFFA9A9A9u);
    QCOMPARE(Settings.General()->ClockBackColor(), 0xA0404040u);
    QCOMPARE(Settings.General()->ClockPosition(), 4);
    // Addressed by position, so a row put in front of these moves them and this check fails.
    QCOMPARE(Settings.General()->Item(15)->Caption(), QStringLiteral("rtsp.me"));
    QCOMPARE(Settings.General()->Item(16)->Caption(), QStringLiteral("Reset interval of rtsp.me videos"));
    QCOMPARE(Settings.General()->Item(16)->HintText(),
             QStringLiteral(" Reset (reload) interval of rtsp.me videos (0: never .. 60 minutes)"));
    QCOMPARE(Settings.Connection()->UserAgent(),
             QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                            "Chrome/97.0.4692.99 Safari/537.36 Edg/97.0.1072.76"));
    QCOMPARE(Settings.Connection()->ConnectionTimeout(), 20000);
    QCOMPARE(Settings.NonUI()->Player3_Volume(), 50);
    // Eight items come first, numbered 0 to 7, then two for each player, video before volume:
    // player 4's video is 8 + 3 * 2 = 14.
    QCOMPARE(Settings.NonUI()->Item(14)->KeyName(), QStringLiteral("Player4_VideoID"));
    QCOMPARE(Settings.NonUI()->Item(7)->KeyName(), QStringLiteral("MapZommLevel"));
    QCOMPARE(Settings.Endpoints()->VideoSite(), QStringLiteral("https://www.youtube.com"));
    Settings.General()->SetClockBackColor(0x12345678u);
    QCOMPARE(Settings.General()->ClockBackColor(), 0x12345678u);
    Settings.FTP()->SetPassword("pw");
    // Writes the file while Settings still exists, so it can be read here before the destructor
    // runs.
    Settings.WriteAll();
    const QString Text = QString::fromUtf8(ReadAll(Dir.File("Quorvane.ini")));
    QVERIFY(Text.contains("\r\nClockColor=$12345678\r\n"));
    // The password must not appear in the file as plain text.
    QVERIFY(!Text.contains("=pw\r\n"));
  }

  // Every accessor of every section reads and writes the item whose key is
  // its own name (or its listed spelling in the file), found by key; the
  // rows' order is the items' order. Checked from the sections' own lists.
  void accessorsFindTheirItemsByName() {
    TTestAppDir Dir;
    TOptions Settings;
    // The macro expands to checks that return from this function, so a failure in one section ends
    // the test before the following ones. The sections are left with changed values.
    CHECK_SECTION(*Settings.NonUI(), QUORVANE_NONUI_ITEMS)
    CHECK_SECTION(*Settings.General(), QUORVANE_GENERAL_ITEMS)
    CHECK_SECTION(*Settings.Connection(), QUORVANE_CONNECTION_ITEMS)
    CHECK_SECTION(*Settings.FTP(), QUORVANE_FTP_ITEMS)
    CHECK_SECTION(*Settings.Endpoints(), QUORVANE_ENDPOINTS_ITEMS)
    // The players' accessors, by number.
    TOptionsNonUI& NonUI = *Settings.NonUI();
    for (int P = 1; P <= TOptionsNonUI::PlayerCount; ++P) {
      const QString Video = QStringLiteral("Player%1_VideoID").arg(P);
      const QString Volume = QStringLiteral("Player%1_Volume").arg(P);
      // The text ends in "-set" and so differs from what the previous check stored, which ended in
      // "~other". CheckChangesOnly needs such a difference.
      CheckChangesOnly(NonUI, Video, [&] { NonUI.SetPlayerVideoID(P, Video + "-set"); });
      if (QTest::currentTestFailed()) return;
      QCOMPARE(NonUI.PlayerVideoID(P), Video + "-set");
      QCOMPARE(NonUI.Item(IndexOfKey(NonUI, Video))->Value().toString(), Video + "-set");
      // Gives every player a number of its own, so a mix-up between two players would show. The
      // setter does not limit it: player 16 gets 106 and reads back 106.
      CheckChangesOnly(NonUI, Volume, [&] { NonUI.SetPlayerVolume(P, 90 + P); });
      if (QTest::currentTestFailed()) return;
      QCOMPARE(NonUI.PlayerVolume(P), 90 + P);
    }
    QCOMPARE(NonUI.Player1_VideoID(), QStringLiteral("Player1_VideoID-set"));
    QCOMPARE(NonUI.Player4_Volume(), 94);
    QCOMPARE(NonUI.Player16_VideoID(), QStringLiteral("Player16_VideoID-set"));
    // Players are counted from 1, so 0 and one past the last are both out of range and throw.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, NonUI.PlayerVideoID(0));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, NonUI.PlayerVolume(TOptionsNonUI::PlayerCount + 1));
  }

  // A file written when there were four players and none of the later keys
  // reads as it did, and the settings write it back byte for byte; a later
  // key goes into it (at the end of its section) only once it is set.
  void aFourPlayerFileStaysAsItWas() {
    TTestAppDir Dir;
    // The map's centre in the user's decimal separator, as the settings write it.
    const QByteArray NonUI =
        QByteArray(
            "[NonUI]\r\nIsDebug=0\r\nMainFormLeft=100\r\nMainFormTop=50\r\nYoutubeFormLeft=200\r\n"
            "YoutubeFormTop=100\r\nMapLatitude=<centre>\r\nMapLongitude=<centre>\r\nMapZommLevel=0\r\n"
            "Player1_VideoID=dQw4w9WgXcQ\r\nPlayer1_Volume=70\r\nPlayer2_VideoID=\r\nPlayer2_Volume=50\r\n"
            "Player3_VideoID=https://rtsp.me/embed/abcd1234/\r\nPlayer3_Volume=0\r\n"
            "Player4_VideoID=https://cams.example/live.m3u8\r\nPlayer4_Volume=100\r\nAutoSaveJpg=0\r\n"
            "FTPInterval=90\r\n")
            .replace("<centre>", FloatToStrLocale(35.6812, 4).toUtf8());
    // Kept apart from the NonUI part, and starting with the blank line that ends that section, so
    // that later keys can be expected between the two.
    const QByteArray Rest =
        "\r\n[General]\r\nBackupDesktop=1\r\nWindowSize=1\r\nTitleBarColor=$FF9CBBF3\r\nIsJapaneseMode=0\r\n"
        "SaveMapInfo=1\r\nBackColor=$FFA9A9A9\r\nFrameRate=15\r\nShowLocalTime=0\r\nTiemZoneOffset=0\r\n"
        "ClockPosition=4\r\nClockColor=$A0404040\r\nRtspMeResetInterval=30\r\nStallSeconds=20\r\n\r\n"
        "[BasicConnection]\r\nAccept=text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,"
        "*/*;q=0.8,application/signed-exchange;v=b3;q=0.9\r\nAcceptEncoding=gzip, deflate, br\r\n"
        "AcceptLanguage=en-US;q=0.9,en;q=0.8\r\nContentType=application/x-www-form-urlencoded\r\nReferer=\r\n"
        "UserAgent=Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/97.0.4692.99 Safari/537.36 Edg/97.0.1072.76\r\nAcceptCharSet=utf-8\r\nConnectTimeout=20000\r\n"
        "ReadTimeout=20000\r\n\r\n[FTP]\r\nEnabled=0\r\nUserName=\r\nPassword=\r\nHost=\r\nPort=21\r\n"
        "DestFolder=\r\nDestFilename=Quorvane.jpg\r\nSrcFilename=Quorvane.jpg\r\nCAFile=\r\n\r\n"
        "[Endpoints]\r\nMakerServer=\r\nVideoSite=https://www.youtube.com\r\nShortLinks=https://youtu.be\r\n"
        "CameraService=https://rtsp.me\r\nCameraList=\r\nCdn=https://cdn.jsdelivr.net\r\n"
        "MapTiles=https://tile.openstreetmap.org\r\nMapImagery=https://server.arcgisonline.com/ArcGIS/rest/services\r\n"
        "Geocoder=https://nominatim.openstreetmap.org\r\n\r\n";
    const QString Path = Dir.File("Quorvane.ini");
    WriteFile(Path, Bom(NonUI + Rest));
    {
      TOptions Settings;
      const TOptionsNonUI& Players = *Settings.NonUI();
      QCOMPARE(Players.PlayerVideoID(1), QStringLiteral("dQw4w9WgXcQ"));
      QCOMPARE(Players.PlayerVolume(1), 70);
      QCOMPARE(Players.PlayerVideoID(2), QString());
      QCOMPARE(Players.PlayerVolume(3), 0);
      QCOMPARE(Players.PlayerVideoID(4), QStringLiteral("https://cams.example/live.m3u8"));
      QCOMPARE(Players.PlayerVolume(4), 100);
      // Players without keys in the file read as empty at volume 50.
      for (int P = 5; P <= TOptionsNonUI::PlayerCount; ++P) {
        QCOMPARE(Players.PlayerVideoID(P), QString());
        QCOMPARE(Players.PlayerVolume(P), 50);
      }
      QCOMPARE(Players.Layout(), QStringLiteral("2x2"));
      QCOMPARE(Settings.General()->TourSeconds(), 30);
      QCOMPARE(Settings.General()->WindowSize(), 1);
      Settings.WriteAll();
      // Writing values that equal the file's must not mark the image as changed. Otherwise the
      // file would be rewritten although nothing differs.
      QVERIFY(!Settings.Ini()->Modified());
      QCOMPARE(ReadAll(Path), Bom(NonUI + Rest));
    }
    // Repeated after the scope, because destroying the settings writes the items once more.
    QCOMPARE(ReadAll(Path), Bom(NonUI + Rest));

    {
      TOptions Settings;
      Settings.NonUI()->SetPlayerVolume(7, 30);
      Settings.NonUI()->SetLayout(QStringLiteral("3x3"));
      Settings.General()->SetTourSeconds(30);  // its default: still not written
    }
    // Only the two changed keys are added. The other new players still have no lines, and
    // TourSeconds, set to the default it had, stays out as well.
    QCOMPARE(ReadAll(Path), Bom(NonUI + "Player7_Volume=30\r\nLayout=3x3\r\n" + Rest));
    {
      TOptions Settings;
      QCOMPARE(Settings.NonUI()->PlayerVolume(7), 30);
      QCOMPARE(Settings.NonUI()->Layout(), QStringLiteral("3x3"));
      Settings.NonUI()->SetLayout(QStringLiteral("2x2"));  // back to the default: the key stays
    }
    // Once a key is in the file it is updated in place and not removed, even when its value is the
    // default again.
    QCOMPARE(ReadAll(Path), Bom(NonUI + "Player7_Volume=30\r\nLayout=2x2\r\n" + Rest));
  }

  // A row inserted before all others moves no accessor: the General list
  // with one more row first reads the same file the same through every
  // accessor, and each still reaches its own key.
  void anInsertedRowMovesNothing() {
    TTestAppDir Dir;
    WriteFile(Dir.File("Quorvane.ini"),
              Bom("[General]\r\nBackupDesktop=0\r\nWindowSize=2\r\nTitleBarColor=$11223344\r\nIsJapaneseMode=1\r\n"
                  "SaveMapInfo=0\r\nBackColor=$55667788\r\nFrameRate=20\r\nShowLocalTime=1\r\nTiemZoneOffset=+8\r\n"
                  "ClockPosition=7\r\nClockColor=$99AABBCC\r\nRtspMeResetInterval=45\r\n"));
    TMemIniFile Ini(Dir.File("Quorvane.ini"));
    // Both sections read the same image, so a difference between them can only come from the
    // additional row.
    TOptionsGeneral General(&Ini);
    TInsertedGeneral Inserted(&Ini);
    QCOMPARE(Inserted.Count(), General.Count() + 1);
    QCOMPARE(int(TInsertedGeneral::Row::FrameRate), int(TOptionsGeneral::Row::FrameRate) + 1);
    QUORVANE_GENERAL_ITEMS(SAME_VALUE)
    QCOMPARE(Inserted.FrameRate(), 20);
    QCOMPARE(Inserted.ClockBackColor(), 0x99AABBCCu);
    // The file has no such key, so the row's default of 1 applies.
    QCOMPARE(Inserted.InsertedFirst(), true);
    // Has to come after the comparison with General, since it changes the values of Inserted.
    CHECK_SECTION(Inserted, INSERTED_GENERAL_ITEMS)
  }

  void unreadableSettingsFilesGiveDefaults_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("folder");
    QByteArray Binary(4096, '\0');
    // The bytes differ from run to run, so the defaults have to hold for whatever garbage turns
    // up.
    for (char& C : Binary) C = char(QRandomGenerator::global()->bounded(256));
    QTest::newRow("binary garbage") << Binary << false;
    // The literal is split after \xC3 because the "e" that follows is a hexadecimal digit and
    // would be read as part of the escape.
    QTest::newRow("invalid UTF-8 and broken lines")
        << QByteArray("\xFF\xFE[Gen\xC3" "eral]\r\n=\r\n[General]\r\nFrameRate\r\nFrameRate=abc\r\n[") << false;
    // Ten bytes over the limit of TMemIniFile, so the size alone has to lead to the defaults.
    QTest::newRow("larger than the limit") << QByteArray(int(TMemIniFile::MaxFileSize) + 10, 'x') << false;
    QTest::newRow("a folder in its place") << QByteArray() << true;
  }
  void unreadableSettingsFilesGiveDefaults() {
    QFETCH(QByteArray, content);
    QFETCH(bool, folder);
    TTestAppDir Dir;
    if (folder) {
      QDir().mkpath(Dir.File("Quorvane.ini"));
    } else {
      WriteFile(Dir.File("Quorvane.ini"), content);
    }
    TOptions Settings;
    QCOMPARE(Settings.General()->FrameRate(), 15);
    QCOMPARE(Settings.General()->TitleBarColor(), 0xFF9CBBF3u);
    QCOMPARE(Settings.NonUI()->FTPInterval(), 60);
    // Only the folder row requires an entry in the log; for the other rows the condition holds
    // whatever the log says.
    QVERIFY(ReadAll(Dir.File("Error.log")).contains("TOptions.Create:") || !folder);
    // An unreadable file is replaced by a readable one on the next write. With a folder in its
    // place there is nothing to write to, so that row stops here.
    if (!folder) {
      Settings.WriteAll();
      TMemIniFile Again(Dir.File("Quorvane.ini"));
      QCOMPARE(Again.ReadInteger("General", "FrameRate", 0), 15);
    }
  }

 private:
  // Optional so that init() can replace it for every row; the last one goes with the test object.
  std::optional<TClosingReset> FCase;
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
