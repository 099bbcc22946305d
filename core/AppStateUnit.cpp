#include "core/AppStateUnit.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

QString AppDir;
QString ImagesDir;
QRect DesktopRect;
std::atomic<bool> AppClosing{false};

QString ChooseAppDir(const QString& ProgramDir) {
  // A real write, not the permission bits: root may write anywhere the bits
  // say no, and a read-only mount refuses whatever they say.
  QTemporaryFile Probe(ProgramDir + QStringLiteral("/.quorvane-write-XXXXXX"));
  if (!ProgramDir.isEmpty() && Probe.open()) return QDir::cleanPath(ProgramDir);
  const QString UserDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (UserDir.isEmpty() || !QDir().mkpath(UserDir)) return QDir::cleanPath(ProgramDir);
  return QDir::cleanPath(UserDir);
}

bool IsSafeVideoID(const QString& ID) {
  if (ID.isEmpty()) return false;
  for (const QChar C : ID) {
    const ushort U = C.unicode();
    const bool Ok = (U >= 'A' && U <= 'Z') || (U >= 'a' && U <= 'z') || (U >= '0' && U <= '9') || U == '-' || U == '_';
    if (!Ok) return false;
  }
  return true;
}

QString ThumbnailFileName(const QString& ID) {
  if (!IsSafeVideoID(ID) || ImagesDir.isEmpty()) return QString();
  return ImagesDir + QLatin1Char('/') + ID + QStringLiteral(".jpg");
}
