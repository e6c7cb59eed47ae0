/*
 * Turns settings into name=value lines and back. Tables tie key names to members, and the same
 * entry serves reading and writing. Reading gathers the lines in a TSettingsLines and then applies
 * them key by key over the values the caller passes: a missing main key leaves its member alone,
 * while watermark details, user agents and their rotation fall back to fixed values. Writing
 * builds the whole text in memory and hands it to a QSaveFile, which replaces the old file only on
 * commit. Settings that hold secrets are masked for display and get owner-only permissions on
 * disk.
 */
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QUrl>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <climits>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/FileError.h"
#include "settings/AppFolder.h"
#include "settings/PageRequests.h"
#include "settings/TextFile.h"
#include "settings/WholeNumber.h"

namespace vistrel {
namespace {

constexpr QStringView kAppName = u"Vistrel";
constexpr QStringView kSettingsFileName = u"vistrel.ini";
constexpr QStringView kUserAgentCountKey = u"UserAgentsN";
constexpr QStringView kUserAgentKeyPrefix = u"UserAgents";
constexpr QStringView kAllowLocalFilesKey = u"AllowLocalFiles";
constexpr QStringView kScaleFactorKey = u"ScaleFactor";

// Joins several lambdas into one callable, so that std::visit picks the one taking the variant's
// current alternative. An alternative that no lambda accepts does not compile.
template <class... Ts>
struct TOverloaded : Ts... {
  using Ts::operator()...;
};

// A combo box index and the number of its items.
struct TIndexField {
  int TSettings::*Field;
  int Count;
};

using TMainField = std::variant<QString TSettings::*, bool TSettings::*, TIndexField>;

struct TMainKey {
  QStringView Name;
  TMainField Field;
};

// The keys that are always written, in file order. A radio pair reads like a flag: "0" and "1"
// pick a button, anything else leaves both alone.
const TMainKey kMainKeys[] = {
    {u"DomainsFile", &TSettings::DomainsFile},
    {u"IEWidth", &TSettings::IEWidth},
    {u"IEHeight", &TSettings::IEHeight},
    {u"OutFolder", &TSettings::OutFolder},
    {u"ThumbSizeMode", &TSettings::FitMode},
    {u"ThumbSize", &TSettings::ThumbSize},
    {u"ThumbMaxWidth", &TSettings::ThumbMaxWidth},
    {u"ThumbMaxHeight", &TSettings::ThumbMaxHeight},
    {u"LoadTimeout", &TSettings::LoadTimeout},
    {u"ThumnailDelay", &TSettings::ThumnailDelay},
    {u"CloseOnComplete", &TSettings::CloseOnComplete},
    {u"RemoveScrollbars", &TSettings::RemoveScrollbars},
    {u"Mode", &TSettings::SingleMode},
    {u"Domain", &TSettings::Domain},
    {u"AutoWidth", &TSettings::AutoWidth},
    {u"AutoHeight", &TSettings::AutoHeight},
    {u"OutFileName", TIndexField{&TSettings::OutFileName, 4}},
    {u"OutFormat", TIndexField{&TSettings::OutFormat, 2}},
    {u"JPEGQuality", &TSettings::JPEGQuality},
    {u"IncludeQueryParams", &TSettings::IncludeQueryParams},
};

struct TWatermarkIntegerKey {
  QStringView Name;
  int TWatermarkSettings::*Field;
};

const TWatermarkIntegerKey kWatermarkPlacementKeys[] = {
    {u"WatermarkAlpha", &TWatermarkSettings::Alpha},
    {u"WatermarkHAlign", &TWatermarkSettings::HAlign},
    {u"WatermarkVAlign", &TWatermarkSettings::VAlign},
    {u"WatermarkHIndent", &TWatermarkSettings::HIndent},
    {u"WatermarkVIndent", &TWatermarkSettings::VIndent},
};
// Stands apart from the array because SettingsText writes its line after the
// WatermarkCustonTrColor flag.
const TWatermarkIntegerKey kWatermarkColorKey = {u"WatermarkTrColor", &TWatermarkSettings::TrColor};

// The name=value lines of a file. Names compare without regard to case, exactly as written
// otherwise (blanks included); the first line of a name wins.
class TSettingsLines {
 public:
  explicit TSettingsLines(const QStringList& lines) {
    for (const QString& line : lines) {
      // Only the first equals sign separates, so "Cookies1=sid=abc" gives the name "cookies1" and
      // the value "sid=abc". Lines without one are skipped.
      const qsizetype separator = line.indexOf(u'=');
      if (separator < 0) continue;
      const QString name = line.first(separator).toCaseFolded();
      // Insert alone would replace the earlier value and let the last line win.
      if (!FValues.contains(name)) FValues.insert(name, line.sliced(separator + 1));
    }
  }

