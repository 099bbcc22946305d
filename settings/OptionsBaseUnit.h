#pragma once
// Setting items and sections.
//
// Every setting is described by an item string of seven comma-separated
// fields: section, key, type, default, caption, hint, array. A TOptionsItem
// built from one holds the current value (read from the INI image when it is
// made) and its default, and writes itself back on request; it also builds
// and serves its editor row on the settings page. A TOptionsItemList is one
// section: an ordered list of items with typed accessors by index.

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TMemIniFile;
class TOptionsItemRow;
class TVertScrollBox;

enum TItemType { itString, itPassword, itFolder, itFile, itInteger, itSingle, itBoolean, itStrList, itColor, itHeader, itUnknown };

// Called with the control that changed.
using TNotifyEvent = std::function<void(QObject* Sender)>;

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
  TOptionsItem(const QString& ItemString, TMemIniFile* Ini, TVertScrollBox* Parent, TNotifyEvent OnChange);
  // Writes the value to the INI image, then frees the editor row.
  ~TOptionsItem();
  TOptionsItem(const TOptionsItem&) = delete;
  TOptionsItem& operator=(const TOptionsItem&) = delete;

  void ReadIni();
  void WriteIni();
  void SetDefaultValue(const QString& Text);

  // The editor row on the settings page.
  void CreateControl();
  void FreeControl();
  void SetValueToControl();         // show the value
  void SetDefaultValueToControl();  // show the default; the value stays
  void SetControlToValue();         // take the edit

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
  // The editor row while the page shows it, else nullptr.
  TOptionsItemRow* Row() const { return FRow.get(); }

 private:
  void ReadRange();
  void OnChange(QObject* Sender);
  // Blue when the shown value differs from the default (see the page rules).
  void UpdateCaptionColor(bool TextOnlyToBlue);

  TItemType FItemType = itString;
  QVariant FValue;
  QVariant FDefaultValue;
  TNotifyEvent FOnChange;
  float FMin = 0;
  float FMax = 0;
  float FStep = 0;
  int FDigits = 4;
  bool FHasRange = false;
  TMemIniFile* FIni = nullptr;
  QString FSection;
  QString FKeyName;
  QString FCaptionStr;
  QString FHint;
  QString FArrayStr;
  TVertScrollBox* FParent = nullptr;
  std::unique_ptr<TOptionsItemRow> FRow;
};

class TOptionsItemList {
 public:
  TOptionsItemList(TMemIniFile* Ini, TVertScrollBox* Parent, TNotifyEvent OnChange);
  // Frees every item in order; each writes itself to the INI image.
  virtual ~TOptionsItemList();
  TOptionsItemList(const TOptionsItemList&) = delete;
  TOptionsItemList& operator=(const TOptionsItemList&) = delete;

  void Reset();  // every value := its default; nothing is written
  void WriteIni();
  void CreateControls();
  void FreeControls();
  void SetValueToControl();
  void SetDefaultValueToControl();
  void SetControlToValue();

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
  TVertScrollBox* FParent = nullptr;
  TNotifyEvent FOnChange;
  std::vector<std::unique_ptr<TOptionsItem>> FItemList;
};
