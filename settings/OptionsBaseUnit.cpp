/*
 * Turns tables of comma-separated descriptions into typed settings backed by a TMemIniFile. Each
 * TOptionsItem splits its description, converts the default, reads its value and checks it against
 * the range, in that order; its destructor writes the value back. TOptionsItemList owns the items
 * and applies steps to them in list order. The image must therefore outlive the list, and since
 * nothing here calls UpdateFile, values written on destruction reach the disk only if the caller
 * flushes afterwards. Errors are logged where they occur instead of reaching the caller.
 */
#include "settings/OptionsBaseUnit.h"

#include <cmath>
#include <stdexcept>

#include "settings/CipherUnit.h"
#include "settings/IniFileUnit.h"
#include "stores/LogUnit.h"

namespace {

const QString AppDirMacro = QStringLiteral("$(AppDir)");

QString ReplaceNoCase(QString Text, const QString& What, const QString& With) {
  // Qt finds an empty search text at every position, so without this check an empty AppDir would
  // make WriteIni scatter the macro through a path.
  if (What.isEmpty()) return Text;
  return Text.replace(What, With, Qt::CaseInsensitive);
}

QString ExpandAppDir(const QString& Text) { return ReplaceNoCase(Text, AppDirMacro, AppDir); }

QString FormatFixed(double Value, int Digits) { return FloatToStrLocale(Value, Digits); }

// Used inside the try blocks below, where the message ends up in the log.
[[noreturn]] void Fail(const QString& Message) { throw std::runtime_error(Message.toStdString()); }

}  // namespace

// Splits at commas outside quotes; within quotes a doubled quote stands for one. The text a,"b,c",
// gives three fields: a, then b,c and an empty one. Empty text gives one empty field, not none.
QStringList SplitItemFields(const QString& Text) {
  QStringList Fields;
  int I = 0;
  const int N = int(Text.size());
  while (true) {
    QString Field;
    if (I < N && Text[I] == QLatin1Char('"')) {
      ++I;
      while (I < N) {
        if (Text[I] == QLatin1Char('"')) {
          if (I + 1 < N && Text[I + 1] == QLatin1Char('"')) {
            Field += QLatin1Char('"');
            I += 2;
            continue;
          }
          ++I;  // closing quote
          break;
        }
        // A quote that is never closed takes the rest of the text, commas included.
        Field += Text[I++];
      }
    }
    while (I < N && Text[I] != QLatin1Char(',')) Field += Text[I++];
    Fields << Field;
    if (I >= N) break;
    ++I;  // the comma; one at the very end leaves an empty last field
  }
  return Fields;
}

TItemType ItemTypeFromName(const QString& Name) {
  // The position in this list becomes the TItemType value, so the order has to match the enum.
  // Names are compared with regard to letter case.
  static const QStringList Names{"itString", "itPassword", "itFolder", "itFile",  "itInteger",
                                 "itSingle", "itBoolean",  "itStrList", "itColor", "itHeader"};
  const int Index = int(Names.indexOf(Name));
  return Index < 0 ? itUnknown : TItemType(Index);
}

qint32 VariantToInt(const QVariant& Value) {
  if (!Value.isValid() || Value.isNull()) return 0;
  // Rounds instead of cutting off; in the default rounding mode halves go to the even neighbour,
  // so 2.5 gives 2 and 3.5 gives 4.
  if (Value.typeId() == QMetaType::Double || Value.typeId() == QMetaType::Float)
    return qint32(std::nearbyint(Value.toDouble()));
  return Value.toInt();
}

double VariantToDouble(const QVariant& Value) {
  if (!Value.isValid() || Value.isNull()) return 0.0;
  return Value.toDouble();
}

quint32 VariantToColor(const QVariant& Value) {
  if (!Value.isValid() || Value.isNull()) return 0;
  // Going through 64 bits and masking keeps the bit pattern of a negative number: -1 becomes
  // FFFFFFFF.
  return quint32(quint64(Value.toLongLong()) & 0xFFFFFFFFull);
}

// ---------------------------------------------------------------- TOptionsItem

TOptionsItem::TOptionsItem(const QString& ItemString, TMemIniFile* Ini) : FIni(Ini) {
  try {
    const QStringList Fields = SplitItemFields(ItemString);
    // Seven fields, or eight if the last is exactly whenset; with any other count none of them is
    // taken over.
    if (Fields.size() == 7 || (Fields.size() == 8 && Fields[7] == QLatin1String("whenset"))) {
      FWrittenWhenSet = Fields.size() == 8;
      FSection = Fields[0];
      FKeyName = Fields[1];
      FItemType = ItemTypeFromName(Fields[2]);
      // The conversion depends on FItemType, so the type has to be set first.
      SetDefaultValue(Fields[3]);
      FCaptionStr = Fields[4];
      FHint = Fields[5];
      // A backslash followed by n stands for a comma inside this field, so a range written
      // 0\n100\n5 becomes 0,100,5, which ReadRange splits again.
      FArrayStr = QString(Fields[6]).replace(QStringLiteral("\\n"), QStringLiteral(","));
    }
  } catch (...) {
    LogException(QStringLiteral("TOptionsItem.Create"));
  }
  // Needs the default as its fallback, and must come before ReadRange, which checks the value read
  // here.
  ReadIni();
  try {
    ReadRange();
  } catch (...) {
    LogException(QStringLiteral("TOptionsItem.Create"));
  }
}

