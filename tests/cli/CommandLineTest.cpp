#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <functional>

#include "UnopenableFile.h"
#include "cli/CommandLine.h"
#include "settings/SettingsKeys.h"

namespace vistrel {
namespace {

const QString kHere = QStringLiteral("/work/here");

TCliContext Context(const QString& folder, QHash<QString, QString> environment = {}) {
  return {folder, [environment](const char* name) -> std::optional<QString> {
            const auto found = environment.constFind(QString::fromLatin1(name));
            return found == environment.cend() ? std::nullopt : std::optional<QString>(*found);
          }};
}

QString InputsText(const TCommand& c) {
  QStringList texts;
  for (const TInput& input : c.Inputs)
    texts << QString::number(static_cast<int>(input.Kind)) + u':' + input.Text;
  return texts.join(u' ');
}

// Every field of a command, one per line, so that a mismatch shows the field.
std::string Describe(const TCommand& c) {
  const auto optional = [](const auto& value) {
    return value ? QString::number(static_cast<int>(*value)) : QStringLiteral("unset");
  };
  const QString text =
      QStringLiteral(
          "Input=%1\nConfigFile=%2\nJsonl=%3\nShard=%4/%5\nMergeReportFolder=%6\n"
          "PrintConfig=%7\nHelp=%8\nVersion=%9\n")
          .arg(InputsText(c), c.ConfigFile)
          .arg(c.Jsonl)
          .arg(c.Shard.Index)
          .arg(c.Shard.Count)
          .arg(c.MergeReportFolder)
          .arg(c.PrintConfig)
          .arg(c.Help)
          .arg(c.Version) +
      QStringLiteral("StopGraceSeconds=%1\nAllowPartial=%2\nFailedPagesOk=%3\nAutoName=%4\n")
          .arg(c.StopGraceSeconds)
          .arg(c.AllowPartial)
          .arg(c.FailedPagesOk)
          .arg(optional(c.AutoName)) +
      SettingsFileText(c.Settings);
  return text.toStdString();
}

std::string Parsed(const QStringList& arguments, const TCliContext& context) {
  const auto result = ParseCommandLine(arguments, context);
  if (const auto* error = std::get_if<TUsageError>(&result)) {
    return "error: " + error->Message.toStdString();
  }
  return Describe(std::get<TCommand>(result));
}

// The settings the program starts from in kHere: the window's, at the program's own speed
// (quick, the pages at once left to the run, consent banners declined), with the results
// database.
TSettings BatchSettings() {
  TSettings settings = DefaultSettings(kHere);
  settings.WaitMode = 1;
  settings.PagesAtOnce = 0;
  settings.Consent = 1;
  settings.WriteDatabase = true;
  return settings;
}

// The command "list.txt" gives in kHere, changed as a case expects.
TCommand ListCommand() {
  TCommand command;
  command.Settings = BatchSettings();
  command.Settings.DomainsFile = kHere + "/list.txt";
  command.Inputs = {{TInput::TKind::File, command.Settings.DomainsFile}};
  return command;
}

struct TCommandCase {
  const char* Name;
  QStringList Arguments;
  std::function<void(TCommand&)> Change;
};

const TCommandCase kCommandCases[] = {
    {"ListOnly", {"list.txt"}, [](TCommand&) {}},
    {"StandardInput",
     {"-"},
     [](TCommand& c) {
       c.Inputs = {{TInput::TKind::StandardInput, "-"}};
       c.Settings.DomainsFile = kHere + "/domains.txt";
     }},
    {"AfterDoubleDash", {"--", "list.txt"}, [](TCommand&) {}},
    {"OutputFolder",
     {"--out", "shots/../thumbs", "list.txt"},
     [](TCommand& c) { c.Settings.OutFolder = kHere + "/thumbs"; }},
    {"ShortOutAndAbsoluteInput",
     {"-o", "/tmp/x", "/data/list.txt"},
     [](TCommand& c) {
       c.Settings.OutFolder = "/tmp/x";
       c.Settings.DomainsFile = "/data/list.txt";
       c.Inputs = {{TInput::TKind::File, "/data/list.txt"}};
     }},
    {"PageSizeWithEqualsAndHex",
     {"--width=1024", "--height", "0x300", "list.txt"},
     [](TCommand& c) {
       c.Settings.IEWidth = "1024";
       c.Settings.IEHeight = "768";
     }},
    {"SingleDashLongOption",
     {"-width", "640", "list.txt"},
     [](TCommand& c) { c.Settings.IEWidth = "640"; }},
    {"TimeoutAndDelay",
     {"--timeout", "30", "--delay", "0", "list.txt"},
     [](TCommand& c) { c.Settings.LoadTimeout = "30"; }},
    {"Percent",
     {"--percent", "100", "list.txt"},
     [](TCommand& c) { c.Settings.ThumbSize = "100"; }},
    {"MaxSizeSwitchesToFit",
     {"--max-width", "300", "list.txt"},
     [](TCommand& c) {
       c.Settings.FitMode = true;
       c.Settings.ThumbMaxWidth = "300";
     }},
    {"FormatQualityNames",
     {"--format", "PNG", "--quality", "1", "--name", "full", "--query", "list.txt"},
     [](TCommand& c) {
       c.Settings.OutFormat = 1;
       c.Settings.JPEGQuality = "1";
       c.AutoName = false;
       c.Settings.OutFileName = 3;
       c.Settings.IncludeQueryParams = true;
     }},
    {"CaptureFlags",
     {"--auto-width", "--auto-height", "--no-scrollbars", "list.txt"},
     [](TCommand& c) {
       c.Settings.AutoWidth = c.Settings.AutoHeight = c.Settings.RemoveScrollbars = true;
     }},
    {"Watermark",
     {"--watermark", "logo.png", "--watermark-opacity", "0", "--watermark-halign", "right",
      "--watermark-valign", "center", "--watermark-hindent", "-5", "--watermark-vindent", "7",
      "--watermark-key", "#FF8000", "list.txt"},
     [](TCommand& c) {
       c.Settings.AddWatermark = true;
       c.Settings.Watermark = {kHere + "/logo.png", 0, 2, 1, -5, 7, true, 0x0080FF};
     }},
    {"UserAgentsRotate",
     {"--user-agent", "Agent A", "--user-agent=Agent B", "list.txt"},
     [](TCommand& c) {
       c.Settings.UserAgents = {"Agent A", "Agent B"};
       c.Settings.RotateUA = true;
     }},
    {"LaterOptionWins",
     {"--width", "100", "--query", "--no-query", "--width", "200", "--format", "png", "--format",
      "jpeg", "list.txt"},
     [](TCommand& c) { c.Settings.IEWidth = "200"; }},
    {"NegationThenOption",
     {"--no-auto-height", "--auto-height", "--scrollbars", "list.txt"},
     [](TCommand& c) { c.Settings.AutoHeight = true; }},
    {"RunOptions",
     {"--skip-existing", "--retries", "3", "--no-report", "--jsonl", "--stop-grace", "0",
      "list.txt"},
     [](TCommand& c) {
       c.Settings.SkipExisting = true;
       c.Settings.Retries = 3;
       c.Settings.WriteReport = false;
       c.Jsonl = true;
       c.StopGraceSeconds = 0;
     }},
    {"BrowserAndSpeed",
     {"--engine", "chromium", "--pages-at-once", "16", "--wait", "QUICK", "--quiet-ms", "0",
      "--no-pre-scroll", "--allow-internal", "list.txt"},
     [](TCommand& c) {
       c.Settings.Engine = 1;
       c.Settings.PagesAtOnce = 16;
       c.Settings.WaitMode = 1;
       c.Settings.QuietMs = 0;
       c.Settings.PreScroll = false;
       c.Settings.AllowInternal = true;
     }},
    {"BrowserAndSpeedBackToTheDefaults",
     {"--engine", "chromium", "--engine", "builtin", "--wait", "fixed", "--wait", "quick",
      "--no-pre-scroll", "--pre-scroll", "--pages-at-once", "1", "--pages-at-once", "Auto",
      "--quiet-ms", "60000", "list.txt"},
     [](TCommand& c) { c.Settings.QuietMs = 60000; }},
    {"ConsentAndMotion",
     {"--consent", "HIDE", "--no-freeze", "list.txt"},
     [](TCommand& c) {
       c.Settings.Consent = 2;
       c.Settings.FreezeMotion = false;
     }},
    {"ConsentKeptMotionBackOn",
     {"--consent", "reject", "--consent", "keep", "--no-freeze", "--freeze", "list.txt"},
     [](TCommand& c) { c.Settings.Consent = 0; }},
    {"TheWindowsSpeed",
     {"--wait", "fixed", "--pages-at-once", "1", "--memory-budget", "700", "list.txt"},
     [](TCommand& c) {
       c.Settings.WaitMode = 0;
       c.Settings.PagesAtOnce = 1;
       c.Settings.MemoryBudget = 700;
     }},
    {"PagePreparation",
     {"--hide", ".ad", "--remove", "#a", "--hide", "div > p:not(.x)", "--click",
      "button[name='ok']", "--wait-for", "#late", "list.txt"},
     [](TCommand& c) {
       c.Settings.Preparation.Hide = ".ad, div > p:not(.x)";
       c.Settings.Preparation.Remove = "#a";
       c.Settings.Preparation.Click = "button[name='ok']";
       c.Settings.Preparation.WaitFor = "#late";
     }},
    {"DatabaseAndCapture",
     {"--no-db", "--keep-capture", "list.txt"},
     [](TCommand& c) {
       c.Settings.WriteDatabase = false;
       c.Settings.KeepCapture = true;
     }},
    {"DatabaseAndCaptureBackToTheDefaults",
     {"--no-db", "--db", "--keep-capture", "--no-keep-capture", "list.txt"},
     [](TCommand&) {}},
    {"PageRequests",
     {"--dark", "--header", "A: 1", "--cookie", "c=1; path=/", "--header", "B: 2", "--proxy",
      "https://u:p@proxy.example:8443", "--engine", "chromium", "list.txt"},
     [](TCommand& c) {
       c.Settings.Preparation.Dark = true;
       c.Settings.Preparation.Headers = {"A: 1", "B: 2"};
       c.Settings.Preparation.Cookies = {"c=1; path=/"};
       c.Settings.Preparation.Proxy = "https://u:p@proxy.example:8443";
       c.Settings.Engine = 1;
     }},
    {"Shard",
     {"--shard", "49/50", "list.txt"},
     [](TCommand& c) {
       c.Shard = {49, 50};
     }},
    {"WholeListShard",
     {"--shard=0/1", "list.txt"},
     [](TCommand& c) {
       c.Shard = {0, 1};
     }},
    // A URL or host name that is no file is an entry; a list file's name never is.
    {"SeveralInputs",
     {"http://example.com/a", "-", "example.org", "missing.txt", "list.txt"},
     [](TCommand& c) {
       c.Settings.DomainsFile = kHere + "/missing.txt";
       c.Inputs = {{TInput::TKind::Entry, "http://example.com/a"},
                   {TInput::TKind::StandardInput, "-"},
                   {TInput::TKind::Entry, "example.org"},
                   {TInput::TKind::File, kHere + "/missing.txt"},
                   {TInput::TKind::File, kHere + "/list.txt"}};
     }},
    {"NamesChosen", {"--name", "domain", "list.txt"}, [](TCommand& c) { c.AutoName = false; }},
    {"NamesFromTheList",
     {"--name", "full", "--name", "auto", "list.txt"},
     [](TCommand& c) {
       c.AutoName = true;
       c.Settings.OutFileName = 3;
     }},
    {"MergeReportNeedsNoInput",
     {"--merge-report", "out"},
     [](TCommand& c) {
       c.Inputs.clear();
       c.Settings = BatchSettings();
       c.MergeReportFolder = kHere + "/out";
     }},
    {"PrintConfigNeedsNoInput",
     {"--print-config", "--percent", "20"},
     [](TCommand& c) {
       c.Inputs.clear();
       c.Settings = BatchSettings();
       c.Settings.ThumbSize = "20";
       c.PrintConfig = true;
     }},
    // Help and version answer before anything is checked.
    {"HelpWinsOverBadValues",
     {"--percent", "0", "-h"},
     [](TCommand& c) {
       c = TCommand{};
       c.Settings = BatchSettings();
       c.Help = true;
     }},
    {"Version",
     {"--version"},
     [](TCommand& c) {
       c = TCommand{};
       c.Settings = BatchSettings();
       c.Version = true;
     }},
};

TEST(CommandLineTest, OptionsSetTheirFields) {
  for (const TCommandCase& c : kCommandCases) {
    SCOPED_TRACE(c.Name);
    TCommand expected = ListCommand();
    c.Change(expected);
    EXPECT_EQ(Parsed(c.Arguments, Context(kHere)), Describe(expected));
  }
}

struct TErrorCase {
  QStringList Arguments;
  const char* Message;
};

const TErrorCase kErrorCases[] = {
    {{"--bogus", "list.txt"}, "unknown option '--bogus'"},
    {{"-x", "list.txt"}, "unknown option '-x'"},
    {{"list.txt", "--out"}, "missing value after '--out'"},
    {{"--out", "", "list.txt"}, "invalid value '' for --out: expected a path"},
    {{"--percent", "0", "list.txt"},
     "invalid value '0' for --percent: expected a whole number from 1 to 100"},
    {{"--percent", "101", "list.txt"},
     "invalid value '101' for --percent: expected a whole number from 1 to 100"},
    {{"--quality", "high", "list.txt"},
     "invalid value 'high' for --quality: expected a whole number from 1 to 100"},
    {{"--width", "0", "list.txt"},
     "invalid value '0' for --width: expected a whole number from 1 to 32768"},
    {{"--max-height", "-5", "list.txt"},
     "invalid value '-5' for --max-height: expected a whole number of at least 1"},
    {{"--timeout", "0", "list.txt"},
     "invalid value '0' for --timeout: expected a whole number from 1 to 2147483"},
    {{"--delay", "2147484", "list.txt"},
     "invalid value '2147484' for --delay: expected a whole number from 0 to 2147483"},
    {{"--height", "12px", "list.txt"},
     "invalid value '12px' for --height: expected a whole number from 1 to 32768"},
    {{"--width", "32769", "list.txt"},
     "invalid value '32769' for --width: expected a whole number from 1 to 32768"},
    {{"--height", "2049", "--width", "16384", "list.txt"},
     "The web page size 16384 x 2049 is more than the engines draw: at most 32768 pixels a side "
     "and 33554432 in all"},
    {{"--stop-grace", "-1", "list.txt"},
     "invalid value '-1' for --stop-grace: expected a whole number from 0 to 2147483"},
    {{"--format", "gif", "list.txt"}, "invalid value 'gif' for --format: expected jpeg or png"},
    {{"--name", "url", "list.txt"},
     "invalid value 'url' for --name: expected auto, domain, document, path or full"},
    {{"--watermark-opacity", "101", "list.txt"},
     "invalid value '101' for --watermark-opacity: expected a whole number from 0 to 100"},
    {{"--watermark-halign", "top", "list.txt"},
     "invalid value 'top' for --watermark-halign: expected left, center or right"},
    {{"--watermark-key", "red", "list.txt"},
     "invalid value 'red' for --watermark-key: expected a colour #RRGGBB or none"},
    {{"--user-agent", "", "list.txt"}, "invalid value '' for --user-agent: expected a user agent"},
    {{"--retries", "101", "list.txt"},
     "invalid value '101' for --retries: expected a whole number from 0 to 100"},
    {{"--engine", "webkit", "list.txt"},
     "invalid value 'webkit' for --engine: expected builtin or chromium"},
    {{"--pages-at-once", "0", "list.txt"},
     "invalid value '0' for --pages-at-once: expected auto or a whole number from 1 to 16"},
    {{"--pages-at-once", "17", "list.txt"},
     "invalid value '17' for --pages-at-once: expected auto or a whole number from 1 to 16"},
    {{"--pages-at-once", "four", "list.txt"},
     "invalid value 'four' for --pages-at-once: expected auto or a whole number from 1 to 16"},
    {{"--memory-budget", "0", "list.txt"},
     "invalid value '0' for --memory-budget: expected a whole number of at least 1"},
    {{"--wait", "slow", "list.txt"}, "invalid value 'slow' for --wait: expected fixed or quick"},
    {{"--consent", "accept", "list.txt"},
     "invalid value 'accept' for --consent: expected reject, hide or keep"},
    {{"--quiet-ms", "-1", "list.txt"},
     "invalid value '-1' for --quiet-ms: expected a whole number from 0 to 60000"},
    {{"--shard", "50/50", "list.txt"},
     "invalid value '50/50' for --shard: expected I/N with I from 0 to N-1, or auto/N"},
    {{"--shard", "3", "list.txt"},
     "invalid value '3' for --shard: expected I/N with I from 0 to N-1, or auto/N"},
    {{"--shard", "0/0", "list.txt"},
     "invalid value '0/0' for --shard: expected I/N with I from 0 to N-1, or auto/N"},
    {{"--shard", "-1/5", "list.txt"},
     "invalid value '-1/5' for --shard: expected I/N with I from 0 to N-1, or auto/N"},
    {{"--shard", "auto/50", "list.txt"},
     "--shard auto/50: neither JOB_COMPLETION_INDEX nor SLURM_ARRAY_TASK_ID is set"},
    {{"--percent", "30", "--max-width", "300", "list.txt"},
     "--percent cannot be combined with --max-width or --max-height"},
    {{"--rotate", "list.txt"},
     "--rotate needs user agents: give --user-agent, or a --config file that lists them"},
    {{}, "no INPUT given: name a file of domains or URLs, a URL, or - for standard input"},
    {{"--hide", "div >", "list.txt"},
     "invalid value 'div >' for --hide: expected a CSS selector (it ends without a selector)"},
    {{"--click", "a[href", "list.txt"},
     "invalid value 'a[href' for --click: expected a CSS selector ('[' is never closed)"},
    {{"--wait-for", "", "list.txt"},
     "invalid value '' for --wait-for: expected a CSS selector (it is empty)"},
    {{"--css", "/no/such.css", "list.txt"},
     "invalid value '/no/such.css' for --css: expected a readable file (No such file or "
     "directory)"},
    {{"--script", "/", "list.txt"},
     "invalid value '/' for --script: expected a readable file (a folder, not a file)"},
    // Header and cookie values and proxy passwords may be credentials: never echoed.
    {{"--header", "Bearer secret", "list.txt"},
     "invalid value '***' for --header: expected \"Name: value\" (it has no colon)"},
    {{"--header", "Bad Name: secret", "list.txt"},
     "invalid value 'Bad Name: ***' for --header: expected \"Name: value\" (the name is not a "
     "header name)"},
    {{"--header", "X-A: secret\r\nX-B: injected", "list.txt"},
     "invalid value 'X-A: ***' for --header: expected \"Name: value\" (the value holds a line "
     "break or another control character)"},
    {{"--cookie", "secret", "list.txt"},
     "invalid value '***' for --cookie: expected \"name=value; domain=...; path=...\" (it has "
     "no name=value)"},
    {{"--cookie", "a=secret; expires=never", "list.txt"},
     "invalid value 'a=***; expires=never' for --cookie: expected \"name=value; domain=...; "
     "path=...\" ('expires=never' is not domain=, path=/..., secure or httponly)"},
    {{"--proxy", "ftp://u:secret@host:21", "list.txt"},
     "invalid value 'ftp://u:***@host:21' for --proxy: expected the scheme http, https or "
     "socks5"},
    {{"--proxy", "proxy.example:3128", "list.txt"},
     "invalid value 'proxy.example:3128' for --proxy: expected a URL such as http://host:port"},
    {{"--proxy", "https://proxy.example", "list.txt"},
     "an https:// proxy needs --engine chromium: the built-in engine reaches http:// and "
     "socks5:// proxies"},
    {{"--merge-report", "out", "a.txt"}, "--merge-report takes no INPUT"},
    {{"--config", "/no/such/vistrel.ini", "list.txt"},
     "--config: Cannot open file \"/no/such/vistrel.ini\". No such file"},
    {{"--config", "/", "list.txt"}, "--config: Cannot open file \"/\". It is a folder"},
};

TEST(CommandLineTest, BadOptionsGiveExactErrors) {
  for (const TErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.Arguments.join(' ').toStdString());
    EXPECT_EQ(Parsed(c.Arguments, Context(kHere)), std::string("error: ") + c.Message);
  }
}

TEST(CommandLineTest, AutoShardTakesTheJobIndexThenTheArrayTask) {
  using TEnvironment = QHash<QString, QString>;
  const auto shard = [](const TEnvironment& environment) {
    const auto result =
        ParseCommandLine({"--shard", "auto/50", "list.txt"}, Context(kHere, environment));
    if (const auto* error = std::get_if<TUsageError>(&result)) return error->Message;
    const TShard s = std::get<TCommand>(result).Shard;
    return QStringLiteral("%1/%2").arg(s.Index).arg(s.Count);
  };
  EXPECT_EQ(shard({{"JOB_COMPLETION_INDEX", "7"}}), "7/50");
  EXPECT_EQ(shard({{"SLURM_ARRAY_TASK_ID", "49"}}), "49/50");
  EXPECT_EQ(shard({{"JOB_COMPLETION_INDEX", "0"}, {"SLURM_ARRAY_TASK_ID", "3"}}), "0/50");
  EXPECT_EQ(shard({{"JOB_COMPLETION_INDEX", "50"}}),
            "invalid value '50' for JOB_COMPLETION_INDEX (--shard auto/50): expected a whole "
            "number from 0 to 49");
  EXPECT_EQ(shard({{"SLURM_ARRAY_TASK_ID", " 1"}}),
            "invalid value ' 1' for SLURM_ARRAY_TASK_ID (--shard auto/50): expected a whole "
            "number from 0 to 49");
}

TEST(CommandLineTest, SystemContextReadsTheProcessEnvironment) {
  qputenv("JOB_COMPLETION_INDEX", "3");
  const auto result = ParseCommandLine({"--shard", "auto/4", "-"}, SystemCliContext());
  qunsetenv("JOB_COMPLETION_INDEX");
  ASSERT_TRUE(std::holds_alternative<TCommand>(result));
  EXPECT_EQ(std::get<TCommand>(result).Shard, (TShard{3, 4}));
  EXPECT_EQ(std::get<TCommand>(result).Settings.OutFolder, QDir::currentPath());
}

// A settings file of the window in a temporary current folder.
class ConfigTest : public ::testing::Test {
 protected:
  void WriteConfig(const QByteArray& text) {
    QFile file(ConfigPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  QString ConfigPath() const { return FFolder.filePath("vistrel.ini"); }

  std::variant<TCommand, TUsageError> Parse(QStringList arguments) {
    return ParseCommandLine(arguments, Context(FFolder.path()));
  }

  TCommand ParseOk(QStringList arguments) {
    auto result = Parse(arguments);
    if (const auto* error = std::get_if<TUsageError>(&result)) {
      ADD_FAILURE() << error->Message.toStdString();
      return {};
    }
    return std::get<TCommand>(result);
  }

  QString ErrorOf(QStringList arguments) {
    const auto result = Parse(arguments);
    const auto* error = std::get_if<TUsageError>(&result);
    return error ? error->Message : QStringLiteral("no error");
  }

  QTemporaryDir FFolder;
};

TEST_F(ConfigTest, OptionsOverrideTheFileWhereverTheyStand) {
  const QByteArray text =
      "DomainsFile=/cfg/list.txt\r\nIEWidth=1024\r\nOutFolder=/cfg/out\r\nThumbSize=25\r\n"
      "OutFormat=1\r\nUserAgentsN=1\r\nUserAgents1=Config Agent\r\nRotateUA=1\r\n"
      "Engine=1\r\nPagesAtOnce=8\r\n";
  WriteConfig(text);
  const TCommand fromFile = ParseOk({"--config", "vistrel.ini"});
  EXPECT_EQ(fromFile.ConfigFile, ConfigPath());
  EXPECT_EQ(fromFile.Inputs, (QList<TInput>{{TInput::TKind::File, "/cfg/list.txt"}}));
  EXPECT_EQ(fromFile.Settings.IEWidth, "1024");
  EXPECT_EQ(fromFile.Settings.ThumbSize, "25");
  EXPECT_EQ(fromFile.Settings.UserAgents, QStringList{"Config Agent"});
  EXPECT_EQ(fromFile.Settings.Engine, 1);
  EXPECT_EQ(fromFile.Settings.PagesAtOnce, 8);

  const TCommand overridden =
      ParseOk({"--width", "800", "--user-agent", "Mine", "--format", "jpeg", "--config",
               ConfigPath(), "--engine", "builtin", "mine.txt"});
  EXPECT_EQ(overridden.Inputs,
            (QList<TInput>{{TInput::TKind::File, FFolder.filePath("mine.txt")}}));
  EXPECT_EQ(overridden.Settings.DomainsFile, FFolder.filePath("mine.txt"));
  EXPECT_EQ(overridden.Settings.IEWidth, "800");
  EXPECT_EQ(overridden.Settings.OutFormat, 0);
  EXPECT_EQ(overridden.Settings.UserAgents, QStringList{"Mine"});
  EXPECT_EQ(overridden.Settings.OutFolder, "/cfg/out");
  EXPECT_EQ(overridden.Settings.ThumbSize, "25");
  EXPECT_EQ(overridden.Settings.Engine, 0);
  EXPECT_EQ(overridden.Settings.PagesAtOnce, 8);

  QFile file(ConfigPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), text) << "the settings file is never written";
}

TEST_F(ConfigTest, SingleEntryOfTheFileIsTheList) {
  WriteConfig("Mode=1\r\nDomain=example.com/page\r\n");
  const TCommand command = ParseOk({"--config", "vistrel.ini"});
  EXPECT_TRUE(command.Inputs.isEmpty());
  QBuffer standardInput;
  EXPECT_EQ(CommandInputList(command, standardInput).Entries,
            (TEntryList{{1, "example.com/page"}}));
  // A list on the command line replaces it.
  EXPECT_EQ(ParseOk({"--config", "vistrel.ini", "-"}).Settings.SingleMode, false);
  WriteConfig("Mode=1\r\nDomain=\r\n");
  EXPECT_EQ(ErrorOf({"--config", "vistrel.ini"}),
            "no INPUT given and Domain in " + ConfigPath() + " is empty");
}

// The run takes its numbers from the command, read once they are checked; a size of the mode not
// in use is not read at all.
TEST_F(ConfigTest, TheRunsNumbersAreReadOnceTheyAreChecked) {
  WriteConfig("ThumbSize=x\r\nLoadTimeout=30\r\nOutFolder=/out\r\n");
  const TRunOptions options = ParseOk({"--config", "vistrel.ini", "--width=1024", "--height",
                                       "0x300", "--max-width", "300", "a.txt"})
                                  .RunOptions;
  EXPECT_EQ(options.PageWidth, 1024);
  EXPECT_EQ(options.PageHeight, 768);
  EXPECT_EQ(options.LoadTimeout, 30000);
  EXPECT_TRUE(options.FitMode);
  EXPECT_EQ(options.MaxWidth, 300);
}

TEST_F(ConfigTest, BadValuesOfTheFileNameTheirKeyUnlessOverriddenOrUnused) {
  WriteConfig("ThumbSize=150\r\nThumbMaxWidth=-5\r\nJPEGQuality=250\r\nLoadTimeout=0\r\n");
  const QString in = " in " + ConfigPath();
  EXPECT_EQ(
      ErrorOf({"--config", "vistrel.ini", "a.txt"}),
      "invalid value '0' for LoadTimeout" + in + ": expected a whole number from 1 to 2147483");
  EXPECT_EQ(ErrorOf({"--config", "vistrel.ini", "--timeout", "5", "a.txt"}),
            "invalid value '150' for ThumbSize" + in + ": expected a whole number from 1 to 100");
  // The quality is clamped when used, as in the window; the maximum sizes count only in fit mode.
  EXPECT_EQ(ErrorOf({"--config", "vistrel.ini", "--timeout", "5", "--percent", "40", "a.txt"}),
            "no error");
  EXPECT_EQ(
      ErrorOf({"--config", "vistrel.ini", "--timeout", "5", "--max-height", "40", "a.txt"}),
      "invalid value '-5' for ThumbMaxWidth" + in + ": expected a whole number of at least 1");
  // --print-config shows the file as it is, so it can be mended.
  EXPECT_EQ(ErrorOf({"--config", "vistrel.ini", "--print-config"}), "no error");

  WriteConfig("OutFolder=/out\r\nHideSelectors=.a,,.b\r\nPageCssFile=/no/such.css\r\n");
  EXPECT_EQ(ErrorOf({"--config", "vistrel.ini", "a.txt"}),
            "invalid value '.a,,.b' for HideSelectors" + in +
                ": expected a CSS selector (',' has no selector before it)");
  EXPECT_EQ(ErrorOf({"--config", "vistrel.ini", "--hide", ".c", "a.txt"}),
            "invalid value '/no/such.css' for PageCssFile" + in +
                ": expected a readable file (No such file or directory)");

  WriteConfig("JPEGQuality=abc\r\nOutFolder=\r\nAddWatermark=1\r\n");
  EXPECT_EQ(ErrorOf({"--config", "vistrel.ini", "--format", "png", "a.txt"}),
            "OutFolder" + in + " is empty: give --out DIR");
  EXPECT_EQ(ErrorOf({"--config", "vistrel.ini", "--out", "o", "a.txt"}),
            "invalid value 'abc' for JPEGQuality" + in + ": expected a whole number");
  EXPECT_EQ(ErrorOf({"--config", "vistrel.ini", "--out", "o", "--quality", "80", "a.txt"}),
            "AddWatermark is 1 but WatermarkFile" + in + " is empty: give --watermark FILE");
  EXPECT_EQ(ErrorOf({"--config", "vistrel.ini", "--out", "o", "--quality", "80", "--no-watermark",
                     "a.txt"}),
            "no error");
}

TEST_F(ConfigTest, UnreadableFileIsNamed) {
  testing::MakeUnopenableFile(ConfigPath());
  const QString error = ErrorOf({"--config", "vistrel.ini", "a.txt"});
  EXPECT_TRUE(error.startsWith("--config: Cannot open file \"" + ConfigPath() + "\"."))
      << error.toStdString();
}

TEST_F(ConfigTest, PrintedConfigReadsBackToTheSameSettings) {
  const TCommand printed =
      ParseOk({"--print-config", "--percent", "20", "--user-agent", "A", "--watermark-key",
               "#0000FF", "--retries", "2", "--skip-existing", "--no-report", "list.txt"});
  const QString text = CommentedSettingsText(printed.Settings);
  // Every option of a run is a setting, so the printed file holds it.
  for (const char* line : {"\nRetries=2\n", "\nSkipExisting=1\n", "\nWriteReport=0\n"})
    EXPECT_TRUE(text.contains(line)) << line;
  WriteConfig(text.toUtf8());
  const TCommand read = ParseOk({"--config", "vistrel.ini"});
  EXPECT_EQ(SettingsFileText(read.Settings), SettingsFileText(printed.Settings));
  EXPECT_EQ(read.Inputs, (QList<TInput>{{TInput::TKind::File, FFolder.filePath("list.txt")}}));
}

TEST(CommandLineTest, HelpDocumentsEveryOptionAndExitStatus) {
  const QString help = HelpText();
  for (const QString& line : help.split('\n')) {
    EXPECT_LE(line.size(), 79) << line.toStdString();
  }
  for (const char* option : {"--help",
                             "--version",
                             "--config=FILE",
                             "--print-config",
                             "-o, --out=DIR",
                             "--width=PX",
                             "--height=PX",
                             "--timeout=SEC",
                             "--delay=SEC",
                             "--no-scrollbars",
                             "--scrollbars",
                             "--auto-width",
                             "--no-auto-width",
                             "--auto-height",
                             "--no-auto-height",
                             "--user-agent=TEXT",
                             "--rotate",
                             "--no-rotate",
                             "--percent=P",
                             "--max-width=PX",
                             "--max-height=PX",
                             "--format=FMT",
                             "--quality=Q",
                             "--name=MODE",
                             "--query",
                             "--no-query",
                             "--watermark=FILE",
                             "--no-watermark",
                             "--watermark-opacity=PERCENT",
                             "--watermark-halign=SIDE",
                             "--watermark-valign=SIDE",
                             "--watermark-hindent=PX",
                             "--watermark-vindent=PX",
                             "--watermark-key=COLOR",
                             "--engine=ENGINE",
                             "--pages-at-once=N",
                             "--wait=MODE",
                             "--quiet-ms=MS",
                             "--pre-scroll",
                             "--no-pre-scroll",
                             "--skip-existing",
                             "--no-skip-existing",
                             "--retries=N",
                             "--write-report",
                             "--no-report",
                             "--jsonl",
                             "--stop-grace=SEC",
                             "--shard=I/N",
                             "--merge-report=DIR",
                             "--allow-partial",
                             "--failed-pages-ok",
                             "JOB_COMPLETION_INDEX",
                             "SLURM_ARRAY_TASK_ID",
                             "standard input",
                             "Exit status:",
                             "  0 ",
                             "  1 ",
                             "  2 ",
                             "  3 ",
                             "  4 ",
                             "  5 ",
                             "  128 "}) {
    EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
  }
  EXPECT_TRUE(help.startsWith(UsageLine() + '\n'));
  EXPECT_EQ(UsageErrorText({"unknown option '--bogus'"}),
            "vistrel-batch: unknown option '--bogus'\n"
            "Usage: vistrel-batch [OPTION]... INPUT...\n"
            "Try 'vistrel-batch --help' for more information.\n");
  EXPECT_TRUE(VersionText().startsWith("vistrel-batch (Vistrel) "));
}

}  // namespace
}  // namespace vistrel
