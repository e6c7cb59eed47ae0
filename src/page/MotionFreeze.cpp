/*
 * Builds two JavaScript expressions that share one value in the page: the freeze script stores the
 * time in window.__vistrelFrozenAt after rewinding the videos, and the polling script measures its
 * one-second limit from it. The freeze must therefore run first in the same document; without the
 * stored time the subtraction gives NaN, the limit does not apply and a video that keeps seeking
 * holds the answer at false.
 */
#include "page/MotionFreeze.h"

#include "page/ScriptWalk.h"

namespace vistrel {

// Styles of the document do not reach into shadow trees, so each open shadow root gets its own
// style element. An animation with an infinite end time, or one whose finish() throws, falls
// through to being paused at time 0.
QString FreezeMotionScript() {
  return QStringLiteral("(function () {") + ElementWalkScript() +
         QStringLiteral(
             " var css = '*, *::before, *::after { transition: none !important;"
             " caret-color: transparent !important; scroll-behavior: auto !important; }';"
             " function addStyle(parent) {"
             "  var style = document.createElement('style');"
             "  style.textContent = css; parent.appendChild(style);"
             " }"
             " addStyle(document.head || document.documentElement);"
             " eachShadowRoot(addStyle);"
             // An animation that ends is shown ended; one that never does, at its start, so
             // that the moment of the capture does not matter.
             " document.getAnimations().forEach(function (animation) {"
             "  try {"
             "   var end = animation.effect ? animation.effect.getComputedTiming().endTime : 0;"
             "   if (isFinite(end)) { animation.finish(); return; }"
             "  } catch (e) {}"
             "  try { animation.pause(); animation.currentTime = 0; } catch (e) {}"
             " });"
             " eachElement(document, function (e) {"
             "  if (e.localName !== 'video') return;"
             "  e.autoplay = false; e.pause();"
             "  if (e.currentTime !== 0) e.currentTime = 0;"
             " });"
             " if (document.activeElement && document.activeElement.blur)"
             "  document.activeElement.blur();"
             " window.__vistrelFrozenAt = performance.now();"
             " return 0;"
             "})()");
}

QString MotionFrozenScript() {
  return QStringLiteral("(function () {") + ElementWalkScript() +
         QStringLiteral(
             // Videos that never finish seeking are not waited for past a second.
             " if (performance.now() - window.__vistrelFrozenAt >= 1000) return true;"
             " var seeking = false;"
             " eachElement(document, function (e) {"
             "  if (e.localName === 'video' && e.seeking) seeking = true;"
             " });"
             " return !seeking;"
             "})()");
}

}  // namespace vistrel
