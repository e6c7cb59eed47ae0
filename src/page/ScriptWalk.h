#pragma once

#include <QString>

namespace vistrel {

// JavaScript that defines eachElement(root, visit): every element under root in document order,
// the elements of open shadow roots included, and eachShadowRoot(visit) over the document's open
// shadow roots. For scripts that look at the whole page.
inline QString ElementWalkScript() {
  return QStringLiteral(
      "function eachElement(root, visit) {"
      " var walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT);"
      " for (var node = walker.nextNode(); node; node = walker.nextNode()) {"
      "  visit(node);"
      "  if (node.shadowRoot) eachElement(node.shadowRoot, visit);"
      " }"
      "}"
      "function eachShadowRoot(visit) {"
      " eachElement(document, function (e) { if (e.shadowRoot) visit(e.shadowRoot); });"
      "}");
}

}  // namespace vistrel
