#include "sources/LiveCamUnit.h"

#include <QJsonValue>
#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/TextUnit.h"
#include "sources/HttpClientUnit.h"
#include "sources/JsonPathUnit.h"
#include "sources/MakerServerUnit.h"
#include "sources/NetSettingsUnit.h"
#include "sources/ThumbnailUnit.h"
#include "stores/LogUnit.h"

TLiveCamList LiveCamList;

namespace {

const QString ParseContext = QStringLiteral("TRtspMeCamList.ParseJson");

// ------------------------------------------------------------ the reader
//
// The camera list is read by a strict reader of its own rather than through
// a document tree: a list of 10,000 cameras is read several times faster so.
// It checks the syntax of the whole text and keeps only the members a camera
// needs; a duplicated member counts with its last value. What it takes is
// RFC 8259 JSON with Qt's limits (nesting up to MaxJsonDepth, numbers a
// double holds); unlike Qt's parser it refuses "1.", ".5", unknown escapes
// and raw control characters in strings.

constexpr int MaxJsonDepth = 1024;

// A member of a camera as read: absent, a text, a number, or anything else.
// A text without escapes stays a view into the document.
struct TScalar {
  enum TKind : quint8 { skAbsent, skString, skNumber, skOther } Kind = skAbsent;
  QStringView View;  // skString without escapes
  QString Decoded;   // skString with escapes
  double Number = 0; // skNumber

  bool IsText() const { return Kind == skString || Kind == skNumber; }
  // As the list's members are read: a text as it is, a number as written
  // by JsonText (into Holder).
  QStringView Text(QString& Holder) const {
    if (Kind == skString) return Decoded.isNull() ? View : QStringView(Decoded);
    Holder = JsonText(QJsonValue(Number));
    return Holder;
  }
};

// The members of one camera object that the list reads.
struct TCamMembers {
  TScalar Source, Camera, Html, Id, Bearing, Thumbnail;
  TScalar::TKind CenterKind = TScalar::skAbsent;  // skOther once present
  bool CenterIsArray = false;
  int CenterCount = 0;
  TScalar Center[2];
};

class TJsonReader {
 public:
  explicit TJsonReader(const QString& Text) : FBegin(Text.constData()), FP(FBegin), FEnd(FBegin + Text.size()) {}

  // Empty while the text is sound so far.
  const QString& Error() const { return FError; }
  qsizetype Offset() const { return FP - FBegin; }

  void SkipBlanks() {
    while (FP < FEnd && (*FP == u' ' || *FP == u'\n' || *FP == u'\r' || *FP == u'\t')) ++FP;
  }
  bool AtEnd() {
    SkipBlanks();
    return FP == FEnd;
  }
  bool Fail(const char* What) {
    if (FError.isEmpty()) FError = QLatin1String(What);
    return false;
  }
  // The next character after blanks, without taking it; 0 at the end.
  char16_t Peek() {
    SkipBlanks();
    return FP < FEnd ? FP->unicode() : 0;
  }
  bool Take(char16_t C) {
    if (Peek() != C) return false;
    ++FP;
    return true;
  }

  // Members of an object, its "{" taken: calls Member(Key) for each, which
  // must read the value. A key without escapes costs no copy.
  template <class TMemberProc>
  bool ReadMembers(TMemberProc&& Member) {
    if (Take(u'}')) return true;
    for (;;) {
      if (Peek() != u'"') return Fail("a member name is missing");
      ++FP;
      QStringView Key;
      QString Decoded;
      if (!ReadString(Key, Decoded)) return false;
      if (!Take(u':')) return Fail("a colon is missing");
      if (!Member(Decoded.isNull() ? Key : QStringView(Decoded))) return false;
      if (Take(u',')) continue;
      if (Take(u'}')) return true;
      return Fail("an object is not closed");
    }
  }
  // Elements of an array, its "[" taken: calls Element(Index) for each,
  // which must read the value.
  template <class TElementProc>
  bool ReadElements(TElementProc&& Element) {
    if (Take(u']')) return true;
    for (int Index = 0;; ++Index) {
      if (!Element(Index)) return false;
      if (Take(u',')) continue;
      if (Take(u']')) return true;
      return Fail("an array is not closed");
    }
  }

