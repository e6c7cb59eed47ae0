/*
 * Holds the table of command-line options and the checks of the settings a run will use. An
 * option's Apply function checks the text it is given and stores the result in the TBuilder's
 * command, or returns a usage error. Most of these functions come from small factories driven by
 * constant tables of ranges, choices and setting keys. CheckRunSettings goes through several of
 * the same tables again once all options are applied, since values may also come from a settings
 * file that no Apply function has seen. The Given flags in TBuilder tell a value typed now from
 * one the file supplied.
 */
#include "cli/CommandOptions.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <span>

#include <QFile>
#include <QFileInfo>

#include "batch/DomainEntry.h"
#include "run/RunOptions.h"
#include "settings/CssSelector.h"
#include "settings/PageRequests.h"
#include "settings/PageSizeLimit.h"
#include "settings/WholeNumber.h"

namespace vistrel {
namespace {

// Seconds become 32-bit milliseconds.
constexpr int kMaxSeconds = INT_MAX / 1000;
// Searched in this order, and the first variable that is set decides. The message for the case
// where neither is set names both by index, so a further entry here also needs a change there.
constexpr const char* kShardIndexVariables[] = {"JOB_COMPLETION_INDEX", "SLURM_ARRAY_TASK_ID"};

// Both ends belong to the range. The outermost int values stand for an open end, which Expected
// relies on when it picks its wording.
struct TRange {
  int Min = INT_MIN;
  int Max = INT_MAX;
};
constexpr TRange kAnyNumber{};
constexpr TRange kPositive{1, INT_MAX};

// Supplies the words after "expected" in a message. kAnyNumber gives "a whole number", kPositive
// "a whole number of at least 1", and {1, 100} "a whole number from 1 to 100".
QString Expected(TRange range) {
  if (range.Min == INT_MIN && range.Max == INT_MAX) return QStringLiteral("a whole number");
  if (range.Max == INT_MAX) return QStringLiteral("a whole number of at least %1").arg(range.Min);
  return QStringLiteral("a whole number from %1 to %2").arg(range.Min).arg(range.Max);
}

// Whole numbers are read as the window reads its edits.
std::optional<int> NumberIn(const QString& text, TRange range) {
  // Text that is no number and a number outside the range both come back as nothing, so callers
  // need a single test and a single message.
  const std::optional<int> number = TryStrToInt(text);
  return number && *number >= range.Min && *number <= range.Max ? number : std::nullopt;
}

// Plain decimal digits only, as environment variables and shard numbers are written.
std::optional<int> DecimalIn(const QString& text, TRange range) {
  // Nine digits give at most 999999999, which fits an int, so toInt cannot overflow. A sign, a
  // blank or a hexadecimal prefix fails the pattern, while leading zeros are accepted: "007" is 7.
  static const QRegularExpression kDigits(QStringLiteral("^[0-9]{1,9}$"));
  if (!kDigits.match(text).hasMatch()) return std::nullopt;
  const int number = text.toInt();
  return number >= range.Min && number <= range.Max ? std::optional<int>(number) : std::nullopt;
}

// A numeric text setting: its option, its key and the values a run accepts.
struct TNumberSetting {
  // Written without dashes; OptionName adds them for messages.
  QStringView Option;
  // The key in the settings file, used when a message has to point to the file and not to an
  // option.
  QStringView Key;
  // These settings are kept as text, so even a valid type says nothing about the content;
  // CheckRunSettings has to parse them again.
  QString TSettings::*Field;
  // What the option accepts on the command line. It may be narrower than FileRange, as it is for
  // the quality.
  TRange Range;
  TRange FileRange;  // what the run takes from a settings file
};

// Limits one side only. Two sides that each pass can still make too large a page together, which
// PageSizeProblem tests once both are known.
constexpr TRange kPageSide{1, kMaxPageSide};
// These descriptions live as long as the program, and they have to: SetNumber and CheckRunSettings
// keep references or pointers to them and no copies.
const TNumberSetting kWidth{u"width", u"IEWidth", &TSettings::IEWidth, kPageSide, kPageSide};
const TNumberSetting kHeight{u"height", u"IEHeight", &TSettings::IEHeight, kPageSide, kPageSide};
const TNumberSetting kPercent{u"percent", u"ThumbSize", &TSettings::ThumbSize, {1, 100}, {1, 100}};
const TNumberSetting kMaxWidth{u"max-width", u"ThumbMaxWidth", &TSettings::ThumbMaxWidth, kPositive,
                               kPositive};
const TNumberSetting kMaxHeight{u"max-height", u"ThumbMaxHeight", &TSettings::ThumbMaxHeight,
                                kPositive, kPositive};
// The upper end is 2147483 seconds, or 2147483000 milliseconds, just under the largest int of
// 2147483647. The help of --timeout spells the figure out, so it has to follow a change of
// kMaxSeconds.
const TNumberSetting kTimeout{
    u"timeout", u"LoadTimeout", &TSettings::LoadTimeout, {1, kMaxSeconds}, {1, kMaxSeconds}};
// Unlike the timeout, the delay may be 0, which means no wait.
const TNumberSetting kDelay{
    u"delay", u"ThumnailDelay", &TSettings::ThumnailDelay, {0, kMaxSeconds}, {0, kMaxSeconds}};
// A quality from a file is clamped when used, as in the window.
const TNumberSetting kQuality{
    u"quality", u"JPEGQuality", &TSettings::JPEGQuality, {1, 100}, kAnyNumber};

// A word accepted on the command line and the number stored for it. SetChoice compares the names
// without regard to case.
struct TChoice {
  QStringView Name;
  int Value;
};

// The settings file keeps names and formats as the index of their item.
constexpr int ItemIndex(auto choice) { return static_cast<int>(choice); }

const TChoice kFormats[] = {{u"jpeg", ItemIndex(TOutputFormat::Jpeg)},
                            {u"png", ItemIndex(TOutputFormat::Png)}};
// Not the index of any item, so it must not reach OutFileName; the --name option tests for it and
// sets AutoName instead.
constexpr int kAutoName = -1;
const TChoice kNameModes[] = {{u"auto", kAutoName},
                              {u"domain", ItemIndex(TNameMode::Domain)},
                              {u"document", ItemIndex(TNameMode::Document)},
                              {u"path", ItemIndex(TNameMode::PathDocument)},
                              {u"full", ItemIndex(TNameMode::DomainPathDocument)}};
const TChoice kEngines[] = {{u"builtin", ItemIndex(TRunEngine::Builtin)},
                            {u"chromium", ItemIndex(TRunEngine::Chromium)}};
const TChoice kWaitModes[] = {{u"fixed", ItemIndex(TWaitMode::Fixed)},
                              {u"quick", ItemIndex(TWaitMode::Quick)}};
const TChoice kConsentModes[] = {{u"reject", ItemIndex(TConsentMode::Reject)},
                                 {u"hide", ItemIndex(TConsentMode::Hide)},
                                 {u"keep", ItemIndex(TConsentMode::Keep)}};
// The numbers go into the watermark's HAlign as they stand, and those of the next table into
// VAlign.
const TChoice kHAligns[] = {{u"left", 0}, {u"center", 1}, {u"right", 2}};
const TChoice kVAligns[] = {{u"top", 0}, {u"center", 1}, {u"bottom", 2}};

// Joins the names for a message, with "or" before the last: two formats give "jpeg or png", five
// name modes "auto, domain, document, path or full".
QString ChoiceList(std::span<const TChoice> choices) {
  QString list;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) list += i + 1 == choices.size() ? u" or " : u", ";
    list += choices[i].Name;
  }
  return list;
}

