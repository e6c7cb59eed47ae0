#pragma once

#include "page/ConsentScripts.h"
#include "run/Preparation.h"
#include "settings/SettingsFile.h"

namespace vistrel {

// The steps that carry out preparation on each page, in the order they run: the style sheet,
// hiding and removing, the click, the script, then the wait for an element. The files are read
// here, once; one that cannot be read raises std::runtime_error naming it. Selectors and file
// contents reach the page as data, never as script text.
TPreparations PreparationsOf(const TPagePreparation& preparation);

// A script that scrolls the first element selector matches into view and answers its box in the
// viewport as [left, top, width, height], or null when there is none.
QString ElementBoxScript(const QString& selector);
// Before those: the consent banner declined or hidden as mode asks; none for Keep. Its time
// counts within the page's time-out, and is bounded on its own as well.
TPreparations ConsentPreparations(TConsentMode mode);

// After them all: motion stopped, so that a page draws the same twice.
TPreparation FreezePreparation();

// What the consent preparations did to a page ("none", "rejected", "hidden"), from the
// preparations' answers; "failed" when they gave none on a page that loaded, empty when none ran.
QString ConsentOutcomeOf(TConsentMode mode, bool loaded, const QVariantMap& answers);

}  // namespace vistrel
