/*
 * Hands out a rotation's agents in turn; a call without rotation leaves the position unchanged.
 */
#include "page/UserAgents.h"

namespace vistrel {

QString TUserAgentCycle::Next(const TUserAgentRotation& rotation) {
  if (!rotation.Rotate || rotation.Agents.isEmpty()) return {};
  ++current_;
  if (current_ >= rotation.Agents.size()) current_ = 0;
  return rotation.Agents.at(current_);
}

}  // namespace vistrel