// The returned function keeps a reference to the setting, so only descriptions with static
// lifetime may be passed in.
TApply SetNumber(const TNumberSetting& setting) {
  return [&setting](TBuilder& b, const QString& value) -> TResult {
    const std::optional<int> number = NumberIn(value, setting.Range);
    if (!number) return InvalidValue(value, OptionName(setting.Option), Expected(setting.Range));
    // Written back from the parsed number, so the setting holds plain decimal digits however the
    // value was typed.
    b.Command.Settings.*setting.Field = QString::number(*number);
    return std::nullopt;
  };
}

// A thumbnail size also picks its size mode: a percentage, or a box to fit into.
TApply SetSize(const TNumberSetting& setting, bool fitMode) {
  // Builds on SetNumber and changes the mode only after the number was accepted. "--max-width 300"
  // stores "300", turns FitMode on and sets MaxSizeGiven; the height limit keeps its earlier
  // value. The flags are what CheckCombinations uses to refuse --percent beside a box.
  return [set = SetNumber(setting), fitMode](TBuilder& b, const QString& value) -> TResult {
    if (TResult error = set(b, value)) return error;
    b.Command.Settings.FitMode = fitMode;
    (fitMode ? b.MaxSizeGiven : b.PercentGiven) = true;
    return std::nullopt;
  };
}

// For numbers that are stored as int and not as text. The option name is kept as a view, so it has
// to be a literal or otherwise outlive the option table.
TApply SetWholeNumber(QStringView option, TRange range, std::function<void(TBuilder&, int)> set) {
  return [option, range, set](TBuilder& b, const QString& value) -> TResult {
    const std::optional<int> number = NumberIn(value, range);
    if (!number) return InvalidValue(value, OptionName(option), Expected(range));
    set(b, *number);
    return std::nullopt;
  };
}

// This overload and the next differ in the class that the member pointer belongs to, so the
// compiler picks the watermark's settings or the general ones from the field named in the table.
TApply SetInteger(QStringView option, TRange range, int TWatermarkSettings::*field) {
  return SetWholeNumber(option, range, [field](TBuilder& b, int number) {
    b.Command.Settings.Watermark.*field = number;
  });
}

TApply SetInteger(QStringView option, TRange range, int TSettings::*field) {
  return SetWholeNumber(option, range,
                        [field](TBuilder& b, int number) { b.Command.Settings.*field = number; });
}

// The span is captured and not the choices themselves, so it has to refer to one of the constant
// arrays above. The setter receives the number of the matching choice, which lets --name treat one
// of them differently.
TApply SetChoice(QStringView option, std::span<const TChoice> choices,
                 std::function<void(TBuilder&, int)> set) {
  return [option, choices, set](TBuilder& b, const QString& value) -> TResult {
    for (const TChoice& choice : choices) {
      if (value.compare(choice.Name, Qt::CaseInsensitive) != 0) continue;
      set(b, choice.Value);
      return std::nullopt;
    }
    // Reached only when no name matched; the message then lists every name the option takes.
    return InvalidValue(value, OptionName(option), ChoiceList(choices));
  };
}

// The value is ignored, as a flag has none. An option and its opposite write the same field, so
// the later one wins: "--scrollbars --no-scrollbars" leaves RemoveScrollbars true.
TApply SetFlag(bool TSettings::*field, bool on) {
  return [field, on](TBuilder& b, const QString&) -> TResult {
    b.Command.Settings.*field = on;
    return std::nullopt;
  };
}

// Only ever turns a flag on; these options have no opposite, and the flags start as false in
// TCommand.
TApply SetCommandFlag(bool TCommand::*field) {
  return [field](TBuilder& b, const QString&) -> TResult {
    b.Command.*field = true;
    return std::nullopt;
  };
}

// A path option: a relative path is taken from the current folder.
TApply SetPath(QStringView option, std::function<void(TBuilder&, const QString&)> set) {
  // Refused before Absolute sees it, because an empty path would resolve to the current folder and
  // pass for a real choice.
  return [option, set](TBuilder& b, const QString& value) -> TResult {
    if (value.isEmpty()) return InvalidValue(value, OptionName(option), QStringLiteral("a path"));
    set(b, b.Absolute(value));
    return std::nullopt;
  };
}

