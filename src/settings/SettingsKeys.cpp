/*
 * Holds the help text of the settings keys and renders it in two forms, a commented settings file
 * and a Markdown table. CommentedSettingsText takes the key=value lines that SettingsFileText
 * produces, maps each line to a help key with HelpKeyOf and writes it below its wrapped meaning.
 * Both outputs walk kKeyHelp from top to bottom, so the order of that table is the order of what
 * they write. Lines and help meet by key text alone, so the table and SettingsFileText have to
 * agree on spelling.
 */
#include "settings/SettingsKeys.h"

#include <QStringList>
#include <algorithm>

#include "settings/TextFile.h"

namespace vistrel {
namespace {

constexpr qsizetype kCommentWidth = 77;  // "# " in front makes 79
// Keys written as prefix1, prefix2, ...; one help covers each list.
constexpr QStringView kNumberedPrefixes[] = {u"UserAgents", u"RequestHeaders", u"Cookies"};
// Ends a table key that stands for a whole numbered list. HelpKeyOf appends it to a prefix and
// ExampleLine strips it again. A new list needs both its prefix above and a "prefix<n>" entry
// below; with either missing, its lines land at the end of the file without help.
constexpr QStringView kNumberMark = u"<n>";

// Keys must be unique, as a repeated one would write its lines twice. They must also equal the
// written names letter for letter: otherwise the entry shows as a commented-out example while the
// real line moves to the end without help. A meaning goes into a Markdown cell as it is, so it can
// hold no vertical bar or line break.
const TSettingsKeyHelp kKeyHelp[] = {
    {u"DomainsFile", u"Domains/URLs file: a text file with one domain or URL per line (path)"},
    {u"IEWidth", u"Web page (browser viewport) width, in pixels"},
    {u"IEHeight", u"Web page (browser viewport) height, in pixels"},
    {u"OutFolder", u"Output folder (path); thumbnails go to its Good and Failed subfolders"},
    {u"ThumbSizeMode",
     u"Thumbnail size: 0 a percentage of the captured page (ThumbSize), 1 fit into "
     u"ThumbMaxWidth x ThumbMaxHeight"},
    {u"ThumbSize", u"Thumbnail size as a percentage of the captured page, 1 to 100"},
    {u"ThumbMaxWidth", u"Largest thumbnail width when ThumbSizeMode is 1, in pixels"},
    {u"ThumbMaxHeight", u"Largest thumbnail height when ThumbSizeMode is 1, in pixels"},
    {u"LoadTimeout",
     u"Time a page may take to load, in seconds; a page that takes longer counts as failed"},
    {u"ThumnailDelay", u"Extra wait after a page has loaded, before its capture, in seconds"},
    {u"CloseOnComplete", u"1 closes the window when a run has finished, 0 keeps it open"},
    {u"RemoveScrollbars", u"1 hides the page's scroll bars before the capture, 0 keeps them"},
    {u"Mode", u"Entries: 0 the lines of DomainsFile, 1 the single entry in Domain"},
    {u"Domain", u"The single domain or URL used when Mode is 1"},
    {u"AutoWidth",
     u"1 widens the page to its content width and trims uniform side margins, 0 keeps IEWidth"},
    {u"AutoHeight",
     u"1 captures the page's whole height and trims uniform top and bottom margins, 0 keeps "
     u"IEHeight"},
    {u"OutFileName",
     u"Thumbnail names: 0 domain, 1 document, 2 path + document, 3 domain + path + document"},
    {u"OutFormat", u"Thumbnail format: 0 JPEG (.jpg), 1 PNG (.png)"},
    {u"JPEGQuality", u"JPEG quality, 1 (smallest) to 100 (best); values outside are clamped"},
    {u"IncludeQueryParams", u"1 keeps the URL's query in thumbnail names, 0 drops it"},
    {u"AddWatermark", u"1 blends the watermark image into every thumbnail, 0 adds none"},
    {u"WatermarkFile", u"Watermark image: a .png, .jpg, .jpeg or .bmp file (path)"},
    {u"WatermarkAlpha", u"Watermark opacity, in percent from 0 (invisible) to 100 (opaque)"},
    {u"WatermarkHAlign", u"Watermark placement across: 0 left, 1 center, 2 right"},
    {u"WatermarkVAlign", u"Watermark placement down: 0 top, 1 center, 2 bottom"},
    {u"WatermarkHIndent", u"Watermark distance from the left or right edge, in pixels"},
    {u"WatermarkVIndent", u"Watermark distance from the top or bottom edge, in pixels"},
    {u"WatermarkCustonTrColor",
     u"1 makes the watermark's pixels of WatermarkTrColor transparent, 0 draws them all"},
    {u"WatermarkTrColor",
     u"Transparent watermark colour as the decimal value of 0x00BBGGRR (red 255, green 65280, "
     u"blue 16711680)"},
    {u"UserAgentsN",
     u"Number of user agents that follow; without this key the list is one default user agent"},
    {u"UserAgents<n>", u"User agent number n, counted from 1"},
    {u"RotateUA",
     u"1 sends the user agents in turn, one per page; 0 sends the engine's own user agent"},
    {u"WriteReport",
     u"1 writes results.csv and report.html beside Good and Failed, entry by entry; 0 writes "
     u"neither"},
    {u"SkipExisting",
     u"1 skips an entry whose thumbnail is in Good already (resumes a run that was cut short); 0 "
     u"loads every entry"},
    {u"Retries", u"Further loads of a page that failed before it is filed under Failed, 0 to 100"},
    {u"Engine",
     u"The browser of runs: 0 the built-in engine, 1 the system's Chromium (Debian package "
     u"chromium-headless-shell)"},
    {u"AllowLocalFiles",
     u"1 also loads entries that are not http or https (file: and others); 0 files them as "
     u"failed with \"scheme not allowed\""},
    {u"PageMemoryLimit",
     u"Memory a page's renderer may use, in megabytes; past it the page fails with \"memory "
     u"limit\"; 0 sets no limit"},
    {u"PagesAtOnce",
     u"Pages that load, settle and are captured at the same time, 1 to 16; 1 loads one after "
     u"another; 0 lets the run choose from its CPU, memory and pace (1 to 32)"},
    {u"WaitMode",
     u"When a page is captured: 0 after the loader's fixed pauses, 1 as soon as it is ready "
     u"(loaded, fonts ready, the network quiet for QuietMs)"},
    {u"QuietMs",
     u"With WaitMode 1: how long no request of the page may be in flight before its capture, in "
     u"milliseconds, 0 to 60000"},
    {u"PreScroll",
     u"With WaitMode 1 and AutoHeight 1: 1 scrolls through the page once before the capture so "
     u"that lazy images load, 0 does not"},
    {u"MemoryBudget",
     u"With PagesAtOnce 0: megabytes the run's processes may use together; 0 takes half of the "
     u"memory available when the run starts"},
    {u"HideSelectors",
     u"CSS selectors of elements hidden before the capture, their place kept (a, b: both)"},
    {u"RemoveSelectors", u"CSS selectors of elements taken out of the page before the capture"},
    {u"ClickSelector", u"CSS selector of an element clicked before the capture"},
    {u"PageCssFile", u"A style sheet added to every page before the capture (path)"},
    {u"PageScriptFile", u"A script run in every page before the capture (path)"},
    {u"WaitForSelector",
     u"CSS selector of an element the capture waits for until it shows, within LoadTimeout; "
     u"a page where it never shows counts as timed out"},
    {u"ElementSelector",
     u"CSS selector of the element the thumbnail shows alone; the whole page when it matches "
     u"nothing"},
    {u"ScaleFactor",
     u"Device pixels per CSS pixel the page is drawn at before it is shrunk: 1, 1.5, 2 or 3; "
     u"the page is laid out at IEWidth either way"},
    {u"AllowInternal",
     u"1 lets a page of a public address lead to loopback, private, link-local and other "
     u"internal addresses; 0 fails it with \"internal address\""},
    {u"Consent",
     u"A cookie-consent banner before the capture: 0 keeps it, 1 declines it where its platform "
     u"is known and hides it otherwise, 2 hides it and its backdrop without answering"},
    {u"FreezeMotion",
     u"With WaitMode 1: 1 stops animations, transitions and videos and hides the caret before "
     u"the capture, so that a page gives the same thumbnail twice; 0 does not"},
    {u"WriteDatabase",
     u"1 writes results.sqlite beside Good and Failed, entry by entry, with what was learnt of "
     u"each page; 0 writes none"},
    {u"KeepCapture",
     u"1 keeps the uncropped page picture beside each thumbnail (name.full.png); 0 keeps none"},
    {u"DarkMode", u"1 tells every page that its reader prefers a dark colour scheme"},
    {u"RequestHeadersN", u"Number of request headers that follow"},
    {u"RequestHeaders<n>",
     u"Header number n, \"Name: value\", sent with each of a page's requests. A file that holds "
     u"headers, cookies or a proxy password is readable by its owner alone"},
    {u"CookiesN", u"Number of cookies that follow"},
    {u"Cookies<n>",
     u"Cookie number n, \"name=value; domain=...; path=...\", in every page's store before it "
     u"loads; without domain it belongs to the page's own host"},
    {u"Proxy",
     u"Proxy all pages' traffic goes through: http://, https:// or socks5://, with "
     u"user:password@ when it asks for them"},
};

// The help key that covers a written line: UserAgents1, UserAgents2, ... share one.
QString HelpKeyOf(const QString& line) {
  // The first '=' ends the key, so a value may hold more of them: "Cookies1=a=b; path=/" gives
  // Cookies1. Without any '=' indexOf returns -1, which the max turns into an empty key, because
  // first() takes no negative length.
  const QString key = line.first(std::max<qsizetype>(0, line.indexOf(u'=')));
  for (QStringView prefix : kNumberedPrefixes) {
    // The start is capped since sliced() must not begin past the end of a shorter key: for "Mode"
    // and the ten letters of UserAgents it is min(4, 10) = 4, which leaves an empty rest.
    const QStringView number = QStringView(key).sliced(std::min(key.size(), prefix.size()));
    // UserAgents12 becomes UserAgents<n>, while UserAgentsN keeps its own help because N is no
    // digit. The test for an empty rest is needed because all_of is true for an empty range, which
    // would take a bare "UserAgents" for a numbered key.
    if (key.startsWith(prefix) && !number.isEmpty() &&
        std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }))
      return prefix.toString() + kNumberMark.toString();
  }
  return key;
}

