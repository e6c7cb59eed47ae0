#pragma once

#include <QString>
#include <QStringView>
#include <span>

#include "settings/SettingsFile.h"

namespace vistrel {

// What one settings key means, with its unit or its values. "UserAgents<n>" stands for the
// numbered keys UserAgents1, UserAgents2, ...
struct TSettingsKeyHelp {
  QStringView Key;
  QStringView Meaning;
};

// Every key of the settings file, in file order.
std::span<const TSettingsKeyHelp> SettingsKeyHelp();

// The settings as a file that reads back to the same values, each key preceded by a comment
// line with its meaning; a key without a value appears as a commented-out line. Lines end in LF.
QString CommentedSettingsText(const TSettings& settings);

// The key table as Markdown: a header row and one row per key.
QString SettingsKeyTableMarkdown();

}  // namespace vistrel
