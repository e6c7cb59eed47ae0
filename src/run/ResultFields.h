#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>

#include "run/EntryResult.h"

namespace vistrel {

// A field of an entry's result, under one name in results.csv, the JSON lines and the database.
struct TResultField {
  enum class TKind {
    Integer,  // a whole number, or null when unknown
    Text,
    Flag,     // true or false
    Json      // a list or an object, or null when empty
  };
  QString Name;
  TKind Kind;
  std::function<QJsonValue(const TEntryResult& result)> Get;
  std::function<void(TEntryResult& result, const QJsonValue& value)> Set;
  // Text fields only: the text itself, without a JSON value between (a merge reads and writes a
  // great many).
  std::function<QString(const TEntryResult& result)> GetText = nullptr;
  std::function<void(TEntryResult& result, QString text)> SetText = nullptr;
};

// Every field, in the order of the columns; new fields are only ever added at the end.
const QList<TResultField>& ResultFields();

}  // namespace vistrel
