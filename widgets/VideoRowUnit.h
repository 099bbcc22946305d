#pragma once
// One video's row in a list of the control window (the search results, the
// history): its picture, its texts and, at the end, the play button that
// opens the play menu. A row only shows; the record it shows stays with
// whoever owns the list, and must outlive the row. Main thread only.

#include <QImage>
#include <QMargins>
#include <QSize>
#include <QString>
#include <functional>

class QHBoxLayout;
class QLabel;
class QListWidget;
class QWidget;

// The shape of one kind of row and the object names of its parts.
struct TVideoRowLook {
  int Height = 50;
  QMargins Margins;
  QString PictureName;
  QSize PictureSize;
  QString AccessoryName;
};

// A text of a row, named Name, shown as plain text whatever markup it holds.
QLabel* NewRowText(QWidget* Row, const QString& Name, const QString& Text, bool Wrap);

// Shows Text in Label cut to Label's width with "…" when it does not fit,
// and the whole of it, as plain text, as Label's tooltip (none for an empty
// Text). Label keeps its width; set its font first.
void SetElidedRowText(QLabel* Label, const QString& Text);

// Appends a row to List: the picture (scaled into the look's size; left
// empty for a null picture), then whatever AddTexts puts into the row's
// layout, then the play button, which calls OnAccessory. ID, when not
// empty, becomes the item's user data. Returns the row's widget.
QWidget* AddVideoRow(QListWidget* List, const TVideoRowLook& Look, const QImage& Picture, const QString& ID,
                     const std::function<void(QWidget* Row, QHBoxLayout* Layout)>& AddTexts,
                     const std::function<void()>& OnAccessory);
