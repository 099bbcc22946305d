#pragma once
// Setting items and sections: data only (the settings page that edits them
// is widgets/OptionsPageUnit).
//
// Every setting is described by an item string of seven comma-separated
// fields: section, key, type, default, caption, hint, array, and an optional
// eighth, "whenset", for a key that stays out of the file until it is set:
// such an item is written only when the file already holds its key or its
// value differs from its default, so that adding a key leaves a file written
// before exactly as it was. A TOptionsItem built from one holds the current
// value (read from the INI image when it is made) and its default, and
// writes itself back on request. A TOptionsItemList is one section: an
// ordered list of items.
//
// A section's items come from one list macro of rows
//   X(Kind, Name, "item string")
// that makes both the section's table of item strings (the rows in order:
// the order on the page and in the file) and its typed accessors: for every
// row but a heading, Name() and SetName(V), which reach their item through
// Row::Name, the row's place in the list counted by the compiler. Inserting
// a row therefore moves no accessor. Kind is the accessor's type: Bool,
// Int, Single, Str, Color, or Header (a heading: a row, no accessors).

#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TMemIniFile;

enum TItemType { itString, itPassword, itFolder, itFile, itInteger, itSingle, itBoolean, itStrList, itColor, itHeader, itUnknown };

// Splits on commas only; a field that begins with a double quote is quoted
// (quotes doubled inside, commas allowed); a comma at the very end makes an
// empty last field.
QStringList SplitItemFields(const QString& Text);

// The item type named exactly (letter case included), or itUnknown.
TItemType ItemTypeFromName(const QString& Name);

// Conversions of a stored value (an empty value gives 0, "" or false).
qint32 VariantToInt(const QVariant& Value);
double VariantToDouble(const QVariant& Value);
quint32 VariantToColor(const QVariant& Value);

class TOptionsItem {
 public:
  // Builds the item and reads its value. Never fails; problems are logged.
  TOptionsItem(const QString& ItemString, TMemIniFile* Ini);
  // Writes the value to the INI image.
  ~TOptionsItem();
  TOptionsItem(const TOptionsItem&) = delete;
  TOptionsItem& operator=(const TOptionsItem&) = delete;

  void ReadIni();
  void WriteIni();
  void SetDefaultValue(const QString& Text);

  TItemType ItemType() const { return FItemType; }
  const QVariant& Value() const { return FValue; }
  void SetValue(const QVariant& Value) { FValue = Value; }
  const QVariant& DefaultValue() const { return FDefaultValue; }
  const QString& Section() const { return FSection; }
  const QString& KeyName() const { return FKeyName; }
  const QString& Caption() const { return FCaptionStr; }
  const QString& HintText() const { return FHint; }
  const QString& ArrayStr() const { return FArrayStr; }
  float Min() const { return FMin; }
  float Max() const { return FMax; }
  float Step() const { return FStep; }
  int Digits() const { return FDigits; }
  // True when the array field gave a range.
  bool HasRange() const { return FHasRange; }
  // True for an item string marked "whenset" (see above).
  bool WrittenWhenSet() const { return FWrittenWhenSet; }

 private:
  void ReadRange();

  TItemType FItemType = itString;
  QVariant FValue;
  QVariant FDefaultValue;
  float FMin = 0;
  float FMax = 0;
  float FStep = 0;
  int FDigits = 4;
  bool FHasRange = false;
  bool FWrittenWhenSet = false;
  TMemIniFile* FIni = nullptr;
  QString FSection;
  QString FKeyName;
  QString FCaptionStr;
  QString FHint;
  QString FArrayStr;
};

class TOptionsItemList {
 public:
  explicit TOptionsItemList(TMemIniFile* Ini);
  // Frees every item in order; each writes itself to the INI image.
  virtual ~TOptionsItemList();
  TOptionsItemList(const TOptionsItemList&) = delete;
  TOptionsItemList& operator=(const TOptionsItemList&) = delete;

  void Reset();  // every value := its default; nothing is written
  void WriteIni();