  // Tells a missing name (std::nullopt) from a present but empty value; text members rely on this,
  // as an empty value clears them.
  std::optional<QString> Value(QStringView name) const {
    const auto found = FValues.constFind(name.toString().toCaseFolded());
    return found == FValues.cend() ? std::nullopt : std::optional<QString>(*found);
  }

  // A missing line and a value TryStrToInt does not take both give std::nullopt, so callers treat
  // them alike.
  std::optional<int> Integer(QStringView name) const {
    const std::optional<QString> value = Value(name);
    return value ? TryStrToInt(*value) : std::nullopt;
  }

  // The non-empty values of prefix1 .. prefix<count>, in number order. Looks only at the lines
  // present, so a huge count costs nothing.
  QStringList NumberedValues(QStringView prefix, int count) const {
    const QString foldedPrefix = prefix.toString().toCaseFolded();
    std::vector<std::pair<int, QString>> numbered;
    // QHash has no useful order, hence the sort by number afterwards. Gaps close up: with a count
    // of 3 and only entries 1 and 3 present, the list has two values.
    for (auto it = FValues.cbegin(); it != FValues.cend(); ++it) {
      if (!it.key().startsWith(foldedPrefix) || it->isEmpty()) continue;
      // The count key shares the prefix: "useragentsn" leaves "n", which is no number and gives
      // -1, so it never becomes an entry.
      const int number = EntryNumber(QStringView(it.key()).sliced(foldedPrefix.size()));
      if (number >= 1 && number <= count) numbered.emplace_back(number, *it);
    }
    std::sort(numbered.begin(), numbered.end());
    QStringList values;
    for (auto& entry : numbered) values.append(std::move(entry.second));
    return values;
  }

 private:
  // The number written as plain decimal digits without a leading zero, or -1.
  static int EntryNumber(QStringView digits) {
    // Refusing a leading zero keeps entries unique; otherwise "UserAgents01" and "UserAgents1"
    // would both be entry 1.
    const bool plainDigits =
        !digits.isEmpty() && digits.front() != u'0' &&
        std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool fits = false;
    // For digits beyond the int range, such as 99999999999, toInt leaves fits false and the result
    // is -1.
    const int number = plainDigits ? digits.toInt(&fits) : 0;
    return fits ? number : -1;
  }

