#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace vistrel {

// The JSON a report data file passes to its function: an object written as it stands
// (index.js), or the JSON text in a quoted string after the chunk's number.
inline QJsonObject ReportDataCall(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray text = file.readAll();
  const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
  if (open < 0 || close < open) return {};
  if (text[open + 1] == '{') return QJsonDocument::fromJson(text.mid(open + 1, close - open - 1)).object();
  const qsizetype first = text.indexOf('\'', open), last = text.lastIndexOf('\'', close);
  QByteArray json;
  for (qsizetype i = first + 1; i < last; ++i) json += text[i] == '\\' ? text[++i] : text[i];
  return QJsonDocument::fromJson(json).object();
}

// Every entry of the report data folder dataFolder, in file order, as field -> value.
inline QList<QJsonObject> ReportEntries(const QString& dataFolder) {
  const QJsonObject index = ReportDataCall(QDir(dataFolder).filePath("index.js"));
  QList<QJsonObject> entries;
  for (int chunk = 0; chunk < index.value("chunks").toInt(); ++chunk) {
    const QJsonObject data =
        ReportDataCall(QDir(dataFolder).filePath(QStringLiteral("%1.js").arg(chunk, 4, 10, QChar('0'))));
    const QJsonArray fields = data.value("fields").toArray();
    for (const QJsonValue& row : data.value("rows").toArray()) {
      QJsonObject entry;
      for (qsizetype i = 0; i < fields.size(); ++i) entry.insert(fields[i].toString(), row[i]);
      entries << entry;
    }
  }
  return entries;
}

}  // namespace vistrel