// Expects a result of HelpKeyOf, not a raw key: the table has "Cookies<n>" but no "Cookies2". The
// comparison is case-sensitive.
bool HasHelp(const QString& helpKey) {
  return std::any_of(std::begin(kKeyHelp), std::end(kKeyHelp),
                     [&](const TSettingsKeyHelp& help) { return help.Key == helpKey; });
}

// "Cookies<n>" loses its three-character mark and becomes "Cookies1="; "Proxy" becomes "Proxy=".
// The caller puts the '#' in front.
QString ExampleLine(QStringView key) {
  const QString name = key.toString();
  return (name.endsWith(kNumberMark) ? name.chopped(kNumberMark.size()) + u'1' : name) + u'=';
}

}  // namespace

// The span refers to the static table, so it stays valid after the call.
std::span<const TSettingsKeyHelp> SettingsKeyHelp() { return kKeyHelp; }

// Goes over the same lines twice: first to place them under their help, then to pick up those that
// no help covers, so that no setting is lost.
QString CommentedSettingsText(const TSettings& settings) {
  // Splitting at CR LF removes both characters, so no CR is left in a result whose lines end in
  // LF. Without SkipEmptyParts the empty piece after a final break would count as a line without a
  // key and add blank lines at the end.
  const QStringList lines =
      SettingsFileText(settings).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  QString text = QStringLiteral(
      "# Vistrel settings: key=value lines; lines starting with # are ignored.\n"
      "# Use with vistrel -config FILE or vistrel-batch --config FILE.\n");
  for (const TSettingsKeyHelp& help : kKeyHelp) {
    text += u'\n';
    // Each wrapped piece gets its own "# ", since a continuation without it would not be ignored
    // when the file is read.
    for (const QString& line : WrapWords(help.Meaning.toString(), kCommentWidth)) {
      text += QStringLiteral("# %1\n").arg(line);
    }
    // Stays false when the settings text has no line for this help, as for a list without entries.
    bool written = false;
    // There is no break after a match because one numbered help can cover several lines:
    // UserAgents1 to UserAgents3 come out below a single comment, in the order they were written.
    for (const QString& line : lines) {
      if (HelpKeyOf(line) != help.Key) continue;
      text += line + u'\n';
      written = true;
    }
    // Gives "#Proxy=", which shows the key's name without setting it.
    if (!written) text += u'#' + ExampleLine(help.Key) + u'\n';
  }
  // Keys that have no help yet still belong in the file.
  for (const QString& line : lines) {
    // A line without '=' has an empty help key and so ends up here too, unchanged.
    if (!HasHelp(HelpKeyOf(line))) text += u'\n' + line + u'\n';
  }
  return text;
}

QString SettingsKeyTableMarkdown() {
  QString table = QStringLiteral("| Key | Meaning |\n|---|---|\n");
  for (const TSettingsKeyHelp& help : kKeyHelp) {
    // The arg() with two arguments fills both places in one pass, so a "%2" inside a key or
    // meaning would stay text. The backticks keep the <n> of numbered keys from being taken for an
    // HTML tag.
    table += QStringLiteral("| `%1` | %2 |\n").arg(help.Key, help.Meaning);
  }
  return table;
}

}  // namespace vistrel
