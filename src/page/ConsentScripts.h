#pragma once

#include <QString>

namespace vistrel {

// What a run does about a consent banner before the capture: leaves it (Keep), declines it
// where its platform is known and hides it otherwise (Reject), or hides it without answering
// (Hide).
enum class TConsentMode { Keep = 0, Reject = 1, Hide = 2 };

// Where the consent rules and their content script are read from: share/vistrel/consent beside
// the installed program, else the build folder's copy.
QString ConsentRulesFolder();

// The rules engine with its rules and our answers to its messages, ready to run in a page; it
// records its progress in the page. Empty when the rule files are missing. Read once: every page
// of a run gets the same text.
const QString& ConsentRulesScript(TConsentMode mode);

// True when the page shows a sign of a consent banner: consent wording in its text (in the
// languages banners commonly use), an element named after consent or a consent platform, an open
// shadow root, or a frame that talks about consent. Cheap: on a page without any, neither the rules
// engine nor the fallback is worth running, as neither would find a banner there.
QString ConsentSignsScript();

// True once the rules engine has declined a banner, found none, failed, or (to hide) found one;
// also when it has taken its time bound, or never ran.
QString ConsentSettledScript(TConsentMode mode);

// Takes what the rules engine left and hides what it did not decline: a fixed or sticky layer
// that talks about cookies and offers a control (open shadow roots and frames included), any
// full-page backdrop, and the lock on scrolling; nothing is clicked. Answers what was done:
// "rejected", "hidden" or "none".
QString ConsentOutcomeScript(TConsentMode mode);

}  // namespace vistrel
