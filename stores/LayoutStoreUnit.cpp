/*
 * Keeps the named layouts in memory and mirrors them to a tab-separated text file. On load the
 * file's text is cut into lines and fields, and each line is either checked and taken or counted
 * as dropped. A change runs the other way: it is made on a copy of the list, turned into bytes,
 * checked against the size bound, and only then swapped in, written and announced through Changed.
 * A failed write keeps the change in memory and sets FDirty, so the destructor can try once more.
 */
#include "stores/LayoutStoreUnit.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

#include "core/AppStateUnit.h"
#include "stores/LogUnit.h"

namespace {

const QByteArray Bom("\xEF\xBB\xBF");
const QString LayoutKind = QStringLiteral("layout");
const QString CellKind = QStringLiteral("cell");
// Both field counts include the kind word itself, so a layout line is kind, name and layout.
constexpr int LayoutFields = 3;
constexpr int CellFields = 6;

// Doubling the backslash keeps the form reversible: a typed backslash followed by "t" is written
// with two backslashes and comes back as those two characters, not as a tab.
QString Escaped(const QString& Text) {
  QString Out;
  Out.reserve(Text.size());
  for (const QChar C : Text) {
    switch (C.unicode()) {
      case u'\\': Out += QLatin1String("\\\\"); break;
      case u'\t': Out += QLatin1String("\\t"); break;
      case u'\r': Out += QLatin1String("\\r"); break;
      case u'\n': Out += QLatin1String("\\n"); break;
      default: Out += C;
    }
  }
  return Out;
}

// The text of a field; none for an escape other than the four.
std::optional<QString> Unescaped(const QString& Field) {
  QString Out;
  Out.reserve(Field.size());
  for (qsizetype I = 0; I < Field.size(); ++I) {
    if (Field.at(I) != QLatin1Char('\\')) {
      Out += Field.at(I);
      continue;
    }
    // Steps on to the character after the backslash; a field that ends in a lone backslash has
    // none and is refused.
    if (++I == Field.size()) return std::nullopt;
    switch (Field.at(I).unicode()) {
      case u'\\': Out += QLatin1Char('\\'); break;
      case u't': Out += QLatin1Char('\t'); break;
      case u'r': Out += QLatin1Char('\r'); break;
      case u'n': Out += QLatin1Char('\n'); break;
      default: return std::nullopt;
    }
  }
  return Out;
}

// A whole number of decimal digits only, within Low..High.
std::optional<int> Number(const QString& Field, int Low, int High) {
  // At most four digits pass, so toInt below cannot overflow. Leading zeros are accepted: "007"
  // reads as 7, while "00007" is refused for its length.
  if (Field.isEmpty() || Field.size() > 4) return std::nullopt;
  for (const QChar C : Field)
    if (C < QLatin1Char('0') || C > QLatin1Char('9')) return std::nullopt;
  const int Value = Field.toInt();
  if (Value < Low || Value > High) return std::nullopt;
  return Value;
}

// The match is exact, so "True" or "1" makes the whole cell line unreadable.
std::optional<bool> Boolean(const QString& Field) {
  if (Field == QLatin1String("true")) return true;
  if (Field == QLatin1String("false")) return false;
  return std::nullopt;
}

QString BoolText(bool Value) { return Value ? QStringLiteral("true") : QStringLiteral("false"); }

// Loading and Rename share this rule, so a name accepted by Rename is also accepted when the file
// is read again. Lengths are of the unescaped text.
bool FitsName(const QString& Name) { return !Name.isEmpty() && Name.size() <= MaxLayoutNameLength; }
bool FitsLayoutId(const QString& Layout) { return !Layout.isEmpty() && Layout.size() <= MaxLayoutIdLength; }
bool FitsVolume(int Volume) { return Volume >= 0 && Volume <= 100; }

QByteArray FileBytes(const std::vector<TSavedLayout>& Layouts) {
  QString Text;
  const QChar Tab = QLatin1Char('\t');
  const QString Eol = QStringLiteral("\r\n");
  for (const TSavedLayout& L : Layouts) {
    Text += LayoutKind + Tab + Escaped(L.Name) + Tab + Escaped(L.Layout) + Eol;
    // Cells that showed nothing are written too, since a cell's number comes from its index in the
    // vector.
    for (size_t I = 0; I < L.Cells.size(); ++I) {
      const TSavedCell& C = L.Cells[I];
      Text += CellKind + Tab + QString::number(I + 1) + Tab + QString::number(C.Volume) + Tab + BoolText(C.Muted) +
              Tab + BoolText(C.DirectView) + Tab + Escaped(C.Address) + Eol;
    }
  }
  return Bom + Text.toUtf8();
}

// The layouts of a file's text and the number of lines they leave out.
struct TParsed {
  std::vector<TSavedLayout> Layouts;
  int Dropped = 0;
  bool Full = false;  // layouts past MaxSavedLayouts were left out
};

// Works line by line and never gives up on the whole text: a bad line adds one to Dropped and
// reading goes on. A repeated layout name followed by two cell lines therefore counts as three
// dropped lines.
TParsed ParseLayouts(const QString& Text) {
  TParsed Out;
  TSavedLayout* Current = nullptr;  // the layout the cell lines belong to; none after a dropped one
  std::vector<bool> CellSeen;
  qsizetype Start = 0;
  const qsizetype Size = Text.size();
  while (Start < Size) {
    // A line ends at CR LF, LF or CR; the writer ends every line.
    qsizetype End = Start;
    while (End < Size && Text.at(End) != QLatin1Char('\r') && Text.at(End) != QLatin1Char('\n')) ++End;
    const QString Line = Text.mid(Start, End - Start);
    // Without a line end the last line may be only part of what was written, for example a
    // shortened address that would still look valid, so it is dropped even when it parses.
    if (End == Size) {
      if (!Line.isEmpty()) ++Out.Dropped;  // cut off
      break;
    }
    // CR LF is stepped over as one line end: with the CR at 10 and the LF at 11 the next line
    // starts at 12. After a lone CR or LF at 10 it starts at 11.
    Start =
        End + (Text.at(End) == QLatin1Char('\r') && End + 1 < Size && Text.at(End + 1) == QLatin1Char('\n') ? 2 : 1);
    if (Line.isEmpty()) continue;

    // Splitting at every tab is enough because tabs inside a text are stored escaped; unescaping
    // has to come after the split.
    const QStringList Fields = Line.split(QLatin1Char('\t'));
    if (Fields[0] == LayoutKind) {
      // Cleared before the checks, so that the cells of a refused layout line are dropped and do
      // not end up in the layout before it.
      Current = nullptr;
      if (Fields.size() != LayoutFields) {
        ++Out.Dropped;
        continue;
      }
      const std::optional<QString> Name = Unescaped(Fields[1]);
      const std::optional<QString> Layout = Unescaped(Fields[2]);
      const bool Taken = Name && std::any_of(Out.Layouts.begin(), Out.Layouts.end(),
                                             [&](const TSavedLayout& L) { return L.Name == *Name; });
      if (!Name || !Layout || !FitsName(*Name) || !FitsLayoutId(*Layout) || Taken) {
        ++Out.Dropped;
        continue;
      }
      // Tested last, so Full is set only by a layout that would otherwise have been taken.
      if (int(Out.Layouts.size()) >= MaxSavedLayouts) {
        Out.Full = true;
        ++Out.Dropped;
        continue;
      }
      Out.Layouts.push_back({*Name, *Layout, {}});
      // push_back may move the elements and leave older pointers dangling, so the pointer is taken
      // anew after each one. CellSeen starts afresh with it.
      Current = &Out.Layouts.back();
      CellSeen.assign(MaxSavedCells, false);
      continue;
    }
    if (Fields[0] != CellKind || Fields.size() != CellFields || Current == nullptr) {
      ++Out.Dropped;
      continue;
    }
    const std::optional<int> No = Number(Fields[1], 1, MaxSavedCells);
    const std::optional<int> Volume = Number(Fields[2], 0, 100);
    const std::optional<bool> Muted = Boolean(Fields[3]);
    const std::optional<bool> DirectView = Boolean(Fields[4]);
    const std::optional<QString> Address = Unescaped(Fields[5]);
    // The order matters: No has to be known to hold a value within 1..MaxSavedCells before it is
    // used as an index into CellSeen.
    if (!No || !Volume || !Muted || !DirectView || !Address || Address->size() > MaxCellAddressLength ||
        CellSeen[size_t(*No - 1)]) {
      ++Out.Dropped;
      continue;
    }
    // Marked only once the whole line has passed, so an unreadable line for a cell does not block
    // a later good one.
    CellSeen[size_t(*No - 1)] = true;
    // Cell lines may come in any order or leave gaps. If cell 3 comes first, the vector grows to
    // three and cells 1 and 2 hold the defaults (no address, volume 50) until their own lines are
    // read.
    if (int(Current->Cells.size()) < *No) Current->Cells.resize(size_t(*No));
    Current->Cells[size_t(*No - 1)] = {*Address, *Volume, *Muted, *DirectView};
  }
  return Out;
}

}  // namespace

