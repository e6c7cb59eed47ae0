#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>
#include <vector>

#include "cli/CommandLine.h"

// The options of vistrel-batch, each with what it sets: the parser applies them in order and the
// help lists them. Internal to the command-line library.
namespace vistrel {

using TResult = std::optional<TUsageError>;

// The state of a parse: the command so far and what the checks after the options need.
struct TBuilder {
  const TCliContext& Context;
  TCommand Command;
  bool PercentGiven = false;
  bool MaxSizeGiven = false;
  bool UserAgentGiven = false;
  bool RotateGiven = false;
  bool HideGiven = false;    // --hide and --remove add to the selectors of the options before,
  bool RemoveGiven = false;  // not to those of the --config file
  bool HeaderGiven = false;  // so do --header and --cookie to the headers and cookies
  bool CookieGiven = false;

  // A path given on the command line, taken from the current folder.
  QString Absolute(const QString& path) const;
};

using TApply = std::function<TResult(TBuilder&, const QString& value)>;

struct TOption {
  QStringList Names;  // a one-letter name first
  QString ValueName;  // empty for a flag
  QString Help;
  TApply Apply;
  bool Hidden = false;  // the opposite of the option before it, told in that one's help
};

struct TOptionGroup {
  QString Title;
  std::vector<TOption> Options;
};

const std::vector<TOptionGroup>& OptionGroups();

// An option's name as typed: "-o" for a one-letter name, else "--out".
QString OptionName(QStringView name);

// "invalid value '<value>' for <where>: expected <what>"
TUsageError InvalidValue(const QString& value, const QString& where, const QString& expected);

// Where a value of the --config file stands, for its error: "<key> in <file>".
QString KeyPlace(const TCommand& command, QStringView key);

// The settings a run uses, checked as the options check their values; a bad value can only have
// come from the --config file, so the error names its key. Once they pass, they are read into
// command.RunOptions, the only place the run's numbers are parsed.
TResult CheckRunSettings(TCommand& command);

}  // namespace vistrel
