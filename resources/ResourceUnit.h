#pragma once
// Pictures and texts compiled into the program.

#include <QImage>
#include <QString>

// The placeholder shown wherever a thumbnail is missing; loaded from the
// resource "NoImage" while the control window is created.
extern QImage NoImageBitmap;

// The resource path of a named resource (":/NoImage").
QString ResourcePath(const QString& Name);

// Loads the picture resource ResName into Bitmap when it has any data;
// every failure leaves Bitmap as it was.
void LoadBitmapFromResource(const QString& ResName, QImage& Bitmap);

// The text resource ResName (UTF-8), every line ended with CR LF; empty for
// an empty name or a missing resource.
QString LoadTextFromResource(const QString& ResName);
