#include "players/LayoutUnit.h"

#include <algorithm>
#include <cmath>

namespace {

// A grid of equal cells, filled row by row.
TLayout Grid(const QString& Name, int Rows, int Columns) {
  TLayout L{Name, QStringLiteral("%1 x %2").arg(Rows).arg(Columns), Rows, Columns, {}};
  for (int R = 0; R < Rows; ++R)
    for (int C = 0; C < Columns; ++C) L.Cells.push_back({R, C, 1, 1});
  return L;
}

// One large cell of Large x Large units at the top left of a Side x Side
// grid, the small ones down the right and then along the bottom.
TLayout OneLarge(const QString& Name, int Side, int Large) {
  TLayout L{Name, QStringLiteral("1 large + %1").arg(Side * Side - Large * Large), Side, Side, {}};
  L.Cells.push_back({0, 0, Large, Large});
  for (int R = 0; R < Large; ++R)
    for (int C = Large; C < Side; ++C) L.Cells.push_back({R, C, 1, 1});
  for (int R = Large; R < Side; ++R)
    for (int C = 0; C < Side; ++C) L.Cells.push_back({R, C, 1, 1});
  return L;
}

}  // namespace

const std::vector<TLayout>& Layouts() {
  static const std::vector<TLayout> Table{
      Grid(QStringLiteral("1x1"), 1, 1),     Grid(QStringLiteral("2x2"), 2, 2), Grid(QStringLiteral("2x3"), 2, 3),
      Grid(QStringLiteral("3x3"), 3, 3),     Grid(QStringLiteral("4x4"), 4, 4), OneLarge(QStringLiteral("1+5"), 3, 2),
      OneLarge(QStringLiteral("1+7"), 4, 3),
  };
  return Table;
}

const TLayout* FindLayout(const QString& Name) {
  const QString Wanted = Name.trimmed();
  for (const TLayout& L : Layouts())
    if (L.Name.compare(Wanted, Qt::CaseInsensitive) == 0) return &L;
  return nullptr;
}

const TLayout& DefaultLayout() { return *FindLayout(QStringLiteral("2x2")); }

std::vector<QRect> CellRects(const TLayout& Layout, QSize Area, int LineWidth) {
  std::vector<QRect> Rects(size_t(Layout.Count()));
  if (Area.isEmpty() || Layout.Rows < 1 || Layout.Columns < 1) return Rects;
  // The largest 16:9 unit cell whose grid fits, in whole pixels.
  const double UnitW = std::min(Area.width() / double(Layout.Columns), Area.height() / double(Layout.Rows) * 16 / 9);
  const int GridW = std::max(1, int(UnitW * Layout.Columns));
  const int GridH = std::max(1, int(UnitW * 9 / 16 * Layout.Rows));
  const int Left = (Area.width() - GridW) / 2;
  const int Top = (Area.height() - GridH) / 2;
  // Column and row edges shared by neighbours, so cells meet without gaps.
  const auto ColumnX = [&](int C) { return Left + int(std::lround(double(GridW) * C / Layout.Columns)); };
  const auto RowY = [&](int R) { return Top + int(std::lround(double(GridH) * R / Layout.Rows)); };
  const int Half = LineWidth / 2;
  for (size_t I = 0; I < Rects.size(); ++I) {
    const TLayoutCell& Cell = Layout.Cells[I];
    int X0 = ColumnX(Cell.Column), X1 = ColumnX(Cell.Column + Cell.ColumnSpan);
    int Y0 = RowY(Cell.Row), Y1 = RowY(Cell.Row + Cell.RowSpan);
    if (Cell.Column > 0) X0 += Half;
    if (Cell.Column + Cell.ColumnSpan < Layout.Columns) X1 -= LineWidth - Half;
    if (Cell.Row > 0) Y0 += Half;
    if (Cell.Row + Cell.RowSpan < Layout.Rows) Y1 -= LineWidth - Half;
    Rects[I] = QRect(QPoint(X0, Y0), QPoint(X1 - 1, Y1 - 1));
  }
  return Rects;
}