  // Any value, checked and dropped; Depth is the number of arrays and
  // objects around it.
  bool SkipValue(int Depth = 0) {
    switch (Peek()) {
      case u'{':
        if (Depth >= MaxJsonDepth) return Fail("too deeply nested");
        ++FP;
        return ReadMembers([&](QStringView) { return SkipValue(Depth + 1); });
      case u'[':
        if (Depth >= MaxJsonDepth) return Fail("too deeply nested");
        ++FP;
        return ReadElements([&](int) { return SkipValue(Depth + 1); });
      case u'"': {
        ++FP;
        QStringView Slice;
        QString Decoded;
        return ReadString(Slice, Decoded);
      }
      default: {
        TScalar Dropped;
        return ReadScalar(Dropped, Depth);
      }
    }
  }

  // A value as a scalar: texts and numbers kept, anything else checked,
  // dropped and marked skOther.
  bool ReadScalar(TScalar& Out, int Depth = 0) {
    Out = TScalar();
    const char16_t C = Peek();
    if (C == u'"') {
      ++FP;
      QStringView Slice;
      QString Decoded;
      if (!ReadString(Slice, Decoded)) return false;
      Out.Kind = TScalar::skString;
      Out.View = Slice;
      Out.Decoded = std::move(Decoded);
      return true;
    }
    if (C == u'-' || (C >= u'0' && C <= u'9')) {
      Out.Kind = TScalar::skNumber;
      return ReadNumber(Out.Number);
    }
    Out.Kind = TScalar::skOther;
    if (C == u'{' || C == u'[') return SkipValue(Depth);
    for (const char* Word : {"true", "false", "null"}) {
      const qsizetype N = qsizetype(strlen(Word));
      if (FEnd - FP >= N && QStringView(FP, N) == QLatin1String(Word)) {
        FP += N;
        return true;
      }
    }
    return Fail(FP == FEnd ? "the text ends early" : "a value is malformed");
  }

 private:
  // The rest of a string, its opening quote taken. Slice is the text as it
  // stands when it holds no escape; else Decoded holds it.
  bool ReadString(QStringView& Slice, QString& Decoded) {
    const QChar* Start = FP;
    while (FP < FEnd && *FP != u'"' && *FP != u'\\' && FP->unicode() >= 0x20) ++FP;
    if (FP < FEnd && *FP == u'"') {
      Slice = QStringView(Start, FP - Start);
      ++FP;
      return true;
    }
    // With escapes: the decoded text is no longer than the raw one up to
    // the closing quote, so it is written into one block of that size.
    const QChar* Close = FP;
    while (Close < FEnd && *Close != u'"') Close += *Close == u'\\' && FEnd - Close > 1 ? 2 : 1;
    Decoded.resize(Close - Start);
    QChar* Out = Decoded.data();
    Out = std::copy(Start, FP, Out);
    while (FP < FEnd) {
      const char16_t C = (FP++)->unicode();
      if (C == u'"') {
        Decoded.truncate(Out - Decoded.constData());
        return true;
      }
      if (C < 0x20) return Fail("a control character in a string");
      if (C != u'\\') {
        *Out++ = QChar(C);
        continue;
      }
      if (FP == FEnd) break;
      switch ((FP++)->unicode()) {
        case u'"': *Out++ = QLatin1Char('"'); break;
        case u'\\': *Out++ = QLatin1Char('\\'); break;
        case u'/': *Out++ = QLatin1Char('/'); break;
        case u'b': *Out++ = QLatin1Char('\b'); break;
        case u'f': *Out++ = QLatin1Char('\f'); break;
        case u'n': *Out++ = QLatin1Char('\n'); break;
        case u'r': *Out++ = QLatin1Char('\r'); break;
        case u't': *Out++ = QLatin1Char('\t'); break;
        case u'u': {
          if (FEnd - FP < 4) return Fail("a \\u escape is cut short");
          int Code = 0;
          for (int I = 0; I < 4; ++I) {
            const int Digit = HexDigitValue((FP++)->unicode());
            if (Digit < 0) return Fail("a \\u escape is malformed");
            Code = Code * 16 + Digit;
          }
          *Out++ = QChar(char16_t(Code));
          break;
        }
        default: return Fail("an escape is malformed");
      }
    }
    return Fail("a string is not closed");
  }

