#include "batch/DomainEntry.h"

#include <algorithm>

namespace vistrel {
namespace {

constexpr QStringView kSchemeSeparator = u"://";

QString StripLeadingWww(const QString& host) {
  constexpr QStringView kWww = u"www.";
  return host.startsWith(kWww, Qt::CaseInsensitive) ? host.sliced(kWww.size()) : host;
}

// Path + Document, without the leading "/".
QString PathDocument(const TUriParts& parts) {
  const QString joined = parts.Path + parts.Document;
  return joined.startsWith(u'/') ? joined.sliced(1) : joined;
}

QString NameBody(const QString& host, const TUriParts& parts, TNameMode nameMode) {
  switch (nameMode) {
    case TNameMode::Document:
      return parts.Document;
    case TNameMode::PathDocument:
      return PathDocument(parts);
    case TNameMode::DomainPathDocument:
      return host + PathDocument(parts);
    case TNameMode::Domain:
      break;
  }
  return host;
}

// Characters that cannot stand in a file name on some systems, and the full stop.
void ReplaceReservedCharacters(QString& body) {
  constexpr QStringView kReserved = u"/\\?%*:|\"<>.";
  for (QChar& c : body) {
    if (kReserved.contains(c)) c = u'-';
  }
}

}  // namespace

TDomainEntry ParseDomainEntry(const QString& entry) {
  const qsizetype separator = entry.indexOf(kSchemeSeparator);
  if (separator < 0) return {QStringLiteral("http://") + entry, StripLeadingWww(entry)};
  const QString afterScheme = entry.sliced(separator + kSchemeSeparator.size());
  const qsizetype slash = afterScheme.indexOf(u'/');
  return {entry, StripLeadingWww(slash < 0 ? afterScheme : afterScheme.first(slash))};
}

TUriParts SplitUri(const QString& url) {
  const qsizetype separator = url.indexOf(kSchemeSeparator);
  QString rest = separator < 0 ? url : url.sliced(separator + kSchemeSeparator.size());
  // Backslashes count as slashes up to the query or bookmark.
  const auto queryOrBookmark =
      std::find_if(rest.begin(), rest.end(), [](QChar c) { return c == u'?' || c == u'#'; });
  std::replace(rest.begin(), queryOrBookmark, QChar(u'\\'), QChar(u'/'));
  TUriParts parts;
  if (const qsizetype query = rest.indexOf(u'?'); query >= 0) {
    parts.Params = rest.sliced(query + 1);
    rest.truncate(query);
  }
  const qsizetype authorityEnd = rest.indexOf(u'/');
  rest = authorityEnd < 0 ? QString() : rest.sliced(authorityEnd + 1);
  const qsizetype lastSlash = rest.lastIndexOf(u'/');
  parts.Path = u'/' + rest.first(lastSlash + 1);
  parts.Document = rest.sliced(lastSlash + 1);
  if (const qsizetype bookmark = parts.Document.indexOf(u'#'); bookmark >= 0) {
    parts.Document.truncate(bookmark);
  }
  return parts;
}

TNameMode NameModeOf(int itemIndex) {
  return itemIndex >= 1 && itemIndex <= 3 ? static_cast<TNameMode>(itemIndex) : TNameMode::Domain;
}

TOutputFormat OutputFormatOf(int itemIndex) {
  return itemIndex == 1 ? TOutputFormat::Png : TOutputFormat::Jpeg;
}

QString MakeThumbnailName(const QString& host, const QString& url, TNameMode nameMode,
                          bool includeQueryParams, TOutputFormat outputFormat) {
  const TUriParts parts = SplitUri(url);
  QString body = NameBody(host, parts, nameMode);
  if (includeQueryParams) body += parts.Params;
  ReplaceReservedCharacters(body);
  body += outputFormat == TOutputFormat::Png ? u".png" : u".jpg";
  return body;
}

}  // namespace vistrel
