/*
 * Turns the program's arguments into a TCommand or a TUsageError and composes the texts shown for
 * help, version and usage errors. QCommandLineParser only splits the arguments; the option table
 * of OptionGroups says which names exist, and each option's Apply function checks and stores its
 * value in one shared TBuilder. Settings are layered in a fixed order: the batch defaults, then
 * the --config file, then the options as they were typed. Checks that depend on several options
 * run after all of them are applied. CommandInputList later reads the inputs that the finished
 * command names.
 */
#include "cli/CommandLine.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <stdexcept>
#include <vector>

#include "batch/EntryNames.h"
#include "cli/CommandOptions.h"
#include "cli/ExitStatus.h"
#include "run/RunOptions.h"
#include "settings/TextFile.h"

namespace vistrel {
namespace {

using namespace Qt::StringLiterals;

constexpr QStringView kProgramName = u"vistrel-batch";
constexpr QStringView kStandardInput = u"-";

// The program's own defaults: each page is taken as soon as it is ready, and the run loads as
// many at once as the machine carries, and what was learnt of each page goes into a database.
TSettings BatchDefaults(const QString& currentFolder) {
  // These values replace the general defaults before --config and the options are applied, so both
  // can still change them.
  TSettings settings = DefaultSettings(currentFolder);
  settings.WriteDatabase = true;
  settings.WaitMode = static_cast<int>(TWaitMode::Quick);
  settings.Consent = static_cast<int>(TConsentMode::Reject);
  settings.PagesAtOnce = kAutoPagesAtOnce;
  return settings;
}

// The pointer stays valid for the whole program because OptionGroups hands out a static table,
// which lets ApplyOptions use it as a hash key. Null means no option has the name; after a
// successful parse that does not happen, since the parser was filled from the same table.
const TOption* FindOption(const QString& name) {
  for (const TOptionGroup& group : OptionGroups()) {
    for (const TOption& option : group.Options) {
      if (option.Names.contains(name)) return &option;
    }
  }
  return nullptr;
}

void AddOptions(QCommandLineParser& parser) {
  // In this mode a word after a single dash is one long option: -width means --width, not the five
  // letters w, i, d, t and h as separate short options.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const TOptionGroup& group : OptionGroups()) {
    for (const TOption& option : group.Options) {
      QCommandLineOption parserOption(option.Names);
      // Qt takes an option with an empty value name as a flag, so ValueName alone decides whether
      // the next argument is consumed as a value.
      parserOption.setValueName(option.ValueName);
      parser.addOption(parserOption);
    }
  }
}

// Unknown names are reported first and only the first of them. Qt's other messages are sentences,
// so the final stop goes and the first letter becomes small to suit the text after the program's
// name: "Missing value after '--width'." becomes "missing value after '--width'".
TUsageError ParserError(const QCommandLineParser& parser) {
  const QStringList unknown = parser.unknownOptionNames();
  if (!unknown.isEmpty())
    return {QStringLiteral("unknown option '%1'").arg(OptionName(unknown[0]))};
  QString text = parser.errorText();
  if (text.endsWith(u'.')) text.chop(1);
  if (!text.isEmpty()) text[0] = text[0].toLower();
  return {text};
}

// Loads the file straight into the builder's settings, on top of the batch defaults, and so has to
// run before any option is applied.
TResult ReadConfig(TBuilder& b, const QString& value) {
  if (value.isEmpty()) return InvalidValue(value, QStringLiteral("--config"), "a settings file");
  const QString path = b.Absolute(value);
  const QFileInfo info(path);
  const auto error = [&](const QString& text) {
    return TUsageError{QStringLiteral("--config: ") + text};
  };
  // Reading alone passes over a missing file, as the window does on a first run.
  if (!info.exists())
    return error(QStringLiteral("Cannot open file \"%1\". No such file").arg(path));
  // A folder passes the existence test above, so it needs a message of its own.
  if (info.isDir())
    return error(QStringLiteral("Cannot open file \"%1\". It is a folder").arg(path));
  try {
    ReadSettingsFile(path, b.Command.Settings);
  } catch (const std::runtime_error& failure) {
    return error(QString::fromStdString(failure.what()));
  }
  // Set only after the file was read. CheckInput takes an empty ConfigFile to mean that no file
  // supplies the list, and KeyPlace puts this path into messages.
  b.Command.ConfigFile = path;
  return std::nullopt;
}

// Applies the options in command-line order, so that a later one wins; --config comes first.
TResult ApplyOptions(TBuilder& b, const QCommandLineParser& parser) {
  // When --config is repeated, value() gives the last one; the earlier files are not read at all.
  if (parser.isSet(QStringLiteral("config"))) {
    if (TResult error = ReadConfig(b, parser.value(QStringLiteral("config")))) return error;
  }
  // Counted per option and not per name, because values() returns the values of all aliases
  // together. With "-o a --out b" both names yield the list a, b; the first pass takes index 0 and
  // the second index 1, so b wins.
  QHash<const TOption*, qsizetype> used;
  for (const QString& name : parser.optionNames()) {
    const TOption* option = FindOption(name);
    const qsizetype occurrence = used[option]++;
    const QString value =
        option->ValueName.isEmpty() ? QString() : parser.values(name).value(occurrence);
    if (TResult error = option->Apply(b, value)) return error;
  }
  return std::nullopt;
}

// Looks at what was given on the command line, not at the settings alone: a ThumbSize in the
// --config file does not clash with --max-width. It runs after all options, so --rotate may stand
// before the --user-agent that supplies its list.
TResult CheckCombinations(const TBuilder& b) {
  if (b.PercentGiven && b.MaxSizeGiven)
    return TUsageError{
        QStringLiteral("--percent cannot be combined with --max-width or --max-height")};
  if (b.RotateGiven && b.Command.Settings.UserAgents.isEmpty())
    return TUsageError{
        QStringLiteral("--rotate needs user agents: give --user-agent, or a --config file that "
                       "lists them")};
  return std::nullopt;
}

// A list file's usual name, never taken for a host name when the file is missing.
bool HasListFileExtension(const QString& argument) {
  static const QStringList kListExtensions = {u"txt"_s, u"csv"_s, u"tsv"_s, u"lst"_s, u"list"_s};
  return kListExtensions.contains(QFileInfo(argument).suffix(), Qt::CaseInsensitive);
}

// A URL or a host name that is no existing file is an entry; anything else is a list file.
TInput InputOf(const TBuilder& b, const QString& argument) {
  // Tested before the path is made absolute, since "-" would otherwise become a file of that name
  // in the current folder.
  if (argument == kStandardInput) return {TInput::TKind::StandardInput, argument};
  const QString path = b.Absolute(argument);
  // For example, "example.com" is an entry unless a file of that name exists, while a missing
  // "list.txt" stays a file, so that reading it later fails with the file's name instead of
  // loading a host called list.txt.
  const bool address =
      argument.contains(u"://") || (IsAddress(argument) && !HasListFileExtension(argument));
  if (address && !QFileInfo::exists(path)) return {TInput::TKind::Entry, argument};
  return {TInput::TKind::File, path};
}

// Settles where the list comes from, in order of precedence: --merge-report needs none, INPUT
// arguments replace what the settings name, and otherwise the --config file has to name a source.
TResult CheckInput(TBuilder& b, const QStringList& positional) {
  TCommand& command = b.Command;
  if (!command.MergeReportFolder.isEmpty()) {
    if (!positional.isEmpty()) return TUsageError{QStringLiteral("--merge-report takes no INPUT")};
    return std::nullopt;
  }
  TSettings& settings = command.Settings;
  if (!positional.isEmpty()) {
    // INPUT arguments always form a list, even a single URL, so a single-entry mode from the
    // --config file is switched off.
    settings.SingleMode = false;
    for (const QString& argument : positional) command.Inputs << InputOf(b, argument);
    for (const TInput& input : command.Inputs) {
      // The first input that is a file also becomes the settings' DomainsFile. With only entries
      // or standard input, DomainsFile keeps the value it had.
      if (input.Kind != TInput::TKind::File) continue;
      settings.DomainsFile = input.Text;
      break;
    }
    return std::nullopt;
  }
  // Without a settings file there is no list to fall back on; --print-config may still go on, as
  // it loads nothing.
  if (command.ConfigFile.isEmpty()) {
    if (command.PrintConfig) return std::nullopt;
    return TUsageError{QStringLiteral(
        "no INPUT given: name a file of domains or URLs, a URL, or - for standard input")};
  }
  // The mode decides which key has to be filled, and the message names that key together with the
  // settings file.
  const QStringView key = settings.SingleMode ? u"Domain" : u"DomainsFile";
  const QString& source = settings.SingleMode ? settings.Domain : settings.DomainsFile;
  if (source.isEmpty() && !command.PrintConfig)
    return TUsageError{
        QStringLiteral("no INPUT given and %1 is empty").arg(KeyPlace(command, key))};
  if (!settings.SingleMode) command.Inputs = {{TInput::TKind::File, source}};
  return std::nullopt;
}

// The input check comes before the run settings because it may change SingleMode and DomainsFile.
// Printing the settings or merging reports skips CheckRunSettings, so RunOptions is not filled for
// them.
TResult CheckCommand(TBuilder& b, const QStringList& positional) {
  if (TResult error = CheckCombinations(b)) return error;
  if (TResult error = CheckInput(b, positional)) return error;
  if (b.Command.PrintConfig || !b.Command.MergeReportFolder.isEmpty()) return std::nullopt;
  return CheckRunSettings(b.Command);
}

// HelpText prints the rows in this order.
const std::pair<int, QString> kExitStatusHelp[] = {
    {kExitAllGood,
     "every entry made a good thumbnail; also --help, --version, --print-config, "
     "--merge-report"},
    {kExitSomeFailed,
     "the run completed and at least one entry failed (0 with --failed-pages-ok)"},
    {kExitUsage, "bad options or settings; nothing was loaded"},
    {kExitInputOutput,
     "INPUT or the watermark cannot be read, INPUT holds no entry, the output folder cannot "
     "be created or written, or the system Chromium of --engine chromium is missing"},
    {kExitShardBusy, "another process runs the same shard (or list) into the output folder"},
    {kExitMergeIncomplete,
     "--merge-report: a shard is missing, did not complete, or is of another run; nothing "
     "was written"},
    {kExitSignalBase,
     "+ N: stopped by signal N (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP): the entries in flight "
     "finished or were stopped and the report was written"},
};

// Lines of at most this many characters, the help of an option beginning at kHelpColumn.
constexpr qsizetype kLineWidth = 79;
// Leaves 79 - 30 = 49 characters for each line of an option's help.
constexpr qsizetype kHelpColumn = 30;

// The text in lines that begin at column indent; the caller has filled the first line's indent.
QString Wrapped(const QString& text, qsizetype indent) {
  // The width is reduced by the indent because join puts those blanks back in front of every line
  // after the first.
  return WrapWords(text, kLineWidth - indent).join(u'\n' + QString(indent, u' '));
}

// The short name and the six blanks that replace it take the same width, so the long names line
// up: "  -o, --out=DIR". The last of Names is the one shown with two dashes.
QString OptionHelp(const TOption& option) {
  QString names = option.Names[0].size() == 1 ? QStringLiteral("  -%1, ").arg(option.Names[0])
                                              : QStringLiteral("      ");
  names += QStringLiteral("--") + option.Names.last();
  if (!option.ValueName.isEmpty()) names += u'=' + option.ValueName;
  const QString pad = QString(kHelpColumn, u' ');
  // At least two blanks must separate names and help. Names of up to 28 characters share the line;
  // longer ones, such as those of --cookie with its value, stand alone and the help starts on the
  // next line.
  QString line =
      names.size() + 2 <= kHelpColumn ? names.leftJustified(kHelpColumn) : names + u'\n' + pad;
  return line + Wrapped(option.Help, kHelpColumn) + u'\n';
}

}  // namespace

