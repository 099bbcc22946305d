/*
 * Walks a path left to right with one index, swapping the current value for the member or element
 * each step names, and separately turns a value into text. The two share no state.
 */
#include "sources/JsonPathUnit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

std::optional<QJsonValue> JsonPathValue(const QJsonValue& Root, const QString& Path) {
  QJsonValue Current = Root;
  int I = 0;
  const int N = int(Path.size());
  while (I < N) {
    // Dots only separate, so leading, trailing or doubled ones are ignored: "a..b" reads as "a.b",
    // and an empty path gives Root.
    if (Path[I] == QLatin1Char('.')) {
      ++I;
      continue;
    }
    if (Path[I] == QLatin1Char('[')) {
      const int Close = int(Path.indexOf(QLatin1Char(']'), I));
      if (Close < 0) return std::nullopt;
      bool Ok = false;
      const int Index = Path.mid(I + 1, Close - I - 1).toInt(&Ok);
      if (!Ok || !Current.isArray()) return std::nullopt;
      const QJsonArray Array = Current.toArray();
      if (Index < 0 || Index >= Array.size()) return std::nullopt;
      Current = Array.at(Index);
      // A name may follow the bracket directly: "a[0]b" reads as "a[0].b".
      I = Close + 1;
      continue;
    }
    int End = I;
    while (End < N && Path[End] != QLatin1Char('.') && Path[End] != QLatin1Char('[')) ++End;
    if (!Current.isObject()) return std::nullopt;
    const QJsonObject Object = Current.toObject();
    const QString Name = Path.mid(I, End - I);
    // Tested apart from the value, so a member that holds null is still found.
    if (!Object.contains(Name)) return std::nullopt;
    Current = Object.value(Name);
    I = End;
  }
  return Current;
}

QString JsonText(const QJsonValue& Value) {
  switch (Value.type()) {
    case QJsonValue::String: return Value.toString();
    case QJsonValue::Bool: return Value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
      const double D = Value.toDouble();
      // The bound keeps the cast within qint64: 3.0 gives "3", while 0.1 falls through and gives
      // "0.10000000000000001".
      if (std::trunc(D) == D && std::fabs(D) < 1e15) return QString::number(qint64(D));
      return QString::number(D, 'g', 17);
    }
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(Value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(Value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined: break;
  }
  return QString();
}
