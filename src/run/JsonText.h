#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace vistrel {

// Compact JSON text, the bytes a QJsonDocument writes, appended to out without a document
// between: results write a great many small values.

// text as a JSON string: quotes, backslashes and control characters escaped, the rest as UTF-8
// (a lone surrogate half as "?", as in results.csv).
void AppendJsonString(QByteArray& out, const QString& text);
// value as JSON text; null for undefined.
void AppendJson(QByteArray& out, const QJsonValue& value);

}  // namespace vistrel