TOptionsItem::~TOptionsItem() {
  try {
    // Changes the image only, and FIni must still exist. An exception leaving a destructor would
    // end the program, hence the catch.
    WriteIni();
  } catch (...) {
    LogException(QStringLiteral("TOptionsItem.Destroy"));
  }
}

// Takes minimum, maximum and optionally step and decimals from FArrayStr: 0,100,5,2 means 0 to 100
// in steps of 5 with 2 decimals. A bad number throws to the constructor, and FHasRange stays false
// because it is set only after all entries are parsed.
void TOptionsItem::ReadRange() {
  FMin = FMax = FStep = 0;
  FDigits = 4;
  FHasRange = false;
  if (FItemType != itInteger && FItemType != itSingle) return;
  const QStringList Entries = SplitItemFields(FArrayStr);
  if (FArrayStr.isEmpty() || Entries.size() < 2) return;
  const auto Number = [](const QString& Text) {
    const std::optional<double> V = StrToFloatLocale(Text);
    if (!V) Fail(QStringLiteral("'%1' is not a number").arg(Text));
    return float(*V);
  };
  FMin = Number(Entries[0]);
  FMax = Number(Entries[1]);
  if (Entries.size() > 2) FStep = Number(Entries[2]);
  if (Entries.size() > 3) {
    const std::optional<qint32> D = StrToInt32(Entries[3]);
    if (!D) Fail(QStringLiteral("'%1' is not an integer").arg(Entries[3]));
    FDigits = *D;
  }
  FHasRange = true;
  // The value is rounded to float like the bounds. Otherwise 0.1 as a double would lie just below
  // a minimum of 0.1 held as a float and be refused. A value out of range is not clamped but
  // replaced by the default: 150 in 0 to 100 does not become 100.
  const double Current = double(float(VariantToDouble(FValue)));
  if (Current < double(FMin) || Current > double(FMax)) FValue = FDefaultValue;
}

void TOptionsItem::SetDefaultValue(const QString& Text) {
  try {
    // Cleared first, so a text that fails to convert leaves an invalid QVariant, which
    // VariantToInt and VariantToDouble read as zero.
    FDefaultValue = QVariant();
    switch (FItemType) {
      case itString:
      case itPassword:
        // The two characters backslash and t stand for a comma in the default text.
        FDefaultValue = ReplaceNoCase(Text, QStringLiteral("\\t"), QStringLiteral(","));
        break;
      case itFolder:
      case itFile:
        FDefaultValue = ExpandAppDir(Text);
        break;
      case itInteger:
      case itStrList:
      case itColor: {
        const std::optional<qint32> V = StrToInt32(Text);
        if (!V) Fail(QStringLiteral("'%1' is not a valid integer value").arg(Text));
        FDefaultValue = *V;
        break;
      }
      case itSingle: {
        const std::optional<double> V = StrToFloatLocale(Text);
        if (!V) Fail(QStringLiteral("'%1' is not a valid floating point value").arg(Text));
        FDefaultValue = *V;
        break;
      }
      case itBoolean:
        if (Text == QLatin1String("0")) {
          FDefaultValue = false;
        } else if (Text == QLatin1String("1")) {
          FDefaultValue = true;
        } else {
          Fail(QStringLiteral("'%1' is not a valid boolean value").arg(Text));
        }
        break;
      case itHeader:
      case itUnknown:
        LogDebug(QStringLiteral("TOptionsItem.SetDefaultValue"));
        break;
    }
  } catch (...) {
    LogException(QStringLiteral("TOptionsItem.SetDefaultValue"));
  }
}