  // Keys are case-folded, so each lookup must fold its name the same way.
  QHash<QString, QString> FValues;
};

// A missing line or another text, "true" included, leaves the flag as it was.
void ReadFlag(const TSettingsLines& lines, QStringView name, bool& flag) {
  const std::optional<QString> value = lines.Value(name);
  if (value == u"1") flag = true;
  if (value == u"0") flag = false;
}

// A whole number from min to max; anything else leaves field alone.
void ReadNumberIn(const TSettingsLines& lines, QStringView name, int min, int max, int& field) {
  const std::optional<int> value = lines.Integer(name);
  if (value && *value >= min && *value <= max) field = *value;
}

void ReadMainKey(const TSettingsLines& lines, const TMainKey& key, TSettings& settings) {
  std::visit(TOverloaded{
                 [&](QString TSettings::*text) {
                   if (std::optional<QString> value = lines.Value(key.Name))
                     settings.*text = std::move(*value);
                 },
                 [&](bool TSettings::*flag) { ReadFlag(lines, key.Name, settings.*flag); },
                 [&](TIndexField index) {
                   const std::optional<int> value = lines.Integer(key.Name);
                   // With a Count of 2, as for OutFormat, 0 and 1 are taken and 2 leaves the
                   // member alone.
                   if (value && *value >= 0 && *value < index.Count) settings.*index.Field = *value;
                 },
             },
             key.Field);
}

// Unlike the main keys, a missing or unreadable number resets the member to its start-up value
// instead of keeping the current one. No range is checked here.
void ReadWatermarkInteger(const TSettingsLines& lines, const TWatermarkIntegerKey& key,
                          TWatermarkSettings& watermark) {
  static const TWatermarkSettings kStartUp;
  watermark.*key.Field = lines.Integer(key.Name).value_or(kStartUp.*key.Field);
}

void ReadWatermark(const TSettingsLines& lines, TWatermarkSettings& watermark) {
  // SettingsText writes no line for an empty path, so a missing line has to clear the member;
  // otherwise the path from before the read would survive.
  watermark.File = lines.Value(u"WatermarkFile").value_or(QString());
  for (const TWatermarkIntegerKey& key : kWatermarkPlacementKeys) {
    ReadWatermarkInteger(lines, key, watermark);
  }
  watermark.CustonTrColor = lines.Value(u"WatermarkCustonTrColor") == u"1";
  ReadWatermarkInteger(lines, kWatermarkColorKey, watermark);
}

struct TPreparationKey {
  QStringView Name;
  QString TPagePreparation::*Field;
};

// Written only when set, so that files of runs without them stay as they were.
const TPreparationKey kPreparationKeys[] = {
    {u"HideSelectors", &TPagePreparation::Hide},
    {u"RemoveSelectors", &TPagePreparation::Remove},
    {u"ClickSelector", &TPagePreparation::Click},
    {u"PageCssFile", &TPagePreparation::CssFile},
    {u"PageScriptFile", &TPagePreparation::ScriptFile},
    {u"WaitForSelector", &TPagePreparation::WaitFor},
    {u"ElementSelector", &TPagePreparation::Element},
};

// Lists written as a count and numbered lines, only when not empty.
struct TListKey {
  QStringView Count;
  QStringView Prefix;
  QStringList TPagePreparation::*Field;
};

const TListKey kPageListKeys[] = {
    {u"RequestHeadersN", u"RequestHeaders", &TPagePreparation::Headers},
    {u"CookiesN", u"Cookies", &TPagePreparation::Cookies},
};

// A missing, unreadable or negative count gives the one default agent, while a count of 0 gives an
// empty list. An empty list that was saved therefore comes back empty.
QStringList ReadUserAgents(const TSettingsLines& lines) {
  const int count = lines.Integer(kUserAgentCountKey).value_or(-1);
  if (count < 0) return {QString::fromUtf16(kDefaultUserAgent)};
  return lines.NumberedValues(kUserAgentKeyPrefix, count);
}

void ApplySettingsLines(const TSettingsLines& lines, TSettings& settings) {
  for (const TMainKey& key : kMainKeys) ReadMainKey(lines, key, settings);
  ReadFlag(lines, u"AddWatermark", settings.AddWatermark);
  ReadWatermark(lines, settings.Watermark);
  settings.UserAgents = ReadUserAgents(lines);
  // Must follow the line that fills UserAgents: rotation is switched off when there is nothing to
  // rotate. A missing key also means off.
  settings.RotateUA = lines.Value(u"RotateUA") == u"1" && !settings.UserAgents.isEmpty();
  ReadFlag(lines, u"WriteReport", settings.WriteReport);
  ReadFlag(lines, u"SkipExisting", settings.SkipExisting);
  ReadNumberIn(lines, u"Retries", 0, kMaxRetries, settings.Retries);
  ReadNumberIn(lines, u"Engine", 0, 1, settings.Engine);
  ReadFlag(lines, kAllowLocalFilesKey, settings.AllowLocalFiles);
  // The upper bound excludes nothing an int can hold; the check only keeps negative numbers out.
  ReadNumberIn(lines, u"PageMemoryLimit", 0, INT_MAX, settings.PageMemoryLimit);
  // The lower bound is the automatic choice, 0, so 0 to 16 are taken and 17 changes nothing.
  ReadNumberIn(lines, u"PagesAtOnce", kAutoPagesAtOnce, kMaxPagesAtOnce, settings.PagesAtOnce);
  ReadNumberIn(lines, u"WaitMode", 0, 1, settings.WaitMode);
  ReadNumberIn(lines, u"QuietMs", 0, kMaxQuietMs, settings.QuietMs);
  ReadFlag(lines, u"PreScroll", settings.PreScroll);
  ReadNumberIn(lines, u"MemoryBudget", 0, INT_MAX, settings.MemoryBudget);
  for (const TPreparationKey& key : kPreparationKeys) {
    // A present but empty value does replace the current text.
    if (std::optional<QString> value = lines.Value(key.Name))
      settings.Preparation.*key.Field = std::move(*value);
  }
  // Compared as text with the listed factors: "1.5" is taken, while "2.0" is ignored although it
  // equals 2 as a number.
  if (std::optional<QString> value = lines.Value(kScaleFactorKey);
      value && std::find(std::begin(kScaleFactors), std::end(kScaleFactors), *value) !=
                   std::end(kScaleFactors))
    settings.ScaleFactor = std::move(*value);
  ReadFlag(lines, u"AllowInternal", settings.AllowInternal);
  ReadNumberIn(lines, u"Consent", 0, 2, settings.Consent);
  ReadFlag(lines, u"FreezeMotion", settings.FreezeMotion);
  ReadFlag(lines, u"WriteDatabase", settings.WriteDatabase);
  ReadFlag(lines, u"KeepCapture", settings.KeepCapture);
  ReadFlag(lines, u"DarkMode", settings.Preparation.Dark);
  for (const TListKey& key : kPageListKeys) {
    // Differs from the user agents: without a usable count the current list stays. A count of 0
    // empties it, and a count of 2 reads entries 1 and 2 only.
    if (const std::optional<int> count = lines.Integer(key.Count); count && *count >= 0)
      settings.Preparation.*key.Field = lines.NumberedValues(key.Prefix, *count);
  }
  // Stored as written, without a check of the URL.
  if (std::optional<QString> value = lines.Value(u"Proxy"))
    settings.Preparation.Proxy = std::move(*value);
}

QString FlagText(bool flag) { return flag ? QStringLiteral("1") : QStringLiteral("0"); }

// The counterpart of ReadMainKey; both need a lambda for each alternative of TMainField.
QString MainKeyText(const TSettings& settings, const TMainField& field) {
  return std::visit(TOverloaded{
                        [&](QString TSettings::*text) { return settings.*text; },
                        [&](bool TSettings::*flag) { return FlagText(settings.*flag); },
                        [&](TIndexField index) { return QString::number(settings.*index.Field); },
                    },
                    field);
}

class TSettingsWriter {
 public:
  void Line(QStringView name, const QString& value) {
    FText += name;
    FText += u'=';
    FText += value;
    FText += u"\r\n";
  }