TResult SetUserAgent(TBuilder& b, const QString& value) {
  if (value.isEmpty())
    return InvalidValue(value, QStringLiteral("--user-agent"), QStringLiteral("a user agent"));
  // The first --user-agent of a command line drops the list of the --config file and later ones
  // add to the new list. With A and B in the file, "--user-agent C --user-agent D" leaves C and D.
  if (!b.UserAgentGiven) b.Command.Settings.UserAgents.clear();
  b.UserAgentGiven = true;
  b.Command.Settings.UserAgents.append(value);
  // Giving a user agent also turns their use on, so --rotate is not needed with it. A --no-rotate
  // that comes later still turns it off.
  b.Command.Settings.RotateUA = true;
  return std::nullopt;
}

// "#RRGGBB" as a colour value 0x00BBGGRR, or "none".
TResult SetWatermarkKey(TBuilder& b, const QString& value) {
  TWatermarkSettings& watermark = b.Command.Settings.Watermark;
  // Only the switch is cleared; the colour stored before stays in TrColor.
  if (value.compare(u"none", Qt::CaseInsensitive) == 0) {
    watermark.CustonTrColor = false;
    return std::nullopt;
  }
  // Exactly six digits after the #, so the short form #RGB and names of colours are refused, and
  // the conversion below cannot fail.
  static const QRegularExpression kRgb(QStringLiteral("^#([0-9a-fA-F]{6})$"));
  const QRegularExpressionMatch match = kRgb.match(value);
  if (!match.hasMatch())
    return InvalidValue(value, QStringLiteral("--watermark-key"),
                        QStringLiteral("a colour #RRGGBB or none"));
  const uint rgb = match.captured(1).toUInt(nullptr, 16);
  watermark.CustonTrColor = true;
  // Swaps the outer bytes and leaves green in the middle. For #FF8000, red 0xFF moves down to the
  // lowest byte, green stays as 0x8000 and blue 0x00 moves up, which gives 0x000080FF.
  watermark.TrColor =
      static_cast<TColor>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
  return std::nullopt;
}

// Shared by the places in SetShard that reject a value, so a bad count and a bad index give the
// same message with the whole value in it.
TResult InvalidShard(const QString& value) {
  return InvalidValue(value, QStringLiteral("--shard"),
                      QStringLiteral("I/N with I from 0 to N-1, or auto/N"));
}

// The shard index of a Kubernetes indexed job or a Slurm job array.
TResult SetAutoShardIndex(TBuilder& b, const QString& value, int count) {
  // A variable that is set but holds an unusable index ends the search with an error. Going on to
  // the next one could silently pick a shard that was not meant.
  for (const char* variable : kShardIndexVariables) {
    const std::optional<QString> index = b.Context.Environment(variable);
    if (!index) continue;
    // Indexes count from 0, so auto/4 takes 0 to 3. A job array numbered from 1 to 4 fails at its
    // last task with a message that names the variable.
    const TRange range{0, count - 1};
    const std::optional<int> number = DecimalIn(*index, range);
    if (!number)
      return InvalidValue(*index, QStringLiteral("%1 (--shard %2)").arg(variable, value),
                          Expected(range));
    // Index first, then count, the same order as in I/N.
    b.Command.Shard = {*number, count};
    return std::nullopt;
  }
  return TUsageError{QStringLiteral("--shard %1: neither %2 nor %3 is set")
                         .arg(value, kShardIndexVariables[0], kShardIndexVariables[1])};
}

TResult SetShard(TBuilder& b, const QString& value) {
  const qsizetype slash = value.indexOf(u'/');
  // The count is read first, since it sets the limit for the index. A missing slash yields no
  // count and returns on the next line, so the negative position never reaches first() further
  // down. In "1/2/3" the count would be "2/3", which is refused.
  const std::optional<int> count =
      slash < 0 ? std::nullopt : DecimalIn(value.sliced(slash + 1), kPositive);
  if (!count) return InvalidShard(value);
  const QString index = value.first(slash);
  // Compared exactly, unlike the auto of --pages-at-once, which may be written in any case.
  if (index == u"auto") return SetAutoShardIndex(b, value, *count);
  // The count is at least 1 here, so the range is never empty. "2/4" becomes shard 2 of 4, while
  // "4/4" is refused because the last index is 3.
  const std::optional<int> number = DecimalIn(index, {0, *count - 1});
  if (!number) return InvalidShard(value);
  b.Command.Shard = {*number, *count};
  return std::nullopt;
}

// "auto" lets the run pick its lane count; a number fixes it.
TResult SetPagesAtOnce(TBuilder& b, const QString& value) {
  // Stored as a special value in the same int field that otherwise holds the fixed number, so
  // whatever reads PagesAtOnce has to test for kAutoPagesAtOnce.
  if (value.compare(u"auto", Qt::CaseInsensitive) == 0) {
    b.Command.Settings.PagesAtOnce = kAutoPagesAtOnce;
    return std::nullopt;
  }
  // Applies to a number fixed by hand. The help states its own limit for auto, which is not
  // checked here.
  constexpr TRange kFixed{1, kMaxPagesAtOnce};
  const std::optional<int> number = NumberIn(value, kFixed);
  if (!number)
    return InvalidValue(value, QStringLiteral("--pages-at-once"),
                        QStringLiteral("auto or ") + Expected(kFixed));
  b.Command.Settings.PagesAtOnce = *number;
  return std::nullopt;
}

// Why a file a page is given cannot be read, empty when it can.
QString UnreadableFile(const QString& path) {
  // Tested before opening, so that a folder gets wording of its own and not the system's error
  // text.
  if (QFileInfo(path).isDir()) return QStringLiteral("a folder, not a file");
  QFile file(path);
  // Opening is the whole test: nothing is read, and the file is closed again when the function
  // returns.
  return file.open(QIODevice::ReadOnly) ? QString() : file.errorString();
}

