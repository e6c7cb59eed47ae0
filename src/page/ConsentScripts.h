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
// records what it does in window.__vistrelConsent. Empty when the rule files are missing.
// Read once: every page of a run gets the same text.
const QString& ConsentRulesScript(TConsentMode mode);

// Reads window.__vistrelConsent as JSON: lifecycle, popup, done, cosmetic.
QString ConsentStateScript();

// Hides a fixed or sticky layer that talks about cookies and offers a control (open shadow
// roots and same-origin frames included), and with it any full-page backdrop, and gives the
// page its scrolling back; nothing is clicked. Returns how many layers it hid. With force the
// backdrop and scrolling are seen to even when no layer of its own is found.
QString GenericConsentScript(bool force);

}  // namespace vistrel
