#pragma once

#include <memory>

#include "page/AsyncPage.h"
#include "run/RunOptions.h"

namespace vistrel {

// The pages of a run on engine: the built-in engine's, or those of the system's Chromium, which
// is started here. Raises BrowserError when Chromium is missing or does not start.
std::unique_ptr<IPageFactory> MakePageFactory(TRunEngine engine);

}  // namespace vistrel
