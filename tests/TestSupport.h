#pragma once
// Small helpers shared by the tests: a private program folder, file reads.

#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include "stores/LogUnit.h"

// Points AppDir at a fresh temporary folder for the life of the object and
// keeps the per-user files of the run away from the user's own.
class TTestAppDir {
 public:
  TTestAppDir() {
    QStandardPaths::setTestModeEnabled(true);
    FSaved = AppDir;
    AppDir = FDir.path();
  }
  ~TTestAppDir() { AppDir = FSaved; }
  QString Path() const { return FDir.path(); }
  QString File(const QString& Name) const { return FDir.filePath(Name); }

 private:
  QTemporaryDir FDir;
  QString FSaved;
};

inline QByteArray ReadAll(const QString& Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}