  // A number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  bool ReadNumber(double& Out) {
    const QChar* Start = FP;
    const auto Digits = [&] {
      const QChar* From = FP;
      while (FP < FEnd && *FP >= u'0' && *FP <= u'9') ++FP;
      return FP - From;
    };
    if (FP < FEnd && *FP == u'-') ++FP;
    const QChar* IntStart = FP;
    const qsizetype IntDigits = Digits();
    if (IntDigits == 0 || (IntDigits > 1 && *IntStart == u'0')) return Fail("a number is malformed");
    if (FP < FEnd && *FP == u'.') {
      ++FP;
      if (Digits() == 0) return Fail("a number is malformed");
    }
    if (FP < FEnd && (*FP == u'e' || *FP == u'E')) {
      ++FP;
      if (FP < FEnd && (*FP == u'+' || *FP == u'-')) ++FP;
      if (Digits() == 0) return Fail("a number is malformed");
    }
    std::string Ascii;
    Ascii.reserve(size_t(FP - Start));
    for (const QChar* C = Start; C < FP; ++C) Ascii += char(C->unicode());
    const auto [Ptr, Error] = std::from_chars(Ascii.data(), Ascii.data() + Ascii.size(), Out);
    if (Error == std::errc::result_out_of_range) return Fail("a number is out of range");
    if (Error != std::errc()) return Fail("a number is malformed");
    return true;
  }

  const QChar* FBegin;
  const QChar* FP;
  const QChar* FEnd;
  QString FError;
};

bool ReadCamMembers(TJsonReader& Reader, TCamMembers& Cam) {
  return Reader.ReadMembers([&](QStringView Key) {
    TScalar* Slot = nullptr;
    if (Key == QLatin1String("source")) Slot = &Cam.Source;
    else if (Key == QLatin1String("camera")) Slot = &Cam.Camera;
    else if (Key == QLatin1String("html")) Slot = &Cam.Html;
    else if (Key == QLatin1String("id")) Slot = &Cam.Id;
    else if (Key == QLatin1String("bearing")) Slot = &Cam.Bearing;
    else if (Key == QLatin1String("thumbnail")) Slot = &Cam.Thumbnail;
    if (Slot != nullptr) return Reader.ReadScalar(*Slot, 3);
    if (Key != QLatin1String("center")) return Reader.SkipValue(3);
    Cam.CenterKind = TScalar::skOther;
    Cam.CenterCount = 0;
    Cam.Center[0] = Cam.Center[1] = TScalar();
    Cam.CenterIsArray = Reader.Take(u'[');
    if (!Cam.CenterIsArray) return Reader.SkipValue(3);
    return Reader.ReadElements([&](int Index) {
      ++Cam.CenterCount;
      return Index < 2 ? Reader.ReadScalar(Cam.Center[Index], 4) : Reader.SkipValue(4);
    });
  });
}

// One element of "cameras": a record, or why there is none.
struct TCameraRead {
  std::unique_ptr<TLiveCamRec> Rec;
  QString Fault;      // bad data: the camera is skipped and reported
  bool Ends = false;  // the parse cannot go on past this camera
};

TCameraRead Faulty(const QString& Fault, bool Ends = false) {
  TCameraRead R;
  R.Fault = Fault;
  R.Ends = Ends;
  return R;
}

