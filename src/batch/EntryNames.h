#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "batch/DomainEntry.h"

namespace vistrel {

// Whether an entry can be loaded at all: its host is no empty name, holds no blank and only
// what a host name, an address in brackets, a port or user information may hold. A list line
// that fails this is skipped with kNotAnAddress as its reason.
bool IsAddress(const QString& entry);
inline constexpr char16_t kNotAnAddress[] = u"not an address";

// What a run does when two entries of its list come to the same file name.
enum class TRepeatedNames {
  Overwrite,  // the later entry writes over the earlier one's file
  Number,     // the later entry gets the name numbered: "name-2.jpg", "name-3.jpg", ...
};

// The name an entry writes, decided over the whole list before any page is loaded, so that a run
// resumed or split into parts gives every entry the same name again.
struct TPlannedName {
  QString Name;
  int ReplacedBy = -1;  // Overwrite: the index of the last later entry with the same name, or -1
};

// names: the name each entry of the list comes to by the naming rule, in list order; an empty
// name stands for an entry that writes nothing and takes no name.
QList<TPlannedName> PlanNames(const QStringList& names, TRepeatedNames repeated);

// "name.jpg" numbered 2: "name-2.jpg".
QString NumberedName(const QString& name, int number);

// Names that tell the pages of a list apart: by domain when every entry is a bare domain (no
// path, no query), by domain, path and document otherwise.
TNameMode AutoNameMode(const QStringList& entries);

}  // namespace vistrel
