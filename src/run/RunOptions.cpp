/*
 * Turns the settings, many of them text or plain numbers, into the typed options a run works from.
 * One pass converts sizes and times, maps numbers to enumerations and parses the headers, cookies
 * and proxy. Fields it does not set, such as Entries, Shard and Watermark, keep their defaults
 * until a caller fills them.
 */
#include "run/RunOptions.h"

#include <algorithm>

#include "run/RunClock.h"
#include "settings/PageRequests.h"
#include "settings/SettingsFile.h"
#include "settings/WholeNumber.h"

namespace vistrel {

TRunOptions RunOptionsFrom(const TSettings& settings) {
  TRunOptions options;
  options.Format = OutputFormatOf(settings.OutFormat);
  // For other formats the quality text is not read and the default of 90 stays; for JPEG, 150
  // becomes 100.
  if (options.Format == TOutputFormat::Jpeg)
    options.JpegQuality = std::clamp(StrToInt(settings.JPEGQuality), 1, 100);
  options.Source = settings.SingleMode ? settings.Domain : settings.DomainsFile;
  options.IsSingle = settings.SingleMode;
  options.PageWidth = StrToInt(settings.IEWidth);
  options.PageHeight = StrToInt(settings.IEHeight);
  options.FitMode = settings.FitMode;
  // Only the sizes of the mode in use: the others may hold anything.
  if (options.FitMode) {
    options.MaxWidth = StrToInt(settings.ThumbMaxWidth);
    options.MaxHeight = StrToInt(settings.ThumbMaxHeight);
  } else {
    options.Percent = StrToInt(settings.ThumbSize);
  }
  options.RemoveScrollbars = settings.RemoveScrollbars;
  options.AutoWidth = settings.AutoWidth;
  options.AutoHeight = settings.AutoHeight;
  options.OutFolder = settings.OutFolder;
  // The settings hold seconds, the options milliseconds: 10 becomes 10000.
  options.LoadTimeout = SecondsToMilliseconds(StrToInt(settings.LoadTimeout));
  options.LoadDelay = SecondsToMilliseconds(StrToInt(settings.ThumnailDelay));
  options.NameMode = NameModeOf(settings.OutFileName);
  options.IncludeQueryParams = settings.IncludeQueryParams;
  options.WatermarkSettings = settings.Watermark;
  options.UserAgents = {settings.UserAgents, settings.RotateUA};
  options.WriteReport = settings.WriteReport;
  options.WriteDatabase = settings.WriteDatabase;
  options.KeepCapture = settings.KeepCapture;
  options.SkipExisting = settings.SkipExisting;
  options.Retries = settings.Retries;
  // A number other than 1 means the built-in browser; WaitMode below falls back to Fixed in the
  // same way.
  options.Engine = settings.Engine == 1 ? TRunEngine::Chromium : TRunEngine::Builtin;
  options.AllowLocalFiles = settings.AllowLocalFiles;
  options.PageMemoryLimit = settings.PageMemoryLimit;
  options.PagesAtOnce = settings.PagesAtOnce;
  options.MemoryBudgetMb = settings.MemoryBudget;
  options.WaitMode = settings.WaitMode == 1 ? TWaitMode::Quick : TWaitMode::Fixed;
  options.QuietMs = settings.QuietMs;
  options.PreScroll = settings.PreScroll;
  // The texts go along unparsed as well; Headers, Cookies and Proxy are read from the same ones
  // below.
  options.Preparation = settings.Preparation;
  options.ScaleFactor = settings.ScaleFactor.toDouble();
  options.AllowInternal = settings.AllowInternal;
  options.Consent = static_cast<TConsentMode>(settings.Consent);
  options.FreezeMotion = settings.FreezeMotion;
  for (const QString& text : settings.Preparation.Headers) {
    // A text that gives no header is passed over, so Headers may be shorter than the list it came
    // from and positions need not match.
    if (std::optional<TRequestHeader> header = ParseHeader(text, nullptr))
      options.Headers << *header;
  }
  for (const QString& text : settings.Preparation.Cookies) {
    if (std::optional<TPageCookie> cookie = ParseCookie(text, nullptr))
      options.Cookies << *cookie;
  }
  // Empty text is not parsed. Text that cannot be read gives the empty URL too, so the two cases
  // look alike from here on.
  if (!settings.Preparation.Proxy.isEmpty())
    options.Proxy = ParseProxy(settings.Preparation.Proxy, nullptr).value_or(QUrl());
  return options;
}

}  // namespace vistrel
