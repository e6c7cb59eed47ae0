/*
 * Appends strings and JSON values as compact text to the caller's byte array, leaving what it
 * already holds. AppendJson recurses through arrays and objects and passes strings and member
 * names alike to AppendJsonString, so both are escaped the same way.
 */
#include "run/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vistrel {

void AppendJsonString(QByteArray& out, const QString& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const QByteArray utf8 = text.toUtf8();
  out += '"';
  // Start of the bytes not yet copied; they are appended in one piece at the next escape or the
  // end.
  qsizetype start = 0;
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    // Unsigned, because the bytes of multi-byte UTF-8 characters could be negative as plain char
    // and pass for control characters.
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(QByteArrayView(utf8).sliced(start, i - start));
    start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // One hex digit for each half of the byte: 0x1F ends in 1f.
      default: out.append("\\u00").append(kHex[c >> 4]).append(kHex[c & 0xF]);
    }
  }
  out.append(QByteArrayView(utf8).sliced(start));
  out += '"';
}

// Numbers are rare inside lists and objects: the JSON writer itself writes them, as it tells
// whole numbers from the others.
void AppendJson(QByteArray& out, const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String:
      AppendJsonString(out, value.toString());
      return;
    case QJsonValue::Bool:
      out += value.toBool() ? "true" : "false";
      return;
    case QJsonValue::Double:
      // The number is written inside an array and the brackets are cut off again: [1.5] leaves
      // 1.5.
      out += QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).chopped(1).sliced(1);
      return;
    case QJsonValue::Array: {
      out += '[';
      const QJsonArray array = value.toArray();
      for (qsizetype i = 0; i < array.size(); ++i) {
        if (i > 0) out += ',';
        AppendJson(out, array[i]);
      }
      out += ']';
      return;
    }
    case QJsonValue::Object: {
      out += '{';
      const QJsonObject object = value.toObject();
      for (auto member = object.begin(); member != object.end(); ++member) {
        if (member != object.begin()) out += ',';
        AppendJsonString(out, member.key());
        out += ':';
        AppendJson(out, member.value());
      }
      out += '}';
      return;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
      break;
  }
  out += "null";
}

}  // namespace vistrel