// Describes one preparation setting for both its option and its key in the settings file, so that
// a value is judged by the same rule wherever it comes from.
struct TPreparationSetting {
  QStringView Option;
  QStringView Key;
  QString TPagePreparation::*Field;
  // Selects the check: a file must open for reading, anything else must be a valid CSS selector.
  // It also decides whether a relative value is resolved to a path.
  bool IsFile = false;
  bool Repeated = false;  // the option adds to the list: another selector of the same elements
  // Records that the option was already used on this command line. A setting marked Repeated must
  // have it, because SetPreparation follows the pointer for those; the others leave it null.
  bool TBuilder::*Given = nullptr;
};

// SetPreparation finds its row by the option's name, so the order is free for the command line;
// CheckRunSettings reports the first bad value in this order.
const TPreparationSetting kPreparationSettings[] = {
    {u"hide", u"HideSelectors", &TPagePreparation::Hide, false, true, &TBuilder::HideGiven},
    {u"remove", u"RemoveSelectors", &TPagePreparation::Remove, false, true, &TBuilder::RemoveGiven},
    {u"click", u"ClickSelector", &TPagePreparation::Click},
    {u"css", u"PageCssFile", &TPagePreparation::CssFile, true},
    {u"script", u"PageScriptFile", &TPagePreparation::ScriptFile, true},
    {u"wait-for", u"WaitForSelector", &TPagePreparation::WaitFor},
    {u"element", u"ElementSelector", &TPagePreparation::Element},
};

// What is wrong with a value of setting, as "expected ..." text; empty when nothing is.
QString PreparationProblem(const TPreparationSetting& setting, const QString& value) {
  // Both branches put the precise cause in brackets after the general expectation, as in "a
  // readable file (a folder, not a file)".
  if (setting.IsFile) {
    const QString problem = UnreadableFile(value);
    return problem.isEmpty() ? QString() : QStringLiteral("a readable file (%1)").arg(problem);
  }
  const QString problem = SelectorProblem(value);
  return problem.isEmpty() ? QString() : QStringLiteral("a CSS selector (%1)").arg(problem);
}

TApply SetPreparation(QStringView option) {
  // Searched once, when the option table is built, and not on each use. The name must be in
  // kPreparationSettings, as the result is used without a test for the end.
  const auto found = std::find_if(std::begin(kPreparationSettings), std::end(kPreparationSettings),
                                  [option](const TPreparationSetting& s) { return s.Option == option; });
  const TPreparationSetting& setting = *found;
  return [&setting](TBuilder& b, const QString& given) -> TResult {
    // An empty value stays empty. Resolved, it would become the current folder and be reported as
    // a folder instead of a missing name.
    const QString value = setting.IsFile && !given.isEmpty() ? b.Absolute(given) : given;
    // The check uses the resolved path, but the message quotes the value as it was typed.
    if (const QString problem = PreparationProblem(setting, value); !problem.isEmpty())
      return InvalidValue(given, OptionName(setting.Option), problem);
    QString& field = b.Command.Settings.Preparation.*setting.Field;
    // Appends only after an earlier use on this command line. With ".ad" in the settings file,
    // "--hide #a --hide #b" first replaces it with "#a" and then makes "#a, #b", a selector list
    // that matches either. Repeated is tested first, so a null Given is never followed.
    const bool adding = setting.Repeated && b.*setting.Given && !field.isEmpty();
    field = adding ? field + QStringLiteral(", ") + value : value;
    if (setting.Given) b.*setting.Given = true;
    return std::nullopt;
  };
}

// A list of what goes with a page's requests: checked by Parse, shown by Mask (a value may be a
// credential, so none is ever shown whole).
struct TRequestList {
  // As with the other tables, the name carries no dashes and the key is the one in the settings
  // file.
  QStringView Option;
  QStringView Key;
  QStringList TPagePreparation::*Field;
  // Tells the first use of the option, which empties the list from the settings file, from the
  // later ones, which add to it.
  bool TBuilder::*Given;
  // Returns an empty text when the value is acceptable and otherwise the reason it is not.
  QString (*Problem)(const QString& text);
  QString (*Mask)(const QString& text);
  // The form a value must have, placed before the reason in messages.
  QStringView Expected;
};

// OptionGroups refers to these rows by position, 0 for --header and 1 for --cookie, so changing
// their order would swap the two options.
const TRequestList kRequestLists[] = {
    {u"header", u"RequestHeaders", &TPagePreparation::Headers, &TBuilder::HeaderGiven,
     HeaderProblem, MaskedHeader, u"\"Name: value\""},
    {u"cookie", u"Cookies", &TPagePreparation::Cookies, &TBuilder::CookieGiven,
     CookieProblem, MaskedCookie, u"\"name=value; domain=...; path=...\""},
};

// Used for values from the command line and from the settings file alike, so that the value quoted
// in the message goes through Mask in either case.
TUsageError InvalidRequestValue(const TRequestList& list, const QString& value,
                                const QString& where, const QString& problem) {
  return InvalidValue(list.Mask(value), where,
                      QStringLiteral("%1 (%2)").arg(list.Expected, problem));
}

TApply AddToRequestList(const TRequestList& list) {
  return [&list](TBuilder& b, const QString& value) -> TResult {
    // Checked before the list is touched, so a bad value leaves the entries already there
    // unchanged.
    if (const QString problem = list.Problem(value); !problem.isEmpty())
      return InvalidRequestValue(list, value, OptionName(list.Option), problem);
    QStringList& values = b.Command.Settings.Preparation.*list.Field;
    // With header A in the settings file, "--header B --header C" ends as B and C: the first use
    // clears A, and the second finds the flag set and only appends.
    if (!(b.*list.Given)) values.clear();
    b.*list.Given = true;
    values.append(value);
    return std::nullopt;
  };
}