bool operator==(const TSavedCell& A, const TSavedCell& B) {
  return A.Address == B.Address && A.Volume == B.Volume && A.Muted == B.Muted && A.DirectView == B.DirectView;
}
bool operator!=(const TSavedCell& A, const TSavedCell& B) { return !(A == B); }
// The number of cells counts as well: a layout with an extra empty cell at its end differs from
// one without it.
bool operator==(const TSavedLayout& A, const TSavedLayout& B) {
  return A.Name == B.Name && A.Layout == B.Layout && A.Cells == B.Cells;
}
bool operator!=(const TSavedLayout& A, const TSavedLayout& B) { return !(A == B); }

// Reports the first problem found, with cells numbered from 1 as in the file.
QString SavedLayoutProblem(const TSavedLayout& Layout) {
  if (Layout.Name.isEmpty()) return QStringLiteral("the layout has no name");
  if (Layout.Name.size() > MaxLayoutNameLength)
    return QStringLiteral("the name is longer than %1 characters").arg(MaxLayoutNameLength);
  if (!FitsLayoutId(Layout.Layout)) return QStringLiteral("'%1' is no layout").arg(Layout.Layout);
  if (Layout.Cells.size() > size_t(MaxSavedCells))
    return QStringLiteral("%1 cells are more than %2").arg(Layout.Cells.size()).arg(MaxSavedCells);
  for (size_t I = 0; I < Layout.Cells.size(); ++I) {
    const TSavedCell& C = Layout.Cells[I];
    if (C.Address.size() > MaxCellAddressLength)
      return QStringLiteral("the address of cell %1 is longer than %2 characters").arg(I + 1).arg(MaxCellAddressLength);
    if (!FitsVolume(C.Volume)) return QStringLiteral("the volume of cell %1 is not 0..100").arg(I + 1);
  }
  return QString();
}