QString WrongType(const char* Member) { return QStringLiteral("\"%1\" has the wrong type").arg(QLatin1String(Member)); }

// A coordinate: a number, or a text of one with "." as the decimal point,
// that a single-precision value can hold.
bool ToSingle(const TScalar& Value, float& Out) {
  double D = 0;
  if (Value.Kind == TScalar::skNumber) {
    D = Value.Number;
  } else {
    QString Holder;
    QByteArray Text = Value.Text(Holder).trimmed().toLatin1();
    if (Text.startsWith('+')) Text.remove(0, 1);
    const char* End = Text.constData() + Text.size();
    const auto [Ptr, Error] = std::from_chars(Text.constData(), End, D);
    if (Text.isEmpty() || Error != std::errc() || Ptr != End) return false;
  }
  if (!std::isfinite(D) || std::fabs(D) > double(FLT_MAX)) return false;
  Out = float(D);
  return true;
}

// A bearing: only a whole number counts (a number, or a text of one).
std::optional<qint32> ToBearing(const TScalar& Value) {
  if (Value.Kind == TScalar::skNumber) {
    const double D = Value.Number;
    constexpr double Lowest = std::numeric_limits<qint32>::min(), Highest = std::numeric_limits<qint32>::max();
    if (std::trunc(D) != D || D < Lowest || D > Highest) return std::nullopt;
    return qint32(D);
  }
  QString Holder;
  const QStringView Text = Value.Text(Holder);
  return StrToInt32(QString::fromRawData(Text.data(), Text.size()));
}

bool IsSafeCode(QStringView Code) { return IsSafeVideoID(QString::fromRawData(Code.data(), Code.size())); }

// Text up to the first Mark (all of it without one).
QStringView UpTo(QStringView Text, char16_t Mark) {
  const qsizetype At = Text.indexOf(QChar(Mark));
  return At < 0 ? Text : Text.left(At);
}

TCameraRead MakeCamera(const TCamMembers& Cam, const QString& CameraService) {
  if (Cam.Source.Kind == TScalar::skAbsent) return {};
  if (!Cam.Source.IsText()) return Faulty(WrongType("source"));
  QString SourceHolder;
  const QStringView Source = Cam.Source.Text(SourceHolder);

  TCameraRead R;
  bool VideoSite = false;
  if (Source == QLatin1String("rtspme")) {
    if (Cam.Camera.Kind == TScalar::skAbsent) return {};
    if (!Cam.Camera.IsText()) return Faulty(WrongType("camera"));
    QString Holder;
    const QStringView Code = Cam.Camera.Text(Holder);
    if (!IsSafeCode(Code)) return Faulty(QStringLiteral("the camera code is not made of letters, digits, - and _"));
    QString Url;
    Url.reserve(CameraService.size() + Code.size() + 8);
    Url += CameraService;
    Url += QLatin1String("/embed/");
    Url += Code;
    Url += QLatin1Char('/');
    R.Rec = std::make_unique<TLiveCamRec>();
    InitLiveCamRec(R.Rec.get(), Url, TVideoType::bsRtsp);
  } else if (Source == QLatin1String("youtube")) {
    if (Cam.Html.Kind == TScalar::skAbsent) return {};
    if (!Cam.Html.IsText()) return Faulty(WrongType("html"));
    // The ID runs from the first "embed/" to the next "?"; without
    // "embed/" it is empty.
    QString Holder;
    const QStringView Html = Cam.Html.Text(Holder);
    const qsizetype Embed = Html.indexOf(QLatin1String("embed/"));
    const QStringView ID = Embed < 0 ? QStringView() : UpTo(Html.mid(Embed + 6), u'?');
    if (!ID.isEmpty() && !IsSafeCode(ID))
      return Faulty(QStringLiteral("the video ID is not made of letters, digits, - and _"));
    R.Rec = std::make_unique<TLiveCamRec>();
    InitLiveCamRec(R.Rec.get(), ID.toString(), TVideoType::bsInIFrame);
    VideoSite = true;
  } else {
    return {};
  }

  TLiveCamRec& Rec = *R.Rec;
  if (Cam.Id.Kind != TScalar::skAbsent) {
    if (!Cam.Id.IsText()) return Faulty(WrongType("id"));
    QString Holder;
    Rec.Title = Cam.Id.Text(Holder).toString();
  }
  if (Cam.CenterKind != TScalar::skAbsent) {
    if (!Cam.CenterIsArray) return Faulty(WrongType("center"));
    if (Cam.CenterCount < 2) return Faulty(QStringLiteral("\"center\" has fewer than two elements"), true);
    if (!Cam.Center[0].IsText() || !Cam.Center[1].IsText()) return Faulty(WrongType("center"));
    // A text that is no number leaves 0.
    ToSingle(Cam.Center[0], Rec.Location.Longitude);
    ToSingle(Cam.Center[1], Rec.Location.Latitude);
  }
  if (Cam.Bearing.Kind != TScalar::skAbsent) {
    if (!Cam.Bearing.IsText()) return Faulty(WrongType("bearing"));
    // Anything but a whole number leaves 0.
    if (const std::optional<qint32> B = ToBearing(Cam.Bearing)) Rec.Location.Bearing = *B < 0 ? *B + 360 : *B;
  }
  if (Cam.Thumbnail.Kind != TScalar::skAbsent) {
    if (!Cam.Thumbnail.IsText()) return Faulty(WrongType("thumbnail"));
    QString Holder;
    const QStringView Address = Cam.Thumbnail.Text(Holder);
    Rec.ThumbnailUrl = (VideoSite ? UpTo(Address, u'?') : Address).toString();
  }
  return R;
}