// The proxy of the settings, when it is unusable with their engine.
TResult CheckProxy(const TCommand& command) {
  // Looks at the proxy and the engine together, so it can run only after all options: --engine may
  // follow --proxy on the command line, or either may come from the settings file.
  const QString& proxy = command.Settings.Preparation.Proxy;
  if (proxy.isEmpty()) return std::nullopt;
  QString problem;
  // Parsed again even when --proxy has already checked it, since the URL is needed below and a
  // value from the settings file has had no check yet. On failure the reason is left in problem.
  const std::optional<QUrl> url = ParseProxy(proxy, &problem);
  if (!url) return InvalidValue(MaskedProxy(proxy), KeyPlace(command, u"Proxy"), problem);
  // An unusable pair is reported before the run starts. The proxy itself is valid at this point,
  // so the message speaks of the engine and does not quote the URL.
  if (ProxyNeedsChromium(*url) && command.Settings.Engine != ItemIndex(TRunEngine::Chromium))
    return TUsageError{QStringLiteral("an https:// proxy needs --engine chromium: the built-in "
                                      "engine reaches http:// and socks5:// proxies")};
  return std::nullopt;
}

// Compared as text and not as a number, so only the spellings in kScaleFactors pass. The message
// lists the values by hand and has to be kept in step with that table.
TResult SetScaleFactor(TBuilder& b, const QString& value) {
  if (std::find(std::begin(kScaleFactors), std::end(kScaleFactors), value) ==
      std::end(kScaleFactors))
    return InvalidValue(value, QStringLiteral("--scale-factor"), QStringLiteral("1, 1.5, 2 or 3"));
  b.Command.Settings.ScaleFactor = value;
  return std::nullopt;
}

// --config is read before every other option, wherever it stands.
TResult ReadFirst(TBuilder&, const QString&) { return std::nullopt; }

}  // namespace

// One letter gets one dash and longer names two: "o" becomes "-o" and "out" becomes "--out".
QString OptionName(QStringView name) {
  return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name.toString();
}

// An absolute path keeps its place and a relative one starts from the context's folder, not from
// the process's own. From /data/lists, "../out" gives /data/out. The cleaning works on the text
// alone and follows no symbolic links.
QString TBuilder::Absolute(const QString& path) const {
  return QDir::cleanPath(QDir(Context.CurrentFolder).absoluteFilePath(path));
}

// The one format for rejected values, whether where is an option, a key of the settings file or an
// environment variable. The three texts are inserted by one call, so a "%2" inside the value is
// not taken for a placeholder.
TUsageError InvalidValue(const QString& value, const QString& where, const QString& expected) {
  return {QStringLiteral("invalid value '%1' for %2: expected %3").arg(value, where, expected)};
}

