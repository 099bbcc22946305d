#pragma once
// A small per-user key/value store, kept as one JSON file in the user's
// configuration folder. Keys are paths such as "Software\\Vendor\\Feature";
// each key holds named values that are numbers or strings.

#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <optional>

class TRegistry {
 public:
  // The file behind the store: <config folder>/Quorvane/registry.json.
  static QString FileName();

  // Opens (and, with CanCreate, creates) Key. False when the file exists
  // but cannot be read as a store, or when Key is missing and not created.
  bool OpenKey(const QString& Key, bool CanCreate);

  bool ValueExists(const QString& Name) const;
  // The value as a number, or nothing when it is missing or not a number.
  std::optional<qint64> ReadInteger(const QString& Name) const;
  // Writes a 32-bit number and saves the file; false when saving failed.
  bool WriteInteger(const QString& Name, qint32 Value);

 private:
  QJsonObject FRoot;
  QString FKey;
};
