/*
 * Checks whether entries can be addresses, and settles which file name each entry of a list gets.
 * TNamePlan is filled by calling Add once per entry in list order, as entries are known by their
 * position; Name and ReplacedBy are asked afterwards. It works with digests alone, so Name needs
 * the entry's own name handed in again.
 */
#include "batch/EntryNames.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace vistrel {
namespace {

// The host with its port and user information, as the entry names it.
QString AuthorityOf(const QString& entry) {
  // The parsed host can still carry a path, query or bookmark when the entry has no scheme, so it
  // is cut at the first of their marks.
  const QString host = ParseDomainEntry(entry).Host;
  const auto end = std::find_if(host.begin(), host.end(), [](QChar c) {
    return c == u'/' || c == u'\\' || c == u'?' || c == u'#';
  });
  return host.first(end - host.begin());
}

bool IsHostCharacter(QChar c) {
  // Letters of any script count, so internationalized names pass.
  return c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_';
}

bool IsHostName(QStringView host) {
  if (host.startsWith(u'[')) {
    // An IPv6 address.
    if (!host.endsWith(u']') || host.size() < 3) return false;
    return std::all_of(host.begin() + 1, host.end() - 1, [](QChar c) {
      return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f') || c == u':' || c == u'.';
    });
  }
  // all_of is true for an empty name, so the second test is what refuses it, along with names made
  // of punctuation only, such as "...".
  return std::all_of(host.begin(), host.end(), IsHostCharacter) &&
         std::any_of(host.begin(), host.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

bool IsPort(QStringView port) {
  return !port.isEmpty() && port.size() <= 5 &&
         std::all_of(port.begin(), port.end(), [](QChar c) { return c.isDigit(); });
}

}  // namespace

bool IsAddress(const QString& entry) {
  const QString whole = AuthorityOf(entry);
  QStringView authority = whole;
  // User information may hold what it likes but blanks; the host is what follows it.
  if (authority.contains(u' ') || authority.contains(u'\t')) return false;
  // The last "@" is the one that ends the user information, which may contain others.
  if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
    authority = authority.sliced(at + 1);
  const qsizetype colon = authority.lastIndexOf(u':');
  const qsizetype bracket = authority.lastIndexOf(u']');
  // Only a colon after the bracket starts a port: in "[::1]:8080" the colon at 5 follows the
  // bracket at 4, while in "[::1]" the last colon lies inside. With neither present both are -1
  // and the step is skipped.
  if (colon > bracket) {
    if (!IsPort(authority.sliced(colon + 1))) return false;
    authority = authority.first(colon);
  }
  return IsHostName(authority);
}

QString NumberedName(const QString& name, int number) {
  // The number goes before the last full stop, or at the end of a name without one.
  const qsizetype dot = name.lastIndexOf(u'.');
  const qsizetype stem = dot < 0 ? name.size() : dot;
  return name.first(stem) + u'-' + QString::number(number) + name.sliced(stem);
}

namespace {

quint64 NameDigest(const QString& name) {
  if (name.isEmpty()) return 0;
  // A fixed seed keeps the digest apart from Qt's random per-process seed. 0 is reserved for the
  // empty name, so a real digest of 0 is moved to 1.
  const quint64 digest = qHash(name, size_t{0x5EED});
  return digest == 0 ? 1 : digest;
}

}  // namespace

// Numbered names are tried from where the last entry of the same name stopped: every name tried
// before was taken, and still is.
void TNamePlan::Add(const QString& name) {
  const qsizetype index = added_++;
  const quint64 digest = NameDigest(name);
  if (repeated_ == TRepeatedNames::Overwrite) {
    // Appended even when it is 0, so that positions in digests_ match the entry indexes.
    digests_.append(digest);
    if (digest != 0) last_.insert(digest, index);
    return;
  }
  if (digest == 0) return;
  if (!taken_.contains(digest)) {
    taken_.insert(digest);
    return;
  }
  // Of three entries "a.jpg" the first keeps its name, the second gets "a-2.jpg" and the third
  // starts at 3. If "a-2.jpg" was already taken by an earlier entry, the second goes on to
  // "a-3.jpg".
  int number = nextNumber_.value(digest, 2);
  quint64 numbered = NameDigest(NumberedName(name, number));
  while (taken_.contains(numbered)) numbered = NameDigest(NumberedName(name, ++number));
  // The numbered name counts as taken too, so a later entry whose own name is "a-2.jpg" is
  // numbered in its turn.
  taken_.insert(numbered);
  nextNumber_.insert(digest, number + 1);
  numbers_.insert(index, number);
}

QString TNamePlan::Name(qsizetype index, const QString& own) const {
  const auto number = numbers_.constFind(index);
  return number == numbers_.cend() ? own : NumberedName(own, *number);
}

qsizetype TNamePlan::ReplacedBy(qsizetype index) const {
  // An index outside the list gives 0, and so does every index under Number, where digests_ stays
  // empty; the answer is then -1.
  const quint64 digest = digests_.value(index);
  if (digest == 0) return -1;
  const qsizetype last = last_.value(digest, index);
  return last == index ? -1 : last;
}

TNameMode AutoNameMode(const TEntryList& entries) {
  for (const TListEntry& entry : entries) {
    const TDomainEntry parsed = ParseDomainEntry(entry.Text);
    const TUriParts parts = SplitUri(parsed.Url);
    // One entry with more than a host settles it for the whole list. A closing slash or a bookmark
    // alone does not count, and an empty list is named by domain.
    if (parts.Path != u"/" || !parts.Document.isEmpty() || !parts.Params.isEmpty())
      return TNameMode::DomainPathDocument;
  }
  return TNameMode::Domain;
}

}  // namespace vistrel
