#pragma once

#include <QString>

namespace vistrel {

struct TFileVersion {
  int Major = 0;
  int Minor = 0;
  int Release = 0;
  int Build = 0;
};

// The version this program was built as.
TFileVersion ProgramVersion();

// " 3.1 (build 12)", or " 3.1.2 (build 12)" when the release is not 0; it follows the title
// in the main window's caption.
QString VersionText(const TFileVersion& version);

// The notice line: its "%.2d" placeholder becomes the year after 2000, at least two digits.
QString NoticeText(const QString& notice, int year);

}  // namespace vistrel