// An unset variable gives nothing, while one set to an empty string gives an empty value. The
// shard lookup skips the first and refuses the second.
TCliContext SystemCliContext() {
  return {QDir::currentPath(), [](const char* name) -> std::optional<QString> {
            if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
            return qEnvironmentVariable(name);
          }};
}

std::variant<TCommand, TUsageError> ParseCommandLine(const QStringList& arguments,
                                                     const TCliContext& context) {
  QCommandLineParser parser;
  AddOptions(parser);
  // parse() reports failure to the caller, whereas process() would print and exit by itself. It
  // takes the first element for the program's name, which the arguments passed in lack.
  if (!parser.parse(QStringList(kProgramName.toString()) + arguments)) return ParserError(parser);
  TBuilder b{context, {}};
  b.Command.Settings = BatchDefaults(context.CurrentFolder);
  b.Command.Help = parser.isSet(QStringLiteral("help"));
  b.Command.Version = parser.isSet(QStringLiteral("version"));
  // Returned before any value is looked at, so "--help --width abc" still shows the help; only a
  // failed parse comes first.
  if (b.Command.Help || b.Command.Version) return b.Command;
  if (TResult error = ApplyOptions(b, parser)) return *error;
  if (TResult error = CheckCommand(b, parser.positionalArguments())) return *error;
  return b.Command;
}

