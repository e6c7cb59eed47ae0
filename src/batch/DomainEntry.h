#pragma once

#include <QString>

namespace vistrel {

// What one line of the domains list stands for: the URL to load and the host that names it.
// An empty host means the entry is skipped.
struct TDomainEntry {
  QString Url;
  QString Host;
};

TDomainEntry ParseDomainEntry(const QString& entry);

// Lists often come from elsewhere, and loading this machine's own files is not the job: only
// http and https URLs are loaded, unless local files are allowed, when any scheme is. The scheme
// is read as the browser reads the URL. A refused entry is failed with kSchemeNotAllowed.
bool IsSchemeAllowed(const QString& url, bool allowLocalFiles);
inline constexpr char16_t kSchemeNotAllowed[] = u"scheme not allowed";

// The parts of a URL that output names are made of.
struct TUriParts {
  QString Path;      // directories, beginning and ending with "/"
  QString Document;  // last path segment, without its "#" bookmark
  QString Params;    // query without its "?", a following "#" bookmark included
};

// Splits a URL of the form scheme://authority/path?query the way names expect it; it is not a
// general URL parser.
TUriParts SplitUri(const QString& url);

// Naming modes (the "Output File Name:" items, in item order) and output formats (the
// "Output Format:" items).
enum class TNameMode { Domain, Document, PathDocument, DomainPathDocument };
enum class TOutputFormat { Jpeg, Png };

// An item index as a mode: an unknown index names by domain.
TNameMode NameModeOf(int itemIndex);
// An item index as a format: any index but the PNG item's gives JPEG.
TOutputFormat OutputFormatOf(int itemIndex);

// The thumbnail's file name, without folder.
QString MakeThumbnailName(const QString& host, const QString& url, TNameMode nameMode,
                          bool includeQueryParams, TOutputFormat outputFormat);

// The longest file name the file systems in use take, in bytes of its UTF-8 form.
constexpr qsizetype kMaxFileNameBytes = 255;

// A name that fits is returned unchanged. A longer one becomes its first bytes (never part of a
// character), "-", 8 hex digits of a hash of the whole name and its extension: the same name
// always gives the same result, and names that differ only beyond the cut stay apart.
QString FitFileName(const QString& name, qsizetype maxBytes = kMaxFileNameBytes);

}  // namespace vistrel
