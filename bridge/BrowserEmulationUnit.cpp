#include "bridge/BrowserEmulationUnit.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "bridge/RegistryUnit.h"

QString BrowserEmulationKey() {
  return QStringLiteral(
      "SOFTWARE\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION");
}

void SetBrowserEmulation() {
  const QString Name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  TRegistry Registry;
  if (!Registry.OpenKey(BrowserEmulationKey(), true)) return;
  if (Registry.ReadInteger(Name) == BrowserEmulationValue) return;
  // Missing, another number, or not a number at all: set it right.
  Registry.WriteInteger(Name, BrowserEmulationValue);
}