// Built at the first call and kept from then on, so pointers and references to its options stay
// valid. The order of groups and options is the order of the help. Where an option has two names,
// the short one comes first and the long one last, as the help text expects. A true after the
// Apply function hides the option from the help, though it is still parsed.
const std::vector<TOptionGroup>& OptionGroups() {
  static const std::vector<TOptionGroup> kGroups = {
      {QStringLiteral("General"),
       {
           {{"h", "help"}, {}, "Show this help and exit.", SetCommandFlag(&TCommand::Help)},
           {{"version"}, {}, "Show the version and exit.", SetCommandFlag(&TCommand::Version)},
           {{"config"},
            "FILE",
            "Start from the settings in FILE, a settings file of the window; a relative path is "
            "taken from the current folder. The options given override it; vistrel-batch never "
            "writes a settings file.",
            ReadFirst},
           {{"print-config"},
            {},
            "Print the settings in force as a commented settings file, for --config, and exit.",
            SetCommandFlag(&TCommand::PrintConfig)},
       }},
      {QStringLiteral("Pages"),
       {
           {{"o", "out"},
            "DIR",
            "Output folder, created when missing (default: the current folder).",
            SetPath(u"out",
                    [](TBuilder& b, const QString& path) { b.Command.Settings.OutFolder = path; })},
           {{"width"},
            "PX",
            QStringLiteral("Web page width in pixels, 1 to %1 (default 1200); width x height "
                           "at most %2.")
                .arg(kMaxPageSide)
                .arg(kMaxPagePixels),
            SetNumber(kWidth)},
           {{"height"},
            "PX",
            QStringLiteral("Web page height in pixels, 1 to %1 (default 800).").arg(kMaxPageSide),
            SetNumber(kHeight)},
           {{"timeout"},
            "SEC",
            "Seconds a page may take to load, 1 to 2147483; a slower page fails (default 10).",
            SetNumber(kTimeout)},
           {{"delay"},
            "SEC",
            "Seconds to wait after a page has loaded, before its capture (default 0).",
            SetNumber(kDelay)},
           {{"no-scrollbars"},
            {},
            "Hide the page's scroll bars before the capture (--scrollbars: keep them).",
            SetFlag(&TSettings::RemoveScrollbars, true)},
           {{"scrollbars"}, {}, {}, SetFlag(&TSettings::RemoveScrollbars, false), true},
           {{"auto-width"},
            {},
            "Widen the page to its content and trim uniform side margins (--no-auto-width).",
            SetFlag(&TSettings::AutoWidth, true)},
           {{"no-auto-width"}, {}, {}, SetFlag(&TSettings::AutoWidth, false), true},
           {{"auto-height"},
            {},
            "Capture the page's whole height and trim uniform top and bottom margins "
            "(--no-auto-height).",
            SetFlag(&TSettings::AutoHeight, true)},
           {{"no-auto-height"}, {}, {}, SetFlag(&TSettings::AutoHeight, false), true},
           {{"user-agent"},
            "TEXT",
            "Send TEXT as the user agent; repeat the option to send several in turn, one per "
            "page (default: the engine's own).",
            SetUserAgent},
           {{"rotate"},
            {},
            "Send the user agents of the --config file in turn (--no-rotate: the engine's own).",
            [](TBuilder& b, const QString&) -> TResult {
              // SetFlag would not do here, because RotateGiven has to be recorded too: it makes
              // CheckCombinations insist on at least one user agent. RotateUA coming from a
              // settings file carries no such demand.
              b.Command.Settings.RotateUA = true;
              b.RotateGiven = true;
              return std::nullopt;
            }},
           {{"no-rotate"}, {}, {}, SetFlag(&TSettings::RotateUA, false), true},
       }},
      {QStringLiteral("Browser and speed"),
       {
           {{"engine"},
            "ENGINE",
            "builtin loads the pages in the built-in engine, chromium in the system's Chromium "
            "(Debian package chromium-headless-shell) (default builtin).",
            SetChoice(u"engine", kEngines,
                      [](TBuilder& b, int value) { b.Command.Settings.Engine = value; })},
           {{"pages-at-once"},
            "N",
            "Load, settle and capture N pages at the same time, 1 to 16; auto starts from the "
            "number of cores and adds pages while the CPU has room and they raise the pages "
            "loaded per minute, up to 32 and within --memory-budget (default auto).",
            SetPagesAtOnce},
           {{"memory-budget"},
            "MB",
            "With --pages-at-once auto: megabytes the program and its browser processes may use "
            "together (default: half of the memory available at the start).",
            SetInteger(u"memory-budget", kPositive, &TSettings::MemoryBudget)},
           {{"wait"},
            "MODE",
            "fixed waits the loader's fixed pauses after each load; quick captures a page once "
            "it has loaded, its fonts are ready and the network has been quiet for --quiet-ms "
            "(default quick).",
            SetChoice(u"wait", kWaitModes,
                      [](TBuilder& b, int value) { b.Command.Settings.WaitMode = value; })},
           {{"quiet-ms"},
            "MS",
            "With --wait quick: milliseconds no request of the page may be in flight before "
            "its capture, 0 to 60000 (default 500).",
            SetInteger(u"quiet-ms", {0, kMaxQuietMs}, &TSettings::QuietMs)},
           {{"pre-scroll"},
            {},
            "With --wait quick and --auto-height: scroll through the page once before the "
            "capture, so that lazy images load (default; --no-pre-scroll: do not).",
            SetFlag(&TSettings::PreScroll, true)},
           {{"no-pre-scroll"}, {}, {}, SetFlag(&TSettings::PreScroll, false), true},
           {{"allow-internal"},
            {},
            "Let a page of a public address lead the capture to loopback, private, link-local "
            "or other internal addresses (default: such an entry fails with \"internal "
            "address\").",
            SetFlag(&TSettings::AllowInternal, true)},
           {{"consent"},
            "MODE",
            "A cookie-consent banner before the capture: reject declines it (necessary cookies "
            "only) where its platform is known and hides it otherwise, hide hides it and its "
            "backdrop without answering, keep leaves it (default reject).",
            SetChoice(u"consent", kConsentModes,
                      [](TBuilder& b, int value) { b.Command.Settings.Consent = value; })},
           {{"freeze"},
            {},
            "With --wait quick: stop animations, transitions and videos and hide the caret "
            "before the capture, so that a page gives the same thumbnail twice (default; "
            "--no-freeze: do not).",
            SetFlag(&TSettings::FreezeMotion, true)},
           {{"no-freeze"}, {}, {}, SetFlag(&TSettings::FreezeMotion, false), true},
       }},
      {QStringLiteral("Page requests"),
       {
           {{"dark"},
            {},
            "Tell each page that its reader prefers a dark colour scheme "
            "(prefers-color-scheme: dark).",
            [](TBuilder& b, const QString&) -> TResult {
              // Dark belongs to the preparation settings, which the member pointers taken by
              // SetFlag cannot reach.
              b.Command.Settings.Preparation.Dark = true;
              return std::nullopt;
            }},
           {{"header"},
            "\"NAME: VALUE\"",
            "Send the header with each of a page's requests; repeat the option for more. "
            "Values are never shown.",
            AddToRequestList(kRequestLists[0])},
           {{"cookie"},
            "\"NAME=VALUE; domain=D; path=P\"",
            "Put the cookie in each page's store before it loads (secure and httponly may "
            "follow); without domain it belongs to the page's own host. Repeat the option for "
            "more. Values are never shown.",
            AddToRequestList(kRequestLists[1])},
           {{"proxy"},
            "URL",
            "Send all pages' traffic through the proxy at URL: http://, https:// (Chromium "
            "only) or socks5://, with user:password@ when it asks for them. The password is "
            "never shown.",
            [](TBuilder& b, const QString& value) -> TResult {
              QString problem;
              // Only the validity matters at this point and the parsed URL is dropped. Whether the
              // engine can use the proxy is left to CheckProxy, as --engine may still follow.
              if (!ParseProxy(value, &problem))
                return InvalidValue(MaskedProxy(value), QStringLiteral("--proxy"), problem);
              // Stored complete, including a user name and password if present; the messages here
              // and in CheckProxy pass it through MaskedProxy.
              b.Command.Settings.Preparation.Proxy = value;
              return std::nullopt;
            }},
       }},
      {QStringLiteral("Page preparation (done to each page that loaded, in this order)"),
       {
           {{"scale-factor"},
            "F",
            "Draw each page at F device pixels per CSS pixel, 1, 1.5, 2 or 3, before it is "
            "shrunk: sharper thumbnails, the same layout and size (default 1).",
            SetScaleFactor},
           {{"css"},
            "FILE",
            "Add the style sheet in FILE to the page.",
            SetPreparation(u"css")},
           {{"hide"},
            "SELECTOR",
            "Hide the elements SELECTOR matches, keeping their place; repeat the option for "
            "more.",
            SetPreparation(u"hide")},
           {{"remove"},
            "SELECTOR",
            "Take the elements SELECTOR matches out of the page's layout; repeat the option "
            "for more.",
            SetPreparation(u"remove")},
           {{"click"},
            "SELECTOR",
            "Click the first element SELECTOR matches.",
            SetPreparation(u"click")},
           {{"script"},
            "FILE",
            "Run the script in FILE in the page.",
            SetPreparation(u"script")},
           {{"wait-for"},
            "SELECTOR",
            "Wait until an element SELECTOR matches shows, within --timeout; a page where "
            "none does fails as timed out. A selector that matches nothing is no error.",
            SetPreparation(u"wait-for")},
           {{"element"},
            "SELECTOR",
            "Capture only the first element SELECTOR matches, cut to the viewport; the whole "
            "page when it matches nothing.",
            SetPreparation(u"element")},
       }},
      {QStringLiteral("Thumbnails"),
       {
           {{"percent"},
            "P",
            "Thumbnail size in percent of the captured page, 1 to 100 (default 50).",
            SetSize(kPercent, false)},
           {{"max-width"},
            "PX",
            "Fit thumbnails into this width instead (default 500 with --max-height).",
            SetSize(kMaxWidth, true)},
           {{"max-height"},
            "PX",
            "Fit thumbnails into this height instead (default 400 with --max-width).",
            SetSize(kMaxHeight, true)},
           {{"format"},
            "FMT",
            "jpeg or png (default jpeg).",
            SetChoice(u"format", kFormats,
                      [](TBuilder& b, int value) { b.Command.Settings.OutFormat = value; })},
           {{"quality"}, "Q", "JPEG quality, 1 to 100 (default 90).", SetNumber(kQuality)},
           {{"name"},
            "MODE",
            "File names: auto (domain when every entry is a bare domain, else full), domain, "
            "document, path (path and document) or full (domain, path and document) (default "
            "auto, or the --config file's). A name an earlier entry took is numbered: "
            "name-2.jpg, name-3.jpg, ...",
            SetChoice(u"name", kNameModes,
                      [](TBuilder& b, int value) {
                        // Set to true or false as soon as --name is given, which differs from the
                        // unset state that leaves the choice to the settings. "--name auto" leaves
                        // OutFileName alone, while "--name path" clears the automatic choice and
                        // stores that mode's index.
                        b.Command.AutoName = value == kAutoName;
                        if (value != kAutoName) b.Command.Settings.OutFileName = value;
                      })},
           {{"query"},
            {},
            "Keep the URL's query in file names (--no-query: drop it).",
            SetFlag(&TSettings::IncludeQueryParams, true)},
           {{"no-query"}, {}, {}, SetFlag(&TSettings::IncludeQueryParams, false), true},
           {{"watermark"},
            "FILE",
            "Blend the image FILE (.png, .jpg, .jpeg or .bmp) into every thumbnail "
            "(--no-watermark: none).",
            SetPath(u"watermark",
                    [](TBuilder& b, const QString& path) {
                      // Naming a file also switches the watermark on. A later --no-watermark
                      // clears only the switch, so the file name remains in the settings.
                      b.Command.Settings.AddWatermark = true;
                      b.Command.Settings.Watermark.File = path;
                    })},
           {{"no-watermark"}, {}, {}, SetFlag(&TSettings::AddWatermark, false), true},
           {{"watermark-opacity"},
            "PERCENT",
            "Watermark opacity, 0 to 100 (default 50).",
            SetInteger(u"watermark-opacity", {0, 100}, &TWatermarkSettings::Alpha)},
           {{"watermark-halign"},
            "SIDE",
            "left, center or right (default left).",
            SetChoice(u"watermark-halign", kHAligns,
                      [](TBuilder& b, int value) { b.Command.Settings.Watermark.HAlign = value; })},
           {{"watermark-valign"},
            "SIDE",
            "top, center or bottom (default top).",
            SetChoice(u"watermark-valign", kVAligns,
                      [](TBuilder& b, int value) { b.Command.Settings.Watermark.VAlign = value; })},
           {{"watermark-hindent"},
            "PX",
            "Watermark distance from the left or right edge (default 10).",
            SetInteger(u"watermark-hindent", kAnyNumber, &TWatermarkSettings::HIndent)},
           {{"watermark-vindent"},
            "PX",
            "Watermark distance from the top or bottom edge (default 10).",
            SetInteger(u"watermark-vindent", kAnyNumber, &TWatermarkSettings::VIndent)},
           {{"watermark-key"},
            "COLOR",
            "Leave the watermark's pixels of colour #RRGGBB out; none draws them all "
            "(default none).",
            SetWatermarkKey},
       }},
      {QStringLiteral("Run"),
       {
           {{"skip-existing"},
            {},
            "Skip an entry whose good thumbnail is already in the output folder "
            "(--no-skip-existing).",
            SetFlag(&TSettings::SkipExisting, true)},
           {{"no-skip-existing"}, {}, {}, SetFlag(&TSettings::SkipExisting, false), true},
           {{"retries"},
            "N",
            "Load a page that failed up to N more times, 0 to 100 (default 0).",
            SetInteger(u"retries", {0, kMaxRetries}, &TSettings::Retries)},
           {{"write-report"},
            {},
            "Write results.csv and report.html into the output folder (--no-report: neither).",
            SetFlag(&TSettings::WriteReport, true)},
           {{"no-report"}, {}, {}, SetFlag(&TSettings::WriteReport, false), true},
           {{"db"},
            {},
            "Write results.sqlite into the output folder, a row per entry with what was "
            "learnt of its page (default; --no-db: none).",
            SetFlag(&TSettings::WriteDatabase, true)},
           {{"no-db"}, {}, {}, SetFlag(&TSettings::WriteDatabase, false), true},
           {{"keep-capture"},
            {},
            "Keep the uncropped page picture beside each thumbnail as NAME.full.png "
            "(--no-keep-capture).",
            SetFlag(&TSettings::KeepCapture, true)},
           {{"no-keep-capture"}, {}, {}, SetFlag(&TSettings::KeepCapture, false), true},
           {{"stop-grace"},
            "SEC",
            "After a first Ctrl-C, SIGTERM or SIGHUP, pages under way may finish for this many "
            "seconds before they are stopped, 0 to 2147483 (default 5).",
            SetWholeNumber(u"stop-grace", {0, kMaxSeconds},
                           [](TBuilder& b, int seconds) { b.Command.StopGraceSeconds = seconds; })},
           {{"jsonl"},
            {},
            "Print one JSON object per entry on standard output, with the fields of "
            "results.csv.",
            SetCommandFlag(&TCommand::Jsonl)},
           {{"shard"},
            "I/N",
            "Take only the entries whose position in the list, counted from 0 without blank "
            "and comment lines, leaves I when divided by N, and write results-I-of-N.csv. "
            "auto/N takes I from JOB_COMPLETION_INDEX, else SLURM_ARRAY_TASK_ID.",
            SetShard},
           {{"merge-report"},
            "DIR",
            "Join the results-I-of-N.csv files of the shards in DIR into results.csv and "
            "report.html there, and their databases into results.sqlite, and exit; refused "
            "(status 5) when a shard of the run is missing, did not complete, or files of "
            "another run lie beside them.",
            SetPath(u"merge-report",
                    [](TBuilder& b, const QString& path) { b.Command.MergeReportFolder = path; })},
           {{"allow-partial"},
            {},
            "With --merge-report: join what there is of the run, and say on the report that "
            "it is partial.",
            SetCommandFlag(&TCommand::AllowPartial)},
           {{"failed-pages-ok"},
            {},
            "Exit with status 0 when the run completed, even if pages failed (for schedulers "
            "whose next step waits for success).",
            SetCommandFlag(&TCommand::FailedPagesOk)},
       }},
  };
  return kGroups;
}

