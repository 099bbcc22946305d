#include "resources/ResourceUnit.h"

QImage NoImageBitmap;

QString ResourcePath(const QString& Name) { return QStringLiteral(":/") + Name; }