// ---------------------------------------------------------------- TLayoutStore

TLayoutStore::TLayoutStore() {
  LogDebug(QStringLiteral("TLayoutStore.Create"));
  FFileName = AppDir + QStringLiteral("/Layouts.dat");
  // Nothing can be connected to Changed yet during construction, so whoever connects later has to
  // ask for the names once itself.
  Load();
}

TLayoutStore::~TLayoutStore() {
  // An exception leaving a destructor would end the program, so it is caught and logged here.
  try {
    if (FDirty) Save();
  } catch (...) {
    LogException(QStringLiteral("TLayoutStore.Destroy"));
  }
}

void TLayoutStore::Load() {
  try {
    // Emptied before reading: a missing, oversized or unopenable file leaves an empty store, and
    // changes not yet written are forgotten.
    FLayouts.clear();
    FDroppedLines = 0;
    FDirty = false;
    QFile File(FFileName);
    if (File.exists()) {
      if (File.size() > MaxLayoutFileBytes) {
        LogError(QStringLiteral("TLayoutStore.Load"),
                 QStringLiteral("%1: larger than %2 bytes, not read").arg(FFileName).arg(MaxLayoutFileBytes));
      } else if (!File.open(QIODevice::ReadOnly)) {
        LogError(QStringLiteral("TLayoutStore.Load"), FFileName + QStringLiteral(": ") + File.errorString());
      } else {
        QByteArray Bytes = File.read(MaxLayoutFileBytes);
        // The mark is optional; a file without it is read the same way.
        if (Bytes.startsWith(Bom)) Bytes.remove(0, Bom.size());
        TParsed Parsed = ParseLayouts(QString::fromUtf8(Bytes));
        FLayouts = std::move(Parsed.Layouts);
        FDroppedLines = Parsed.Dropped;
        if (FDroppedLines > 0)
          LogError(QStringLiteral("TLayoutStore.Load"),
                   QStringLiteral("%1: %2 unreadable lines were dropped%3")
                       .arg(FFileName)
                       .arg(FDroppedLines)
                       .arg(Parsed.Full ? QStringLiteral(" (only the first %1 layouts are kept)").arg(MaxSavedLayouts)
                                        : QString()));
      }
    }
  } catch (...) {
    LogException(QStringLiteral("TLayoutStore.Load"));
  }
  // Sent after a failed load too, since the earlier layouts are gone by then.
  emit Changed();
}