// Says where a value from the settings file is to be corrected, in the form "IEWidth in FILE",
// with the absolute path that ReadConfig stored.
QString KeyPlace(const TCommand& command, QStringView key) {
  return QStringLiteral("%1 in %2").arg(key, command.ConfigFile);
}

// Checks the settings as a whole after all options are applied, and fills RunOptions on the way,
// which is why the command is not const. The first problem found ends the check. Values from
// options are tested again, which is harmless, since the rules are the same or wider.
TResult CheckRunSettings(TCommand& command) {
  const TSettings& s = command.Settings;
  // Only numbers the run will use are collected. With FitMode on, an unusable ThumbSize left in a
  // settings file does not stop the run, and without it the two maximum sizes are ignored in the
  // same way.
  std::vector<const TNumberSetting*> used = {&kWidth, &kHeight, &kTimeout, &kDelay};
  if (s.FitMode) {
    used.insert(used.end(), {&kMaxWidth, &kMaxHeight});
  } else {
    used.push_back(&kPercent);
  }
  // A PNG has no quality setting, so a bad JPEGQuality matters only when JPEG is chosen.
  if (OutputFormatOf(s.OutFormat) == TOutputFormat::Jpeg) used.push_back(&kQuality);
  for (const TNumberSetting* setting : used) {
    const QString& value = s.*setting->Field;
    // Uses the range for files, which is wider for the quality: JPEGQuality 150 passes here
    // although "--quality 150" is refused. Text that is no number fails in both places.
    if (!NumberIn(value, setting->FileRange))
      return InvalidValue(value, KeyPlace(command, setting->Key), Expected(setting->FileRange));
  }
  // Has to follow the loop above, which makes sure that the number texts it converts can be read
  // as numbers within their ranges.
  command.RunOptions = RunOptionsFrom(s);
  // The sides are taken from RunOptions, where they are already numbers. Each is within its own
  // limit by now, so what is left to find is a pair that is too large together.
  if (const QString problem =
          PageSizeProblem(command.RunOptions.PageWidth, command.RunOptions.PageHeight);
      !problem.isEmpty())
    return TUsageError{problem};
  // --out refuses an empty value, so the message points to the key in the settings file and offers
  // the option as the way out.
  if (s.OutFolder.isEmpty())
    return TUsageError{
        QStringLiteral("%1 is empty: give --out DIR").arg(KeyPlace(command, u"OutFolder"))};
  for (const TPreparationSetting& setting : kPreparationSettings) {
    const QString& value = s.Preparation.*setting.Field;
    // Empty means that this step of the preparation is not wanted, so there is nothing to check.
    if (value.isEmpty()) continue;
    if (const QString problem = PreparationProblem(setting, value); !problem.isEmpty())
      return InvalidValue(value, KeyPlace(command, setting.Key), problem);
  }
  for (const TRequestList& list : kRequestLists) {
    const QStringList& values = s.Preparation.*list.Field;
    for (qsizetype i = 0; i < values.size(); ++i) {
      // The position is counted from 1 in the message, so a bad second header is reported under
      // RequestHeaders2. As on the command line, the value appears masked.
      if (const QString problem = list.Problem(values[i]); !problem.isEmpty())
        return InvalidRequestValue(list, values[i],
                                   KeyPlace(command, list.Key.toString() + QString::number(i + 1)),
                                   problem);
    }
  }
  if (TResult proxyError = CheckProxy(command)) return proxyError;
  // --watermark sets the switch and the file together, so a switch without a file points to the
  // settings file, and the message names both keys.
  if (s.AddWatermark && s.Watermark.File.isEmpty())
    return TUsageError{QStringLiteral("AddWatermark is 1 but %1 is empty: give --watermark FILE")
                           .arg(KeyPlace(command, u"WatermarkFile"))};
  return std::nullopt;
}

}  // namespace vistrel
