#pragma once

#include <QString>
#include <QUrl>
#include <memory>

#include "batch/DomainEntry.h"
#include "batch/EntryList.h"
#include "batch/EntryNames.h"
#include "core/Bitmap.h"
#include "core/WatermarkSettings.h"
#include "core/WebBrowser.h"
#include "page/ConsentScripts.h"
#include "page/UserAgents.h"
#include "settings/SettingsFile.h"

namespace vistrel {

struct TSettings;

// The browser a run loads its pages in.
enum class TRunEngine { Builtin = 0, Chromium = 1 };

// How a run decides that a page is ready: the loader's fixed pauses, or what can be observed
// (load and status, complete, fonts ready, a quiet network, two frames).
enum class TWaitMode { Fixed = 0, Quick = 1 };

// Everything one run needs, read and checked once before it starts, so nothing is read from a
// front end while it runs.
struct TRunOptions {
  QString Source;  // the domains file path, or the single domain or URL
  bool IsSingle = false;
  int PageWidth = 1200;  // the viewport every entry is loaded at
  int PageHeight = 800;
  bool FitMode = false;
  int Percent = 50;
  int MaxWidth = 500;
  int MaxHeight = 400;
  bool RemoveScrollbars = false;
  bool AutoWidth = false;
  bool AutoHeight = false;
  QString OutFolder;
  int LoadTimeout = 10000;  // milliseconds
  int LoadDelay = 0;        // milliseconds
  TNameMode NameMode = TNameMode::Domain;
  bool IncludeQueryParams = false;
  TOutputFormat Format = TOutputFormat::Jpeg;
  int JpegQuality = 90;  // 1..100
  TWatermarkSettings WatermarkSettings;
  std::shared_ptr<const TBitmap> Watermark;  // none: no watermark
  TUserAgentRotation UserAgents;
  bool WriteReport = true;       // results.csv and report.html in the output folder
  bool SkipExisting = false;     // an entry whose thumbnail is in Good already is skipped
  int Retries = 0;               // further loads of a page that failed, before it counts as failed
  TRunEngine Engine = TRunEngine::Builtin;
  bool AllowLocalFiles = false;  // entries in schemes other than http and https are loaded too
  int PageMemoryLimit = 1024;    // MB a page's renderer may use; 0: no limit
  // Pages that load, settle and capture at the same time, 1..16, or kAutoPagesAtOnce: as many
  // as the CPU, the memory budget and the pace call for.
  int PagesAtOnce = 1;
  int MemoryBudgetMb = 0;        // with kAutoPagesAtOnce; 0: half of the memory available
  TWaitMode WaitMode = TWaitMode::Fixed;
  int QuietMs = 500;             // quick: how long the network must be idle
  bool PreScroll = true;         // quick, with AutoHeight: scroll through the page first
  bool AllowInternal = false;    // a page of a public address may lead to internal ones
  TConsentMode Consent = TConsentMode::Keep;  // what is done about a consent banner
  bool FreezeMotion = false;     // quick: motion stopped before the capture
  // The entries to run, already read (a front end with its own list rules); empty: the lines of
  // Source, or Source itself when IsSingle.
  TEntryList Entries;
  // What is wrong with the list Entries were read from, for the report; empty when nothing is.
  QString ListWarning;
  // Told apart from other runs into the same folder: results<suffix>.csv, report<suffix>.html.
  QString ReportSuffix;
  // An entry whose file name an earlier one took: written over it, or numbered.
  TRepeatedNames RepeatedNames = TRepeatedNames::Overwrite;
  // The part of Entries this run takes; names are decided over the whole list, so that parts
  // sharing an output folder never take each other's names.
  TShard Shard;
  TPagePreparation Preparation;
  double ScaleFactor = 1;  // device pixels per CSS pixel the pages are drawn at
  bool WriteDatabase = false;  // results.sqlite in the output folder
  bool KeepCapture = false;    // the uncropped page picture beside its thumbnail, as PNG
  // Preparation's texts, read: what goes with each page's requests, and the proxy all its
  // traffic goes through (empty: none).
  QList<TRequestHeader> Headers;
  QList<TPageCookie> Cookies;
  QUrl Proxy;
};

// The options of settings. The texts are converted in this order, so the first that holds no
// whole number is the one reported: the JPEG quality (only for JPEG, then clamped to 1..100),
// the page size, the percent, the maximum width and height, the load time-out and the delay.
// The watermark picture is not loaded here. Headers, cookies and a proxy that cannot be read are
// left out: the front ends refuse them first.
TRunOptions RunOptionsFrom(const TSettings& settings);

}  // namespace vistrel
