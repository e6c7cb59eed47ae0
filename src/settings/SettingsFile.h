#pragma once

#include <QString>
#include <QStringList>

#include "core/WatermarkSettings.h"

namespace vistrel {

// What is done to every page: how it is asked for and, once it loaded, before it is drawn; empty
// texts and lists do nothing.
struct TPagePreparation {
  QString Hide;        // selectors of elements hidden, their place kept
  QString Remove;      // selectors of elements taken out of the layout
  QString Click;       // selector of an element clicked
  QString CssFile;     // a style sheet added to the page
  QString ScriptFile;  // a script run in the page
  QString WaitFor;     // selector of an element waited for until it shows, within the time-out
  QString Element;     // selector of the element drawn alone
  bool Dark = false;   // the page is told its reader prefers a dark colour scheme
  // What goes with its requests, as the user wrote them; values may be credentials.
  QStringList Headers;  // "Name: value", sent with each request
  QStringList Cookies;  // "name=value; domain=...; path=...", in its store before it loads
  QString Proxy;        // "scheme://[user:password@]host:port" all traffic goes through

  bool operator==(const TPagePreparation&) const = default;
};

// Every value kept in the settings file. Edit texts are kept exactly as typed; member defaults are
// the values the main window starts with.
struct TSettings {
  QString DomainsFile;  // DefaultSettings fills the two paths
  QString IEWidth = QStringLiteral("1200");
  QString IEHeight = QStringLiteral("800");
  QString OutFolder;
  bool FitMode = false;  // fit into ThumbMaxWidth x ThumbMaxHeight instead of ThumbSize percent
  QString ThumbSize = QStringLiteral("50");
  QString ThumbMaxWidth = QStringLiteral("500");
  QString ThumbMaxHeight = QStringLiteral("400");
  QString LoadTimeout = QStringLiteral("10");
  QString ThumnailDelay = QStringLiteral("0");
  bool CloseOnComplete = false;
  bool RemoveScrollbars = false;
  bool SingleMode = false;  // Domain holds the one entry instead of DomainsFile
  QString Domain;
  bool AutoWidth = false;
  bool AutoHeight = false;
  int OutFileName = 0;  // naming mode 0..3
  int OutFormat = 0;    // 0 JPEG, 1 PNG
  QString JPEGQuality = QStringLiteral("90");
  bool IncludeQueryParams = false;
  bool AddWatermark = false;
  TWatermarkSettings Watermark;
  QStringList UserAgents;
  bool RotateUA = false;
  bool WriteReport = true;    // results.csv and report.html beside the thumbnails
  bool SkipExisting = false;  // resume: an entry whose thumbnail is in Good already is skipped
  int Retries = 0;            // further loads of a page that failed, 0..kMaxRetries
  int Engine = 0;             // the browser of runs: 0 the built-in engine, 1 the system's Chromium
  // Entries in schemes other than http and https (file: and the like) are loaded too.
  bool AllowLocalFiles = false;
  int PageMemoryLimit = 1024;  // MB a page's renderer may use before it is ended; 0: no limit
  int PagesAtOnce = 1;  // pages that load at the same time, 1..kMaxPagesAtOnce, or kAutoPagesAtOnce
  int WaitMode = 0;            // when a page is ready: 0 the loader's fixed pauses, 1 quick
  int QuietMs = 500;           // quick: how long the network must be idle, 0..kMaxQuietMs
  bool PreScroll = true;       // quick, with AutoHeight: scroll through the page first
  // MB the run's processes may use together when it picks its own lane count; 0: half of what
  // is available at its start.
  int MemoryBudget = 0;
  TPagePreparation Preparation;
  QString ScaleFactor = QStringLiteral("1");  // device pixels per CSS pixel: one of kScaleFactors
  // A page of a public address may lead to internal ones (loopback, private, link-local).
  bool AllowInternal = false;
  int Consent = 0;          // a consent banner: 0 kept, 1 declined (else hidden), 2 hidden
  bool FreezeMotion = true;  // quick: animations, videos and the caret stopped before the capture
  bool WriteDatabase = false;  // results.sqlite beside the thumbnails
  bool KeepCapture = false;    // the uncropped page picture beside its thumbnail (name.full.png)
};

// The scale factors pages may be drawn at.
inline constexpr QStringView kScaleFactors[] = {u"1", u"1.5", u"2", u"3"};

inline constexpr int kMaxRetries = 100;
inline constexpr int kMaxPagesAtOnce = 16;
// Pages at once: the run picks how many from its CPU, memory and pace.
inline constexpr int kAutoPagesAtOnce = 0;
inline constexpr int kMaxQuietMs = 60000;

// The user agent a settings file without a user-agent count gives.
inline constexpr char16_t kDefaultUserAgent[] =
    u"Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko";

// The start-up values, with the domains file and output folder in programFolder.
TSettings DefaultSettings(const QString& programFolder);

// The window's start-up values: the list and the thumbnails beside the program when this user
// can write its folder (a copy unpacked somewhere), else in userFolder (an installed program).
TSettings WindowDefaultSettings(const QString& programFolder, const QString& userFolder);

// Where an installed program proposes its list and thumbnails: "Vistrel" in the user's pictures
// folder, else in the home folder.
QString UserWorkFolder();

// Applies the file over the current values: present, usable keys replace them, the rest stay.
// A missing file changes nothing; an unreadable one raises std::runtime_error naming it.
void ReadSettingsFile(const QString& path, TSettings& settings);

// Writes the whole file anew (UTF-8, CR LF), replacing it only once it is complete. Raises
// std::runtime_error naming the file when it cannot be written.
void WriteSettingsFile(const QString& path, const TSettings& settings);

// Whether settings hold what may be a credential: a header, a cookie or a proxy password. A file
// that does is written readable by its owner alone.
bool HoldsSecrets(const TSettings& settings);

// The settings as they may be shown: header values, cookie values and the proxy's password
// replaced by "***".
TSettings SecretsMasked(TSettings settings);

// The text WriteSettingsFile writes, lines ended by CR LF.
QString SettingsFileText(const TSettings& settings);

// Read and write the settings file at its usual place.
void LoadSettings(TSettings& settings);
void SaveSettings(const TSettings& settings);

}  // namespace vistrel