  // The section's name on the menu bar; empty for a section never shown.
  const QString& OptionsClassName() const { return FOptionsClassName; }
  int Count() const { return int(FItemList.size()); }
  TOptionsItem* Item(int Index) const { return FItemList.at(size_t(Index)).get(); }

 protected:
  // Creates the items of a table in order; a failure stops the loop and is
  // logged under Context.
  void AddItems(const QStringList& Table, const QString& Context);

  QString GetStr(int Index) const { return Item(Index)->Value().toString(); }
  void SetStr(int Index, const QString& Value) { Item(Index)->SetValue(Value); }
  qint32 GetInt(int Index) const { return VariantToInt(Item(Index)->Value()); }
  void SetInt(int Index, qint32 Value) { Item(Index)->SetValue(Value); }
  float GetSingle(int Index) const { return float(VariantToDouble(Item(Index)->Value())); }
  void SetSingle(int Index, float Value) { Item(Index)->SetValue(double(Value)); }
  bool GetBool(int Index) const { return Item(Index)->Value().toBool(); }
  void SetBool(int Index, bool Value) { Item(Index)->SetValue(Value); }
  quint32 GetColor(int Index) const { return VariantToColor(Item(Index)->Value()); }
  void SetColor(int Index, quint32 Value) { Item(Index)->SetValue(qint32(Value)); }

  QString FOptionsClassName;

 private:
  // Runs Step on every item in order; a failure is logged under Context and
  // stops the walk.
  void ForEachItem(const char* Context, const std::function<void(TOptionsItem&)>& Step);

  TMemIniFile* FIni = nullptr;
  std::vector<std::unique_ptr<TOptionsItem>> FItemList;
};

// ------------------------------------------------- rows of a section's list
//
// Inside a class derived from TOptionsItemList, QUORVANE_OPTIONS_ROWS(List)
// declares `enum class Row` (one entry per row of List, in order, and
// RowCount) and the accessors of every row; QUORVANE_OPTIONS_TABLE(List) is
// the list's item strings in order, as a QStringList.

#define QUORVANE_OPTIONS_ROW_ENUM(Kind, Name, Text) Name,
#define QUORVANE_OPTIONS_ROW_TEXT(Kind, Name, Text) QStringLiteral(Text),
#define QUORVANE_OPTIONS_ROW_ACCESSORS(Kind, Name, Text) QUORVANE_OPTIONS_ACCESSORS_##Kind(Name)

#define QUORVANE_OPTIONS_ACCESSORS_Header(Name)
#define QUORVANE_OPTIONS_ACCESSORS_Bool(Name)                    \
  bool Name() const { return GetBool(int(Row::Name)); }          \
  void Set##Name(bool V) { SetBool(int(Row::Name), V); }
#define QUORVANE_OPTIONS_ACCESSORS_Int(Name)                     \
  qint32 Name() const { return GetInt(int(Row::Name)); }         \
  void Set##Name(qint32 V) { SetInt(int(Row::Name), V); }
#define QUORVANE_OPTIONS_ACCESSORS_Single(Name)                  \
  float Name() const { return GetSingle(int(Row::Name)); }       \
  void Set##Name(float V) { SetSingle(int(Row::Name), V); }
#define QUORVANE_OPTIONS_ACCESSORS_Str(Name)                     \
  QString Name() const { return GetStr(int(Row::Name)); }        \
  void Set##Name(const QString& V) { SetStr(int(Row::Name), V); }
#define QUORVANE_OPTIONS_ACCESSORS_Color(Name)                   \
  quint32 Name() const { return GetColor(int(Row::Name)); }      \
  void Set##Name(quint32 V) { SetColor(int(Row::Name), V); }

#define QUORVANE_OPTIONS_ROWS(List)                               \
  enum class Row : int { List(QUORVANE_OPTIONS_ROW_ENUM) RowCount }; \
  List(QUORVANE_OPTIONS_ROW_ACCESSORS)

#define QUORVANE_OPTIONS_TABLE(List) (QStringList{List(QUORVANE_OPTIONS_ROW_TEXT)})
