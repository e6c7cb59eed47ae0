#pragma once

#include "run/Preparation.h"
#include "settings/SettingsFile.h"

namespace vistrel {

// The steps that carry out preparation on each page, in the order they run: the style sheet,
// hiding and removing, the click, the script, then the wait for an element. The files are read
// here, once; one that cannot be read raises std::runtime_error naming it. Selectors and file
// contents reach the page as data, never as script text.
TPreparations PreparationsOf(const TPagePreparation& preparation);

}  // namespace vistrel
