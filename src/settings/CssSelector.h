#pragma once

#include <QString>

namespace vistrel {

// What is plainly wrong with a CSS selector list, so that a run is refused before it starts
// rather than finding nothing on every page: empty, unbalanced brackets or quotes, a list item
// or a compound left empty, a combinator with nothing on one side, a character no selector
// holds. Empty when none of these is. The page still decides the rest; a selector that matches
// nothing is fine.
QString SelectorProblem(const QString& selectors);

}  // namespace vistrel
