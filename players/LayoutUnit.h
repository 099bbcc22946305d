#pragma once
// The wall's layouts as data: a grid of rows and columns and its cells, each
// at a row and column with a span. Adding a layout is a row of the table
// (LayoutUnit.cpp). The player window places its cells by CellRects; the
// control window and the command line pick a layout by its name.

#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

// Most cells a layout has (players 1..MaxCells).
constexpr int MaxCells = 16;

struct TLayoutCell {
  int Row = 0;
  int Column = 0;
  int RowSpan = 1;
  int ColumnSpan = 1;
};

struct TLayout {
  QString Name;   // "2x2": what the settings, the command line and a saved layout name
  QString Title;  // "2 x 2": what menus show
  int Rows = 1;
  int Columns = 1;
  std::vector<TLayoutCell> Cells;  // cell N is player N
  int Count() const { return int(Cells.size()); }
};

// Every layout, in the order menus show them.
const std::vector<TLayout>& Layouts();
// The layout of Name (case-insensitive), or nullptr.
const TLayout* FindLayout(const QString& Name);
// The default: the 2 x 2 wall.
const TLayout& DefaultLayout();

// The cells' rectangles in an area of Area: the grid of Layout as large as
// fits with every cell 16:9 (a one-row, one-column unit is 16:9, so a span
// of units is 16:9 when its spans are equal), centred, with a line of
// LineWidth pixels between neighbouring cells (each cell gives up its share
// on the sides it shares). Cell I's rectangle at index I; empty
// rectangles when Area is empty.
std::vector<QRect> CellRects(const TLayout& Layout, QSize Area, int LineWidth = 2);
