#pragma once
// The saved layouts: layouts of the player window kept under a name with
// what every cell showed ("Save layout as…"), to be recalled, renamed and
// deleted, in "Layouts.dat" in AppDir. The store holds the records; a menu
// of them follows Changed. Which layout is in use is no part of this file:
// the settings keep it (NonUI Layout).
//
// File: UTF-8 with a byte-order mark, lines ended by CR LF, fields split by
// tabs. A layout is one line, followed by one line per cell:
//   layout <TAB> Name <TAB> Layout
//   cell <TAB> No <TAB> Volume <TAB> Muted <TAB> DirectView <TAB> Address
// No is the cell's place (1 for the first), Volume 0..100, Muted and
// DirectView "true" or "false". In Name, Layout and Address a backslash, a
// tab, a CR and an LF are written "\\", "\t", "\r" and "\n", so that no text
// breaks its line. For example:
//   layout<TAB>Harbour<TAB>2x2
//   cell<TAB>1<TAB>50<TAB>false<TAB>true<TAB>https://rtsp.me/embed/abcd1234/
//   cell<TAB>2<TAB>0<TAB>true<TAB>false<TAB>https://www.youtube.com/watch?v=dQw4w9WgXcQ
//
// Loading keeps every layout and cell it can read and drops the other lines:
// those of no known kind or with another number of fields, with a number
// that is no number or out of range, a Boolean other than "true" or "false",
// an escape other than the four, a text beyond its bound (below) or an
// empty name or layout; a layout whose name came before and the layouts
// after the first MaxSavedLayouts, each with its cells; a cell line with no
// readable layout line before it, and a second line for a cell; and a last
// line without its line end (a file cut off). A file larger than
// MaxLayoutFileBytes is not read at all. Either is logged once per load,
// naming the file and how many lines were dropped. Saving writes what the
// store holds, so what was loaded stays and what was dropped is gone.
//
// Main thread only. No operation throws: failures are logged under
// "TLayoutStore.<Method>" and the store carries on.

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The bounds of what the store holds: layouts, cells a layout, characters
// (UTF-16 units) of a name, of a layout's name in the player window's table
// ("2x2", "1+5") and of a cell's address; and the largest file read or
// written.
constexpr int MaxSavedLayouts = 200;
constexpr int MaxSavedCells = 16;
constexpr int MaxLayoutNameLength = 80;
constexpr int MaxLayoutIdLength = 16;
constexpr int MaxCellAddressLength = 2048;
constexpr qint64 MaxLayoutFileBytes = 4 * 1024 * 1024;

struct TSavedCell {
  QString Address;  // empty: the cell showed nothing
  int Volume = 50;
  bool Muted = false;
  bool DirectView = false;
};

struct TSavedLayout {
  QString Name;
  QString Layout;                 // the layout's name in the player window's table
  std::vector<TSavedCell> Cells;  // the first cell first; cells past the end showed nothing
};

bool operator==(const TSavedCell& A, const TSavedCell& B);
bool operator!=(const TSavedCell& A, const TSavedCell& B);
bool operator==(const TSavedLayout& A, const TSavedLayout& B);
bool operator!=(const TSavedLayout& A, const TSavedLayout& B);

// Why the store cannot hold Layout: an empty name or layout, a text beyond
// its bound, more than MaxSavedCells cells, a volume outside 0..100. Empty
// when it can.
QString SavedLayoutProblem(const TSavedLayout& Layout);

class TLayoutStore : public QObject {
  Q_OBJECT
 public:
  // Loads the file.
  TLayoutStore();
  // Writes the file once more when a change could not be written.
  ~TLayoutStore() override;
  TLayoutStore(const TLayoutStore&) = delete;
  TLayoutStore& operator=(const TLayoutStore&) = delete;

  // Reads the file in place of what the store holds (a missing file holds
  // no layouts); see the header for what is dropped.
  void Load();
  // Writes every layout held, the file replaced whole and atomically. False
  // when it cannot be written (logged): the old file then stays as it was,
  // and the next change or the store's end tries again.
  bool Save();

  // The names in the file's order (a layout put anew comes last).
  QStringList Names() const;
  // The layout of exactly this name.
  std::optional<TSavedLayout> Find(const QString& Name) const;
  // Adds Layout, or replaces the layout of its name in its place, and saves.
  // False, with nothing changed (logged), when SavedLayoutProblem names a
  // problem, when it would be one layout more than MaxSavedLayouts or when
  // the file would grow beyond MaxLayoutFileBytes.
  bool Put(const TSavedLayout& Layout);
  // Gives the layout Old the name New in its place and saves. False, with
  // nothing changed, when there is no Old, or New is no name the store can
  // hold or another layout's.
  bool Rename(const QString& Old, const QString& New);
  // Removes the layout Name and saves; false when there is none.
  bool Remove(const QString& Name);

  int Count() const { return int(FLayouts.size()); }
  const QString& FileName() const { return FFileName; }
  // The lines the last load dropped.
  int DroppedLines() const { return FDroppedLines; }

 signals:
  // The layouts changed (a load, a put, a rename, a removal).
  void Changed();

 private:
  // Makes Next the store's layouts and writes them; false, with nothing
  // changed, when they would not fit the file.
  bool Commit(std::vector<TSavedLayout> Next, const QString& Context);
  bool Write(const QByteArray& Bytes, const QString& Context);
  int IndexOf(const QString& Name) const;

  QString FFileName;
  std::vector<TSavedLayout> FLayouts;  // the file's order
  int FDroppedLines = 0;
  bool FDirty = false;  // a change the file does not hold yet
};
