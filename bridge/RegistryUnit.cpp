/*
 * Keeps named integers under string keys in one JSON file. OpenKey must come first: it loads the
 * whole file into memory and selects a key. Reads then use that copy, and WriteInteger changes it
 * and saves the entire document. Until a key is open, reads find nothing and writes fail.
 */
#include "bridge/RegistryUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

QString TRegistry::FileName() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Quorvane/registry.json");
}

bool TRegistry::OpenKey(const QString& Key, bool CanCreate) {
  FRoot = QJsonObject();
  FKey.clear();
  QFile File(FileName());
  if (File.exists()) {
    if (!File.open(QIODevice::ReadOnly)) return false;
    QJsonParseError Error{};
    const QJsonDocument Doc = QJsonDocument::fromJson(File.readAll(), &Error);
    // Never overwrite a file we cannot understand.
    if (Error.error != QJsonParseError::NoError || !Doc.isObject()) return false;
    FRoot = Doc.object();
  }
  if (!FRoot.contains(Key)) {
    if (!CanCreate) return false;
    // The new key exists only in memory until WriteInteger saves it.
    FRoot.insert(Key, QJsonObject());
  } else if (!FRoot.value(Key).isObject()) {
    return false;
  }
  FKey = Key;
  return true;
}

bool TRegistry::ValueExists(const QString& Name) const {
  return !FKey.isEmpty() && FRoot.value(FKey).toObject().contains(Name);
}

std::optional<qint64> TRegistry::ReadInteger(const QString& Name) const {
  if (FKey.isEmpty()) return std::nullopt;
  const QJsonValue Value = FRoot.value(FKey).toObject().value(Name);
  if (!Value.isDouble()) return std::nullopt;
  const double Number = Value.toDouble();
  const qint64 Whole = qint64(Number);
  // Rejects fractions: 1.5 is cut to 1, which differs from 1.5.
  if (double(Whole) != Number) return std::nullopt;
  return Whole;
}

bool TRegistry::WriteInteger(const QString& Name, qint32 Value) {
  if (FKey.isEmpty()) return false;
  // This is a copy, so it must be inserted back into FRoot below.
  QJsonObject KeyObject = FRoot.value(FKey).toObject();
  KeyObject.insert(Name, Value);
  FRoot.insert(FKey, KeyObject);

  const QString Path = FileName();
  if (!QDir().mkpath(QFileInfo(Path).absolutePath())) return false;
  QSaveFile File(Path);
  if (!File.open(QIODevice::WriteOnly)) return false;
  File.write(QJsonDocument(FRoot).toJson(QJsonDocument::Indented));
  // The new text replaces the old file only here; after a failed write commit returns false and
  // the old file stays.
  return File.commit();
}