// Inputs share one list, so each continues where the one before it ended. The single Domain counts
// only when no input exists.
TInputList CommandInputList(const TCommand& command, QIODevice& standardInput) {
  TInputList list;
  if (command.Inputs.isEmpty() && command.Settings.SingleMode)
    AddListLine(list, command.Settings.Domain);
  for (const TInput& input : command.Inputs) {
    if (input.Kind == TInput::TKind::Entry) {
      AddListLine(list, input.Text);
    } else {
      ReadInputList(input.Text, standardInput, list);
    }
  }
  list.Entries.Squeeze();
  return list;
}

// Files appear without their folder, so /data/list.txt and an entry example.com give "list.txt,
// example.com".
QString InputsName(const TCommand& command) {
  if (command.Inputs.isEmpty()) return command.Settings.Domain;
  QStringList names;
  for (const TInput& input : command.Inputs) {
    names << (input.Kind == TInput::TKind::StandardInput ? QStringLiteral("standard input")
              : input.Kind == TInput::TKind::File        ? QFileInfo(input.Text).fileName()
                                                         : input.Text);
  }
  return names.join(u", ");
}

QString UsageLine() { return QStringLiteral("Usage: %1 [OPTION]... INPUT...").arg(kProgramName); }

QString UsageErrorText(const TUsageError& error) {
  // All three texts are filled in by one call, so a "%1" that the user typed and the message
  // quotes is left as it is.
  return QStringLiteral("%1: %2\n%3\nTry '%1 --help' for more information.\n")
      .arg(kProgramName, error.Message, UsageLine());
}

