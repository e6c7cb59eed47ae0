#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>

#include "cli/InputList.h"
#include "run/RunOptions.h"
#include "settings/SettingsFile.h"

namespace vistrel {

// What the command line is read against: the folder relative paths start from, and the
// environment (a variable's value, or nothing when it is not set).
struct TCliContext {
  QString CurrentFolder;
  std::function<std::optional<QString>(const char* name)> Environment;
};

// The current folder and the process environment.
TCliContext SystemCliContext();

// One INPUT of the command line.
struct TInput {
  enum class TKind { File, StandardInput, Entry };
  TKind Kind = TKind::File;
  QString Text;  // the file's absolute path, "-", or the entry itself

  bool operator==(const TInput&) const = default;
};

// What vistrel-batch is asked to do.
struct TCommand {
  // The settings of the run: the start-up values with the current folder as program folder and
  // the program's own speed (quick, pages at once picked by the run), then the --config file,
  // then every option given.
  TSettings Settings;
  QList<TInput> Inputs;       // in the order given; empty when Settings.SingleMode names the
                              // one entry (from --config)
  QString ConfigFile;         // --config made absolute; empty without
  bool Jsonl = false;         // one JSON object per entry on standard output
  int StopGraceSeconds = 5;   // how long pages under way may finish after a first stop signal
  TShard Shard;               // the whole list unless --shard
  QString MergeReportFolder;  // --merge-report: join the shard results there and run nothing
  bool AllowPartial = false;  // --merge-report joins what there is of an unfinished run
  bool FailedPagesOk = false;  // a completed run exits 0 even when pages failed
  bool PrintConfig = false;
  bool Help = false;
  bool Version = false;
  // --name auto: names chosen from the list; empty when --name is not given, so that auto holds
  // without a --config file and the file's OutFileName with one.
  std::optional<bool> AutoName;
  // Settings in numbers, read once they are checked; only for a run.
  TRunOptions RunOptions;
};

// A command line that cannot run, and why: one line naming the option or key and the value.
struct TUsageError {
  QString Message;
};

// Reads the arguments that follow the program's name. --help and --version win over every other
// check; otherwise each value is checked as it is read, later options override earlier ones and
// the --config file, and the settings in force are checked as a run would use them.
std::variant<TCommand, TUsageError> ParseCommandLine(const QStringList& arguments,
                                                     const TCliContext& context);

// The command's list: the lines of its inputs one after another (a file, standard input or an
// entry given as such), or the single entry, with what ReadInputList warns of them. Raises
// std::runtime_error naming the file when it cannot be read.
TInputList CommandInputList(const TCommand& command, QIODevice& standardInput);

// What the inputs are called where the run names its list: "list.txt", "standard input", the
// entry, joined by ", " when there are several.
QString InputsName(const TCommand& command);

// "Usage: vistrel-batch [OPTION]... INPUT..."
QString UsageLine();

// What goes to standard error for a usage error: the program's name and the message, the usage
// line and where to find more; ends with a line break.
QString UsageErrorText(const TUsageError& error);

// Every option, the input, the environment variables and the exit statuses.
QString HelpText();

// "vistrel-batch (Vistrel) <version>"
QString VersionText();

}  // namespace vistrel