// What a document gave: the cameras of its (last) "cameras" array, in
// order, up to Room of them, and what was left out.
struct TCameraList {
  bool HasCameras = false;
  TLiveCamList Records;
  int Skipped = 0;
  QString FirstFault;  // of the skipped cameras
  QString EndFault;    // why the parse ended early, with the camera's number
  bool OverRoom = false;

  // Nothing more is taken once the parse ended early or the room is full;
  // the rest of the text is only checked.
  bool Done() const { return OverRoom || !EndFault.isEmpty(); }
  void Take(TCameraRead Read, int Index, size_t Room) {
    if (Read.Ends) {
      EndFault = QStringLiteral("camera %1: %2").arg(Index).arg(Read.Fault);
    } else if (!Read.Fault.isEmpty()) {
      if (Skipped++ == 0) FirstFault = QStringLiteral("camera %1: %2").arg(Index).arg(Read.Fault);
    } else if (Read.Rec) {
      if (Records.size() >= Room)
        OverRoom = true;
      else
        Records.push_back(std::move(Read.Rec));
    }
  }
};

// Reads the whole document. False when the text is not JSON.
bool ReadCameraList(TJsonReader& Reader, const QString& CameraService, size_t Room, TCameraList& List) {
  if (Reader.Peek() != u'{') return Reader.SkipValue() && (Reader.AtEnd() || Reader.Fail("text after the end"));
  Reader.Take(u'{');
  const bool Read = Reader.ReadMembers([&](QStringView Key) {
    if (Key != QLatin1String("cameras")) return Reader.SkipValue(1);
    List = TCameraList();
    List.HasCameras = Reader.Take(u'[');
    if (!List.HasCameras) return Reader.SkipValue(1);
    return Reader.ReadElements([&](int Index) {
      if (List.Done()) return Reader.SkipValue(2);
      if (!Reader.Take(u'{')) {
        List.Take(Faulty(QStringLiteral("not an object")), Index, Room);
        return Reader.SkipValue(2);
      }
      TCamMembers Cam;
      if (!ReadCamMembers(Reader, Cam)) return false;
      List.Take(MakeCamera(Cam, CameraService), Index, Room);
      return true;
    });
  });
  return Read && (Reader.AtEnd() || Reader.Fail("text after the end"));
}

