#pragma once

#include <QString>

namespace vistrel {

// The scripts a browser runs in the page to reach page values by name; shared by the engines.

// A script that walks chain ("document.body.scrollHeight") from window, then runs body with
// the object holding the last name as o and that name as k. Names are passed as data. The
// script's value is null when a name on the way is missing.
QString PathScript(const QString& chain, const QString& body);

// Reads the value at chain.
QString ReadValueScript(const QString& chain);
// Sets the value at chain to value; the script's value is true when it was set.
QString WriteValueScript(const QString& chain, const QString& value);

// 1 loading, 3 interactive, 4 complete, from document.readyState.
int ReadyStateNumber(const QString& state);

}  // namespace vistrel
