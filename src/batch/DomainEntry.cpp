/*
 * Turns a line of the list into a URL and a host, and those two into the thumbnail's file name.
 * ParseDomainEntry comes first; MakeThumbnailName then cuts its URL up with SplitUri, picks the
 * pieces the naming mode asks for and makes them fit for a file name. FitFileName is a separate
 * last step, which MakeThumbnailName does not call, for names that are too long. Nothing is kept
 * between calls.
 */
#include "batch/DomainEntry.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QUrl>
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
  // Path "/a/b/" and Document "c.html" give "a/b/c.html".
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
  // Each character is replaced by one hyphen, so the length stays the same: "example.com" becomes
  // "example-com". The extension has to be added after this step, or its full stop would be
  // replaced too.
  constexpr QStringView kReserved = u"/\\?%*:|\"<>.";
  for (QChar& c : body) {
    if (kReserved.contains(c)) c = u'-';
  }
}

// The extension that a shortened name keeps: from its last full stop, when that is near the end.
QString Extension(const QString& name) {
  constexpr qsizetype kMaxExtension = 8;
  const qsizetype dot = name.lastIndexOf(u'.');
  // The full stop counts towards the limit, so at most seven characters may follow it; otherwise
  // the name is treated as having no extension.
  return dot >= 0 && name.size() - dot <= kMaxExtension ? name.sliced(dot) : QString();
}

// In UTF-8 every byte of a character after its first has the bit form 10xxxxxx.
bool IsUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

TDomainEntry ParseDomainEntry(const QString& entry) {
  const qsizetype separator = entry.indexOf(kSchemeSeparator);
  if (separator < 0) return {QStringLiteral("http://") + entry, StripLeadingWww(entry)};
  const QString afterScheme = entry.sliced(separator + kSchemeSeparator.size());
  const qsizetype slash = afterScheme.indexOf(u'/');
  return {entry, StripLeadingWww(slash < 0 ? afterScheme : afterScheme.first(slash))};
}

bool IsSchemeAllowed(const QString& url, bool allowLocalFiles) {
  if (allowLocalFiles) return true;
  const QString scheme = QUrl(url, QUrl::TolerantMode).scheme();
  return scheme == u"http" || scheme == u"https";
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
  // With no slash left lastSlash is -1, so Path is "/" and the whole rest is the Document; for a
  // bare host that is empty.
  parts.Path = u'/' + rest.first(lastSlash + 1);
  parts.Document = rest.sliced(lastSlash + 1);
  if (const qsizetype bookmark = parts.Document.indexOf(u'#'); bookmark >= 0) {
    parts.Document.truncate(bookmark);
  }
  return parts;
}

TNameMode NameModeOf(int itemIndex) {
  // The cast relies on the order of the TNameMode enumerators, which matches the item order. An
  // index of -1 falls back to Domain.
  return itemIndex >= 1 && itemIndex <= 3 ? static_cast<TNameMode>(itemIndex) : TNameMode::Domain;
}

TOutputFormat OutputFormatOf(int itemIndex) {
  return itemIndex == 1 ? TOutputFormat::Png : TOutputFormat::Jpeg;
}

QString MakeThumbnailName(const QString& host, const QString& url, TNameMode nameMode,
                          bool includeQueryParams, TOutputFormat outputFormat) {
  const TUriParts parts = SplitUri(url);
  QString body = NameBody(host, parts, nameMode);
  // Added before the replacement, so that reserved characters in the query are replaced as well.
  if (includeQueryParams) body += parts.Params;
  ReplaceReservedCharacters(body);
  body += outputFormat == TOutputFormat::Png ? u".png" : u".jpg";
  return body;
}

QString FitFileName(const QString& name, qsizetype maxBytes) {
  const QByteArray utf8 = name.toUtf8();
  if (utf8.size() <= maxBytes) return name;
  const QByteArray extension = Extension(name).toUtf8();
  const QByteArray hash =
      '-' + QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex().first(8);
  // For 255 bytes and ".jpg" this keeps 255 - 9 - 4 = 242 bytes. If the first byte cut off
  // continues a character, the cut moves back to where that character starts.
  qsizetype keep = std::max<qsizetype>(0, maxBytes - hash.size() - extension.size());
  while (keep > 0 && IsUtf8Continuation(utf8[keep])) --keep;
  return QString::fromUtf8(utf8.first(keep) + hash + extension);
}

}  // namespace vistrel