void AppendVideoType(QString& Out, TVideoType Type) {
  switch (Type) {
    case TVideoType::bsInIFrame: Out += QLatin1Char('0'); return;
    case TVideoType::bsRtsp: Out += QLatin1Char('1'); return;
    default: Out += QLatin1Char('2'); return;
  }
}

}  // namespace

void InitLiveCamRec(PLiveCamRec Rec, const QString& StreamUrl, TVideoType VideoType) {
  if (Rec == nullptr) return;
  Rec->StreamUrl = StreamUrl;
  Rec->VideoType = VideoType;
  Rec->Title.clear();
  Rec->ThumbnailUrl.clear();
  Rec->Location = TCamLocation();
  Rec->Thumbnail = QImage();
}

bool ParseLiveCamJson(const QString& JsonText, TLiveCamList& List, const QString& CameraService) {
  if (JsonText.isEmpty()) return false;
  try {
    TJsonReader Reader(JsonText);
    TCameraList Read;
    const size_t Room = List.size() < size_t(MaxLiveCams) ? size_t(MaxLiveCams) - List.size() : 0;
    if (!ReadCameraList(Reader, WithoutTrailingSlashes(CameraService), Room, Read)) {
      LogError(ParseContext,
               QStringLiteral("the camera list is not JSON (%1 at %2)").arg(Reader.Error()).arg(Reader.Offset()));
      return false;
    }
    if (!Read.HasCameras) {
      LogError(ParseContext, QStringLiteral("the camera list has no \"cameras\" array"));
      return false;
    }
    if (!Read.EndFault.isEmpty())
      LogError(ParseContext, Read.EndFault + QStringLiteral("; the cameras after it are left out"));
    if (Read.OverRoom)
      LogError(ParseContext, QStringLiteral("more than %1 cameras; the rest are left out").arg(MaxLiveCams));
    if (Read.Skipped > 0)
      LogError(ParseContext, QStringLiteral("%1 camera(s) skipped, the first %2").arg(Read.Skipped).arg(Read.FirstFault));
    for (auto& Rec : Read.Records) List.push_back(std::move(Rec));
    return true;
  } catch (...) {
    LogException(ParseContext);
    return false;
  }
}

void ParseJson(const QString& JsonText) { ParseLiveCamJson(JsonText, LiveCamList, CurrentNetSettings().CameraService); }

namespace {

void AppendMarkerNumber(QString& Out, double Value) {
  char Buffer[40];
  const auto [End, Error] = Value == 0 || !std::isfinite(Value)
                                ? std::to_chars_result{Buffer, std::errc::invalid_argument}
                                : std::to_chars(Buffer, Buffer + sizeof(Buffer), Value, std::chars_format::general, 15);
  if (Error != std::errc()) {
    Out += QLatin1Char('0');
    return;
  }
  // "1e-05" -> "1E-5", "1.5e+20" -> "1.5E20".
  const char* E = std::find(Buffer, End, 'e');
  Out += QLatin1String(Buffer, qsizetype(E - Buffer));
  if (E == End) return;
  Out += QLatin1Char('E');
  const char* P = E + 1;
  if (*P == '-') Out += QLatin1Char('-');
  if (*P == '-' || *P == '+') ++P;
  while (P + 1 < End && *P == '0') ++P;
  Out += QLatin1String(P, qsizetype(End - P));
}

void AppendJsonString(QString& Out, const QString& Text) {
  static const char Hex[] = "0123456789abcdef";
  Out += QLatin1Char('"');
  const QChar* Run = Text.constData();
  const QChar* const End = Run + Text.size();
  for (const QChar* P = Run; P < End; ++P) {
    const char16_t U = P->unicode();
    if (U >= 0x20 && U != u'"' && U != u'\\' && U != 0x2028 && U != 0x2029) continue;
    Out.append(Run, P - Run);
    Run = P + 1;
    switch (U) {
      case u'"': Out += QLatin1String("\\\""); continue;
      case u'\\': Out += QLatin1String("\\\\"); continue;
      case u'\b': Out += QLatin1String("\\b"); continue;
      case u'\f': Out += QLatin1String("\\f"); continue;
      case u'\n': Out += QLatin1String("\\n"); continue;
      case u'\r': Out += QLatin1String("\\r"); continue;
      case u'\t': Out += QLatin1String("\\t"); continue;
      default: break;
    }
    const char Escape[] = {'\\', 'u', Hex[(U >> 12) & 15], Hex[(U >> 8) & 15], Hex[(U >> 4) & 15], Hex[U & 15]};
    Out += QLatin1String(Escape, 6);
  }
  Out.append(Run, End - Run);
  Out += QLatin1Char('"');
}

void AppendInteger(QString& Out, long long Value) {
  char Buffer[24];
  const auto [End, Error] = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
  Out += QLatin1String(Buffer, qsizetype(End - Buffer));
}

}  // namespace