void TOptionsItem::ReadIni() {
  try {
    if (FIni == nullptr) return;
    switch (FItemType) {
      case itString:
        FValue = FIni->ReadString(FSection, FKeyName, FDefaultValue.toString());
        break;
      case itPassword:
        FValue = Decrypt(FIni->ReadString(FSection, FKeyName, FDefaultValue.toString()));
        break;
      case itFolder:
      case itFile:
        // The stored path may hold the macro; in memory the value is the expanded path.
        FValue = ExpandAppDir(FIni->ReadString(FSection, FKeyName, ExpandAppDir(FDefaultValue.toString())));
        break;
      case itInteger:
      case itStrList:
        FValue = FIni->ReadInteger(FSection, FKeyName, VariantToInt(FDefaultValue));
        break;
      case itSingle:
        FValue = FIni->ReadFloat(FSection, FKeyName, VariantToDouble(FDefaultValue));
        break;
      case itBoolean:
        FValue = FIni->ReadBool(FSection, FKeyName, FDefaultValue.toBool());
        break;
      case itColor: {
        // Read as text, not with ReadInteger, so that an unreadable colour is logged instead of
        // silently giving the default.
        const QString Text = FIni->ReadString(FSection, FKeyName, QString::number(VariantToInt(FDefaultValue)));
        const std::optional<qint32> V = StrToInt32(Text);
        if (!V) Fail(QStringLiteral("'%1' is not a valid integer value").arg(Text));
        FValue = *V;
        break;
      }
      case itHeader:
      case itUnknown:
        LogDebug(QStringLiteral("TOptionsItem.ReadIni"));
        break;
    }
  } catch (...) {
    LogException(QStringLiteral("TOptionsItem.ReadIni"));
  }
}

void TOptionsItem::WriteIni() {
  try {
    if (FIni == nullptr) return;
    // Such an item stays out of the file while it has its default. Once the key exists it is
    // written even then, or an older value would survive: with 5 stored and the value back at a
    // default of 3, 3 must replace it.
    if (FWrittenWhenSet && FValue == FDefaultValue && !FIni->ValueExists(FSection, FKeyName)) return;
    switch (FItemType) {
      case itString:
        FIni->WriteString(FSection, FKeyName, FValue.toString());
        break;
      case itPassword:
        FIni->WriteString(FSection, FKeyName, Encrypt(FValue.toString()));
        break;
      case itFolder:
      case itFile:
        // The reverse of ExpandAppDir: with AppDir /opt/app, /opt/app/pics is stored as
        // $(AppDir)/pics, so the path follows the program to another folder.
        FIni->WriteString(FSection, FKeyName, ReplaceNoCase(FValue.toString(), AppDir, AppDirMacro));
        break;
      case itInteger:
      case itStrList:
        FIni->WriteInteger(FSection, FKeyName, VariantToInt(FValue));
        break;
      case itSingle:
        // FDigits comes from ReadRange, 4 unless the range names another: 1.5 is stored with four
        // decimals. The locale's separator is used, as ReadFloat expects.
        FIni->WriteString(FSection, FKeyName, FormatFixed(VariantToDouble(FValue), FDigits));
        break;
      case itBoolean:
        FIni->WriteBool(FSection, FKeyName, FValue.toBool());
        break;
      case itColor:
        // Eight hexadecimal digits padded with zeros: 255 is stored as $000000FF.
        FIni->WriteString(FSection, FKeyName,
                          QStringLiteral("$%1").arg(VariantToColor(FValue), 8, 16, QLatin1Char('0')).toUpper());
        break;
      case itHeader:
      case itUnknown:
        break;
    }
  } catch (...) {
    LogException(QStringLiteral("TOptionsItem.WriteIni(%1/%2)").arg(FSection, FKeyName));
  }
}

// ------------------------------------------------------------ TOptionsItemList

TOptionsItemList::TOptionsItemList(TMemIniFile* Ini) : FIni(Ini) {}

TOptionsItemList::~TOptionsItemList() {
  try {
    // Items are freed in list order; each writes itself as it goes.
    for (auto& Item : FItemList) Item.reset();
    FItemList.clear();
  } catch (...) {
    LogException(QStringLiteral("TOptionsItemList.ClearOptionsItems"));
  }
}

// Appends, so several tables can fill one list. Each item reads its value from the image as it is
// created; Context serves only as the log text.
void TOptionsItemList::AddItems(const QStringList& Table, const QString& Context) {
  try {
    for (const QString& ItemString : Table)
      FItemList.push_back(std::make_unique<TOptionsItem>(ItemString, FIni));
  } catch (...) {
    LogException(Context);
  }
}

// An exception from Step ends the walk and the items after it are skipped. TOptionsItem::WriteIni
// catches its own, so one item that fails to write does not hold up the rest.
void TOptionsItemList::ForEachItem(const char* Context, const std::function<void(TOptionsItem&)>& Step) {
  try {
    for (auto& Item : FItemList) Step(*Item);
  } catch (...) {
    LogException(QString::fromLatin1(Context));
  }
}

void TOptionsItemList::Reset() {
  ForEachItem("TOptionsItemList.Reset", [](TOptionsItem& I) { I.SetValue(I.DefaultValue()); });
}

// Brings the image up to date while the items live on, so a caller can flush it without destroying
// the list.
void TOptionsItemList::WriteIni() {
  ForEachItem("TOptionsItemList.WriteIni", [](TOptionsItem& I) { I.WriteIni(); });
}
