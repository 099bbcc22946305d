#pragma once
// What pages may call on a receiver: one table per receiver class naming
// each callable operation, its parameter types and how to invoke it. A
// class's table may name its ancestor's table, which is searched next.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

enum class TParamType { ptInteger, ptBoolean, ptFloat, ptString };

struct TBridgeCall {
  QString Name;
  std::vector<TParamType> Params;
  // Called with one converted argument per parameter (int, bool, double or QString).
  std::function<void(QObject* Receiver, const QVariantList& Args)> Invoke;
};

struct TBridgeCallTable {
  std::vector<TBridgeCall> Calls;
  const TBridgeCallTable* Ancestor = nullptr;

  // The first call named Name (letter case ignored), own table first.
  const TBridgeCall* Find(const QString& Name) const {
    for (const TBridgeCallTable* T = this; T != nullptr; T = T->Ancestor)
      for (const TBridgeCall& C : T->Calls)
        if (C.Name.compare(Name, Qt::CaseInsensitive) == 0) return &C;
    return nullptr;
  }
};

// Implemented by every object pages can call (next to QObject).
class TBridgeReceiver {
 public:
  virtual ~TBridgeReceiver() = default;
  virtual const TBridgeCallTable& BridgeCalls() const = 0;
};

namespace BridgeCallDetail {

template <class A>
constexpr TParamType TypeOf() {
  using T = std::decay_t<A>;
  if constexpr (std::is_same_v<T, bool>) {
    return TParamType::ptBoolean;
  } else if constexpr (std::is_integral_v<T>) {
    return TParamType::ptInteger;
  } else if constexpr (std::is_floating_point_v<T>) {
    return TParamType::ptFloat;
  } else {
    static_assert(std::is_same_v<T, QString>, "bridge calls take int, bool, float/double or QString");
    return TParamType::ptString;
  }
}

template <class A>
std::decay_t<A> ArgAs(const QVariant& V) {
  return V.value<std::decay_t<A>>();
}

template <class T, class... A, std::size_t... I>
void InvokeWith(T* Target, void (T::*Method)(A...), const QVariantList& Args, std::index_sequence<I...>) {
  (Target->*Method)(ArgAs<A>(Args.at(int(I)))...);
}

}  // namespace BridgeCallDetail

// BridgeCall("PlayerStateChanged", &TYoutubeCtrl::PlayerStateChanged)
template <class T, class... A>
TBridgeCall BridgeCall(const char* Name, void (T::*Method)(A...)) {
  TBridgeCall Call;
  Call.Name = QString::fromLatin1(Name);
  Call.Params = {BridgeCallDetail::TypeOf<A>()...};
  Call.Invoke = [Method](QObject* Receiver, const QVariantList& Args) {
    T* Target = dynamic_cast<T*>(Receiver);
    if (Target == nullptr || Args.size() != int(sizeof...(A))) return;
    BridgeCallDetail::InvokeWith(Target, Method, Args, std::index_sequence_for<A...>{});
  };
  return Call;
}
