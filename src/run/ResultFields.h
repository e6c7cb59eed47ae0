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
};

// Every field, in the order of the columns; new fields are only ever added at the end.
const QList<TResultField>& ResultFields();

}  // namespace vistrel
