/*
 * Chooses a run's page source: Chromium has its own factory, and every other engine value gets the
 * built-in one.
 */
#include "engines/PageFactories.h"

#include "browser/EngineAsyncPage.h"
#include "chromium/ChromiumPageFactory.h"

namespace vistrel {

std::unique_ptr<IPageFactory> MakePageFactory(TRunEngine engine) {
  if (engine == TRunEngine::Chromium) return std::make_unique<TChromiumPageFactory>();
  return std::make_unique<TEnginePageFactory>();
}

}  // namespace vistrel