QString MarkerNumberText(double Value) {
  QString Out;
  AppendMarkerNumber(Out, Value);
  return Out;
}

QString JsonStringLiteral(const QString& Text) {
  QString Out;
  Out.reserve(Text.size() + 2);
  AppendJsonString(Out, Text);
  return Out;
}

QString GetMarkerJson(const TLiveCamList& List) { return GetMarkerJson(List, 0, List.size()); }

QString GetMarkerJson(const TLiveCamList& List, size_t First, size_t Count) {
  if (First >= List.size() || Count == 0) return QString();
  const size_t End = First + std::min(Count, List.size() - First);
  QString Out;
  Out.reserve(qsizetype(End - First) * 160);
  Out += QLatin1Char('[');
  for (size_t I = First; I < End; ++I) {
    if (I > First) Out += QLatin1Char(',');
    const TLiveCamRec* Rec = List[I].get();
    if (Rec == nullptr) {
      Out += QLatin1String("{}");
      continue;
    }
    Out += QLatin1String("{\"index\":");
    AppendInteger(Out, (long long)I);
    Out += QLatin1String(",\"longitude\":");
    AppendMarkerNumber(Out, double(Rec->Location.Longitude));
    Out += QLatin1String(",\"latitude\":");
    AppendMarkerNumber(Out, double(Rec->Location.Latitude));
    Out += QLatin1String(",\"bearing\":");
    AppendInteger(Out, Rec->Location.Bearing);
    Out += QLatin1String(",\"title\":");
    AppendJsonString(Out, Rec->Title);
    Out += QLatin1String(",\"videoType\":");
    AppendVideoType(Out, Rec->VideoType);
    Out += QLatin1Char('}');
  }
  Out += QLatin1Char(']');
  return Out;
}

QString LiveCamListUrl() {
  const QString Setting = CurrentNetSettings().CameraList;
  const QString Base = WithoutTrailingSlashes(Setting.isEmpty() ? MakerServerUrl() : Setting);
  return Base.isEmpty() ? QString() : Base + QStringLiteral("/ukraine-livecams");
}

bool ReadLiveCamList(const QString& Url, const QString& CameraService, TLiveCamList& List) {
  try {
    const QString Text = GetTextFrom(Url);
    if (Text.isEmpty()) return false;
    return ParseLiveCamJson(Text, List, CameraService);
  } catch (...) {
    LogException(QStringLiteral("SetUkraineLiveCamList"));
    return false;
  }
}

bool SetUkraineLiveCamList() {
  LogDebug(QStringLiteral("SetUkraineLiveCamList"));
  TLiveCamList List;
  if (!ReadLiveCamList(LiveCamListUrl(), CurrentNetSettings().CameraService, List)) return false;
  LiveCamList = std::move(List);
  return true;
}

QString GetVideoLocation(const QString& Url) {
  if (Url.isEmpty()) return QString();
  for (const auto& Cam : LiveCamList)
    if (Cam && Cam->StreamUrl == Url) return Cam->Title;
  return QString();
}
