/*
 * Builds the table through which an entry's result is read and written field by field, so that the
 * CSV, JSON and report code can loop over it instead of naming members. Small factories turn an
 * accessor for one member into a matching getter and setter. Unknown numbers and empty lists leave
 * as JSON null and come back as the member's own mark for unknown or as an empty list.
 */
#include "run/ResultFields.h"

#include <QJsonArray>
#include <climits>
#include <type_traits>
#include <utility>

namespace vistrel {

namespace {

using TKind = TResultField::TKind;

// With knownFrom 1 an HTTP status of 0 becomes null; with knownFrom 0 a request count of 0 stays 0
// and only -1 becomes null.
QJsonValue Known(qint64 value, qint64 knownFrom) {
  return value < knownFrom ? QJsonValue() : QJsonValue(value);
}

QJsonValue JsonList(const QStringList& list) {
  return list.isEmpty() ? QJsonValue() : QJsonValue(QJsonArray::fromStringList(list));
}

// Null or any other value that is no array gives an empty list, the reverse of JsonList; an item
// that is no string becomes an empty one.
QStringList ListOf(const QJsonValue& value) {
  QStringList list;
  for (const QJsonValue& item : value.toArray()) list << item.toString();
  return list;
}

// Only null or a missing value gives unknown; a value of another type, such as a string, gives 0.
qint64 Int64Of(const QJsonValue& value, qint64 unknown) {
  return value.isNull() || value.isUndefined() ? unknown : value.toInteger();
}

template <typename GetText, typename SetText>
TResultField TextField(const char* name, GetText get, SetText set) {
  // The same get serves both as Get, wrapped in a JSON value, and as GetText, so the two ways of
  // reading cannot differ.
  return {QString::fromLatin1(name), TKind::Text,
          [get](const TEntryResult& r) -> QJsonValue { return get(r); },
          [set](TEntryResult& r, const QJsonValue& v) { set(r, v.toString()); }, get, set};
}

// at: the member of a result the field is, from a result or a const one.
template <typename At>
TResultField Text(const char* name, At at) {
  // The accessor is a generic lambda: on a const result it yields a const reference to read, on
  // any other a reference to assign to.
  return TextField(
      name, [at](const TEntryResult& r) -> QString { return at(r); },
      [at](TEntryResult& r, QString text) { at(r) = std::move(text); });
}

template <typename At>
TResultField List(const char* name, At at) {
  // GetText and SetText stay null for this kind, so callers must check Kind before using them.
  return {QString::fromLatin1(name), TKind::Json,
          [at](const TEntryResult& r) { return JsonList(at(r)); },
          [at](TEntryResult& r, const QJsonValue& v) { at(r) = ListOf(v); }};
}

// Values below knownFrom stand for unknown, which is read back as unknown.
template <typename At>
TResultField Number(const char* name, At at, qint64 knownFrom, qint64 unknown) {
  return {QString::fromLatin1(name), TKind::Integer,
          [at, knownFrom](const TEntryResult& r) { return Known(at(r), knownFrom); },
          [at, unknown](TEntryResult& r, const QJsonValue& v) {
            // at(r) is a reference, so the reference is stripped to get the member's own type, to
            // which the 64-bit value is then cast.
            at(r) = static_cast<std::remove_reference_t<decltype(at(r))>>(Int64Of(v, unknown));
          }};
}

QList<TResultField> MakeFields() {
  // No qint64 is below this, so Known never turns such a field into null and a 0 is written as 0.
  constexpr qint64 kAlways = LLONG_MIN;
  // The CSV reader matches columns to fields by position: it takes index 4 as the outcome and
  // accepts headers that end early, from the first 13 names (line to timestamp) on. A field put in
  // between would make it refuse files written before.
  return {
      Number("line", [](auto& r) -> auto& { return r.Line; }, kAlways, 0),
      Text("entry", [](auto& r) -> auto& { return r.Entry; }),
      Text("url", [](auto& r) -> auto& { return r.Url; }),
      Text("final_url", [](auto& r) -> auto& { return r.FinalUrl; }),
      TextField(
          "outcome", [](const TEntryResult& r) { return OutcomeName(r.Outcome); },
          [](TEntryResult& r, const QString& name) {
            // The CSV reader refuses an unknown outcome name before it gets here; ResultOfJson
            // does not, so there such a name is read as Failed.
            r.Outcome = OutcomeNamed(name).value_or(TEntryOutcome::Failed);
          }),
      Text("reason", [](auto& r) -> auto& { return r.Reason; }),
      Number("http_status", [](auto& r) -> auto& { return r.HttpStatus; }, 1, 0),
      Text("file", [](auto& r) -> auto& { return r.File; }),
      Number("load_ms", [](auto& r) -> auto& { return r.LoadMs; }, kAlways, 0),
      Number("capture_ms", [](auto& r) -> auto& { return r.CaptureMs; }, kAlways, 0),
      Number("total_ms", [](auto& r) -> auto& { return r.TotalMs; }, kAlways, 0),
      Number("attempt", [](auto& r) -> auto& { return r.Attempt; }, kAlways, 0),
      Text("timestamp", [](auto& r) -> auto& { return r.Timestamp; }),
      {QStringLiteral("carried"), TKind::Flag,
       [](const TEntryResult& r) -> QJsonValue { return r.Carried; },
       [](TEntryResult& r, const QJsonValue& v) { r.Carried = v.toBool(); }},
      Number("lanes", [](auto& r) -> auto& { return r.Lanes; }, 1, 0),
      Text("title", [](auto& r) -> auto& { return r.Facts.Title; }),
      List("redirects", [](auto& r) -> auto& { return r.Facts.Redirects; }),
      Text("content_type", [](auto& r) -> auto& { return r.Facts.ContentType; }),
      {QStringLiteral("headers"), TKind::Json,
       [](const TEntryResult& r) -> QJsonValue {
         return r.Facts.Headers.isEmpty() ? QJsonValue() : QJsonValue(r.Facts.Headers);
       },
       [](TEntryResult& r, const QJsonValue& v) { r.Facts.Headers = v.toObject(); }},
      Text("server_ip", [](auto& r) -> auto& { return r.Facts.ServerIp; }),
      Text("tls_protocol", [](auto& r) -> auto& { return r.Facts.TlsProtocol; }),
      Text("tls_subject", [](auto& r) -> auto& { return r.Facts.TlsSubject; }),
      Text("tls_issuer", [](auto& r) -> auto& { return r.Facts.TlsIssuer; }),
      List("tls_names", [](auto& r) -> auto& { return r.Facts.TlsNames; }),
      Text("tls_expires", [](auto& r) -> auto& { return r.Facts.TlsExpires; }),
      Number("bytes_received", [](auto& r) -> auto& { return r.Facts.BytesReceived; }, 0, -1),
      Number("requests", [](auto& r) -> auto& { return r.Facts.Requests; }, 0, -1),
      Number("console_errors", [](auto& r) -> auto& { return r.Facts.ConsoleErrors; }, 0, -1),
      List("console_first", [](auto& r) -> auto& { return r.Facts.FirstConsoleErrors; }),
      Text("phash", [](auto& r) -> auto& { return r.PerceptualHash; }),
      Text("engine", [](auto& r) -> auto& { return r.Facts.Engine; }),
      Text("engine_version", [](auto& r) -> auto& { return r.Facts.EngineVersion; }),
      Text("capture", [](auto& r) -> auto& { return r.Capture; }),
      Text("consent", [](auto& r) -> auto& { return r.Consent; }),
  };
}

}  // namespace

const QList<TResultField>& ResultFields() {
  // Built on the first call and kept until the program ends. The report writer holds pointers to
  // the elements, so the list must not be changed or rebuilt.
  static const QList<TResultField> fields = MakeFields();
  return fields;
}

}  // namespace vistrel