  // An empty value writes no line.
  void Assign(QStringView name, const QString& value) {
    if (!value.isEmpty()) Line(name, value);
  }

  const QString& Text() const { return FText; }

 private:
  QString FText;
};

QString SettingsText(const TSettings& settings) {
  TSettingsWriter writer;
  // Line rather than Assign, so an empty text such as Domain still gets its line. Reading it back
  // then clears the member, where a missing line would keep the old text.
  for (const TMainKey& key : kMainKeys) writer.Line(key.Name, MainKeyText(settings, key.Field));
  const TWatermarkSettings& watermark = settings.Watermark;
  writer.Assign(u"AddWatermark", FlagText(settings.AddWatermark));
  writer.Assign(u"WatermarkFile", watermark.File);
  for (const TWatermarkIntegerKey& key : kWatermarkPlacementKeys) {
    writer.Assign(key.Name, QString::number(watermark.*key.Field));
  }
  writer.Assign(u"WatermarkCustonTrColor", FlagText(watermark.CustonTrColor));
  writer.Assign(kWatermarkColorKey.Name, QString::number(watermark.*kWatermarkColorKey.Field));
  // Written even for an empty list, because ReadUserAgents takes a missing count to mean the
  // default agent.
  writer.Assign(kUserAgentCountKey, QString::number(settings.UserAgents.size()));
  for (qsizetype i = 0; i < settings.UserAgents.size(); ++i) {
    // Numbers start at 1, as NumberedValues expects. An empty agent gets no line but still counts:
    // "a", "" and "c" give UserAgentsN=3 with entries 1 and 3, read back as two agents.
    writer.Assign(kUserAgentKeyPrefix.toString() + QString::number(i + 1), settings.UserAgents[i]);
  }
  writer.Assign(u"RotateUA", FlagText(settings.RotateUA));
  writer.Assign(u"WriteReport", FlagText(settings.WriteReport));
  writer.Assign(u"SkipExisting", FlagText(settings.SkipExisting));
  writer.Assign(u"Retries", QString::number(settings.Retries));
  writer.Line(u"Engine", QString::number(settings.Engine));
  writer.Line(kAllowLocalFilesKey, FlagText(settings.AllowLocalFiles));
  writer.Line(u"PageMemoryLimit", QString::number(settings.PageMemoryLimit));
  writer.Line(u"PagesAtOnce", QString::number(settings.PagesAtOnce));
  writer.Line(u"WaitMode", QString::number(settings.WaitMode));
  writer.Line(u"QuietMs", QString::number(settings.QuietMs));
  writer.Line(u"PreScroll", FlagText(settings.PreScroll));
  writer.Line(u"MemoryBudget", QString::number(settings.MemoryBudget));
  for (const TPreparationKey& key : kPreparationKeys)
    writer.Assign(key.Name, settings.Preparation.*key.Field);
  // The first factor, "1", is the member default and gets no line, so reading such a file keeps
  // whatever factor the caller passed in.
  if (settings.ScaleFactor != kScaleFactors[0]) writer.Line(kScaleFactorKey, settings.ScaleFactor);
  writer.Line(u"AllowInternal", FlagText(settings.AllowInternal));
  if (settings.Consent != 0) writer.Line(u"Consent", QString::number(settings.Consent));
  // On is the default here, so the only line this can write is FreezeMotion=0.
  if (!settings.FreezeMotion) writer.Line(u"FreezeMotion", FlagText(settings.FreezeMotion));
  writer.Line(u"WriteDatabase", FlagText(settings.WriteDatabase));
  writer.Line(u"KeepCapture", FlagText(settings.KeepCapture));
  const TPagePreparation& preparation = settings.Preparation;
  if (preparation.Dark) writer.Line(u"DarkMode", FlagText(preparation.Dark));
  for (const TListKey& key : kPageListKeys) {
    const QStringList& values = preparation.*key.Field;
    if (values.isEmpty()) continue;
    // The count goes before its entries for the file's reader; TSettingsLines finds the names in
    // any order.
    writer.Line(key.Count, QString::number(values.size()));
    for (qsizetype i = 0; i < values.size(); ++i)
      writer.Line(key.Prefix.toString() + QString::number(i + 1), values[i]);
  }
  writer.Assign(u"Proxy", preparation.Proxy);
  return writer.Text();
}

QString SettingsFilePath(const QString& filesToCopy) {
  return GetAppFile(kSettingsFileName.toString(), GetAppFolder(kAppName.toString(), filesToCopy));
}

}  // namespace

TSettings DefaultSettings(const QString& programFolder) {
  TSettings settings;
  settings.DomainsFile = QDir(programFolder).filePath(QStringLiteral("domains.txt"));
  settings.OutFolder = programFolder;
  return settings;
}

TSettings WindowDefaultSettings(const QString& programFolder, const QString& userFolder) {
  // Tried, not read from the permissions: a file system may be mounted read-only.
  QTemporaryFile probe(QDir(programFolder).filePath(QStringLiteral(".vistrel-probe-XXXXXX")));
  // open() really creates the probe file, and QTemporaryFile removes it again when the function
  // returns.
  return DefaultSettings(probe.open() ? programFolder : userFolder);
}

QString UserWorkFolder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // Qt answers with an empty string when it cannot determine the pictures folder. The folder
  // returned is only named here, not created.
  if (base.isEmpty()) base = QDir::homePath();
  return QDir(base).filePath(QStringLiteral("Vistrel"));
}

