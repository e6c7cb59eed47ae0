#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "batch/DomainEntry.h"
#include "batch/EntryList.h"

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

// The names the entries of a list write, decided over the whole list before any page is loaded,
// so that a run resumed or split into parts gives every entry the same name again. Only a 64-bit
// digest of each name is held, and only where the plan differs from the names themselves; two
// names of one digest would be taken for one (among ten million names, a chance of about one in
// three hundred thousand).
class TNamePlan {
 public:
  explicit TNamePlan(TRepeatedNames repeated) : repeated_(repeated) {}

  // The next entry of the list, and the name it comes to by the naming rule; an empty name stands
  // for an entry that writes nothing and takes no name.
  void Add(const QString& name);

  // Once every entry is added: the name of the entry at index, whose own name is own.
  QString Name(qsizetype index, const QString& own) const;
  // Overwrite: the index of the last later entry with the same name, or -1.
  qsizetype ReplacedBy(qsizetype index) const;

 private:
  const TRepeatedNames repeated_;
  qsizetype added_ = 0;
  QSet<quint64> taken_;             // Number: the names given so far
  QHash<quint64, int> nextNumber_;  // Number: where the numbers of a repeated name go on
  QHash<qsizetype, int> numbers_;   // Number: the entries that were numbered, by index
  QList<quint64> digests_;          // Overwrite: each entry's name, 0 for none
  QHash<quint64, qsizetype> last_;  // Overwrite: the last entry of each name
};

// "name.jpg" numbered 2: "name-2.jpg".
QString NumberedName(const QString& name, int number);

// Names that tell the pages of a list apart: by domain when every entry is a bare domain (no
// path, no query), by domain, path and document otherwise.
TNameMode AutoNameMode(const TEntryList& entries);

}  // namespace vistrel
