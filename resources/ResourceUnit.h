#pragma once
// Pictures and texts compiled into the program.

#include <QImage>
#include <QString>

// The placeholder shown wherever a thumbnail is missing; loaded from the
// resource "NoImage" while the control window is created.
extern QImage NoImageBitmap;

// The resource path of a named resource (":/NoImage").
QString ResourcePath(const QString& Name);