bool TLayoutStore::Save() {
  try {
    return Write(FileBytes(FLayouts), QStringLiteral("TLayoutStore.Save"));
  } catch (...) {
    LogException(QStringLiteral("TLayoutStore.Save"));
    return false;
  }
}

// QSaveFile collects the bytes in a temporary file and replaces the real one only in commit(), so
// a failure at any of the three steps leaves the old file untouched. FDirty records the result
// either way.
bool TLayoutStore::Write(const QByteArray& Bytes, const QString& Context) {
  QSaveFile File(FFileName);
  if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size() || !File.commit()) {
    LogError(Context, QStringLiteral("cannot write %1: %2").arg(FFileName, File.errorString()));
    FDirty = true;
    return false;
  }
  FDirty = false;
  return true;
}

bool TLayoutStore::Commit(std::vector<TSavedLayout> Next, const QString& Context) {
  const QByteArray Bytes = FileBytes(Next);
  // Measured on the finished bytes before anything is changed, because escapes and UTF-8 can make
  // the file larger than the character counts suggest.
  if (Bytes.size() > MaxLayoutFileBytes) {
    LogError(Context, QStringLiteral("%1 would grow beyond %2 bytes").arg(FFileName).arg(MaxLayoutFileBytes));
    return false;
  }
  FLayouts = std::move(Next);
  // The result is deliberately not returned: true means that the store took the change, while a
  // failed write is logged and remembered in FDirty. Changed comes last, so its receivers see the
  // new list.
  Write(Bytes, Context);
  emit Changed();
  return true;
}

// Names are compared exactly, case included; -1 when there is no such layout.
int TLayoutStore::IndexOf(const QString& Name) const {
  for (size_t I = 0; I < FLayouts.size(); ++I)
    if (FLayouts[I].Name == Name) return int(I);
  return -1;
}

QStringList TLayoutStore::Names() const {
  QStringList Out;
  for (const TSavedLayout& L : FLayouts) Out << L.Name;
  return Out;
}

// Hands out a copy, which stays valid when the store changes later.
std::optional<TSavedLayout> TLayoutStore::Find(const QString& Name) const {
  const int I = IndexOf(Name);
  if (I < 0) return std::nullopt;
  return FLayouts[size_t(I)];
}

bool TLayoutStore::Put(const TSavedLayout& Layout) {
  const QString Context = QStringLiteral("TLayoutStore.Put");
  try {
    const QString Problem = SavedLayoutProblem(Layout);
    if (!Problem.isEmpty()) {
      LogError(Context, Problem);
      return false;
    }
    // Editing a copy means that a refusal by Commit or an exception while copying leaves FLayouts
    // as it was.
    std::vector<TSavedLayout> Next = FLayouts;
    const int I = IndexOf(Layout.Name);
    // Replacing comes before the room check, so a layout can still be updated when the store is
    // full.
    if (I >= 0) {
      Next[size_t(I)] = Layout;
    } else if (Count() >= MaxSavedLayouts) {
      LogError(Context, QStringLiteral("no room for a layout more than %1").arg(MaxSavedLayouts));
      return false;
    } else {
      Next.push_back(Layout);
    }
    return Commit(std::move(Next), Context);
  } catch (...) {
    LogException(Context);
    return false;
  }
}

bool TLayoutStore::Rename(const QString& Old, const QString& New) {
  const QString Context = QStringLiteral("TLayoutStore.Rename");
  try {
    const int I = IndexOf(Old);
    if (I < 0 || !FitsName(New)) return false;
    // Has to come before the next test, which would find the layout itself and refuse. Nothing is
    // written and Changed is not sent.
    if (New == Old) return true;
    if (IndexOf(New) >= 0) return false;
    std::vector<TSavedLayout> Next = FLayouts;
    Next[size_t(I)].Name = New;
    return Commit(std::move(Next), Context);
  } catch (...) {
    LogException(Context);
    return false;
  }
}

bool TLayoutStore::Remove(const QString& Name) {
  const QString Context = QStringLiteral("TLayoutStore.Remove");
  try {
    const int I = IndexOf(Name);
    if (I < 0) return false;
    std::vector<TSavedLayout> Next = FLayouts;
    // The layouts after it move up one place, so indexes from IndexOf do not outlast a removal.
    Next.erase(Next.begin() + I);
    return Commit(std::move(Next), Context);
  } catch (...) {
    LogException(Context);
    return false;
  }
}