void ReadSettingsFile(const QString& path, TSettings& settings) {
  const QFileInfo info(path);
  // A folder at this path is treated like a missing file.
  if (!info.exists() || info.isDir()) return;
  // All lines are read before the first member changes, so an exception from ReadTextLines leaves
  // settings untouched.
  ApplySettingsLines(TSettingsLines(ReadTextLines(path, {.MaxBytes = kMaxSettingsFileBytes})), settings);
}

QString SettingsFileText(const TSettings& settings) { return SettingsText(settings); }

// Any header or cookie counts, whatever it holds. A proxy counts only with a password; a user name
// alone does not.
bool HoldsSecrets(const TSettings& settings) {
  const TPagePreparation& preparation = settings.Preparation;
  return !preparation.Headers.isEmpty() || !preparation.Cookies.isEmpty() ||
         !QUrl(preparation.Proxy).password().isEmpty();
}

// Works on its own copy, so the caller's settings keep the real values.
TSettings SecretsMasked(TSettings settings) {
  TPagePreparation& preparation = settings.Preparation;
  for (QString& header : preparation.Headers) header = MaskedHeader(header);
  for (QString& cookie : preparation.Cookies) cookie = MaskedCookie(cookie);
  // An empty text is no valid URL and MaskedProxy would turn it into "***", showing a proxy where
  // none is set.
  if (!preparation.Proxy.isEmpty()) preparation.Proxy = MaskedProxy(preparation.Proxy);
  return settings;
}

void WriteSettingsFile(const QString& path, const TSettings& settings) {
  // QSaveFile writes to a temporary file and puts it in place on commit. An exception before that
  // discards the temporary file and leaves the old settings file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) ThrowFileError(u"Cannot create file", file);
  // Set before anything is written: the file replaces the old one with these permissions.
  if (HoldsSecrets(settings) &&
      !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    ThrowFileError(u"Cannot protect file", file);
  const QByteArray bytes = SettingsText(settings).toUtf8();
  // The size is compared in UTF-8 bytes, not characters. After a short write the commit is not
  // even tried.
  if (file.write(bytes) != bytes.size() || !file.commit())
    ThrowFileError(u"Cannot create file", file);
}

void LoadSettings(TSettings& settings) {
  ReadSettingsFile(SettingsFilePath(kSettingsFileName.toString()), settings);
}

void SaveSettings(const TSettings& settings) {
  WriteSettingsFile(SettingsFilePath(QString()), settings);
}

}  // namespace vistrel
