#include "batch/EntryNames.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace vistrel {
namespace {

// The host with its port and user information, as the entry names it.
QString AuthorityOf(const QString& entry) {
  const QString host = ParseDomainEntry(entry).Host;
  const auto end = std::find_if(host.begin(), host.end(), [](QChar c) {
    return c == u'/' || c == u'\\' || c == u'?' || c == u'#';
  });
  return host.first(end - host.begin());
}

bool IsHostCharacter(QChar c) {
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
  if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
    authority = authority.sliced(at + 1);
  const qsizetype colon = authority.lastIndexOf(u':');
  const qsizetype bracket = authority.lastIndexOf(u']');
  if (colon > bracket) {
    if (!IsPort(authority.sliced(colon + 1))) return false;
    authority = authority.first(colon);
  }
  return IsHostName(authority);
}

QString NumberedName(const QString& name, int number) {
  const qsizetype dot = name.lastIndexOf(u'.');
  const qsizetype stem = dot < 0 ? name.size() : dot;
  return name.first(stem) + u'-' + QString::number(number) + name.sliced(stem);
}

QList<TPlannedName> PlanNames(const QStringList& names, TRepeatedNames repeated) {
  QList<TPlannedName> planned(names.size());
  if (repeated == TRepeatedNames::Overwrite) {
    QHash<QString, qsizetype> last;  // from the end of the list: the last entry of each name
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
      planned[i].Name = names[i];
      if (names[i].isEmpty()) continue;
      if (const auto later = last.constFind(names[i]); later != last.cend()) {
        planned[i].ReplacedBy = *later;
      } else {
        last.insert(names[i], i);
      }
    }
    return planned;
  }
  QSet<QString> taken;
  for (qsizetype i = 0; i < names.size(); ++i) {
    if (names[i].isEmpty()) continue;
    QString name = names[i];
    for (int number = 2; taken.contains(name); ++number) name = NumberedName(names[i], number);
    taken.insert(name);
    planned[i].Name = std::move(name);
  }
  return planned;
}

TNameMode AutoNameMode(const QStringList& entries) {
  for (const QString& entry : entries) {
    const TDomainEntry parsed = ParseDomainEntry(entry);
    const TUriParts parts = SplitUri(parsed.Url);
    if (parts.Path != u"/" || !parts.Document.isEmpty() || !parts.Params.isEmpty())
      return TNameMode::DomainPathDocument;
  }
  return TNameMode::Domain;
}

}  // namespace vistrel
