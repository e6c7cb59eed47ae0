#pragma once

#include <QString>
#include <QStringList>

namespace vistrel {

// The user agents a load chooses from: with Rotate, the next of Agents at every load.
struct TUserAgentRotation {
  QStringList Agents;
  bool Rotate = false;
};

// Where a rotation stands. One cycle serves the window's own loads and its runs alike, so the
// index survives from load to load and from run to run.
class TUserAgentCycle {
 public:
  // The agent for the next load: with Rotate, the next of Agents (wrapping, also past the end of
  // a list that has since become shorter); otherwise empty (the engine's own).
  QString Next(const TUserAgentRotation& rotation);
  // Index of the agent used last; -1 before the first rotated load.
  int Current() const { return current_; }

 private:
  int current_ = -1;
};

}  // namespace vistrel