// The option part is built from the same table the parser uses, so a new option appears here
// without further work.
QString HelpText() {
  const auto paragraph = [](const QString& text) { return Wrapped(text, 0) + u'\n'; };
  QString text = UsageLine() + u'\n';
  text +=
      paragraph(QStringLiteral("Makes a thumbnail of every web page in a list, without a window."));
  text +=
      u'\n' +
      paragraph(QStringLiteral(
          "INPUT is a file of domains or URLs, one per line, - for standard input, or a URL or "
          "host name that is no existing file; several are taken one after another, their "
          "lines counted on from one to the next. Blank lines and lines starting with # are "
          "left out; a line that cannot be an address is listed as Skipped, \"not an address\". "
          "Without INPUT the list named in the --config file is used. Thumbnails go to the Good "
          "subfolder of the output folder, or to Failed when the page did not load."));
  for (const TOptionGroup& group : OptionGroups()) {
    text += QStringLiteral("\n%1:\n").arg(group.Title);
    for (const TOption& option : group.Options) {
      // Hidden options are the opposites of visible ones, whose help already mentions them.
      if (!option.Hidden) text += OptionHelp(option);
    }
  }
  text +=
      u'\n' +
      paragraph(QStringLiteral(
          "Progress goes to standard error: on a terminal one line that keeps changing, with "
          "each failure printed as it happens; otherwise one line per entry (line, outcome, URL "
          "and reason). At the end: good, failed and skipped counted apart, the failed entries "
          "and the paths of results.csv and report.html. Ctrl-C (or SIGTERM, or SIGHUP) starts "
          "no new entry, lets the pages under way finish within --stop-grace and writes the "
          "report; a second one stops at once. Shards and runs into one output folder lock "
          "their results: a second process on the same one is refused."));
  text += u'\n' + paragraph(QStringLiteral(
                      "%1 serve FOLDER [--port N] [--bind ADDRESS] serves an output folder "
                      "over HTTP, read-only: the report, the thumbnails and a JSON API over the "
                      "results database (/api/entries?offset=&limit=&search=&outcome=&status=, "
                      "/api/entries/LINE), on 127.0.0.1 port 8080 unless told otherwise.")
                      .arg(kProgramName));
  text += QStringLiteral("\nExit status:\n");
  for (const auto& [status, meaning] : kExitStatusHelp) {
    // The negative width pads on the right: two blanks and five columns for the status make 7, the
    // indent of the wrapped lines below.
    text += QStringLiteral("  %1").arg(status, -5) + Wrapped(meaning, 7) + u'\n';
  }
  return text;
}

QString VersionText() {
  return QStringLiteral("%1 (Vistrel) %2").arg(kProgramName, QStringLiteral(VISTREL_VERSION));
}

}  // namespace vistrel
