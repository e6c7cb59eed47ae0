#pragma once

#include <QWebEngineUrlRequestInterceptor>
#include <functional>
#include <optional>

#include "browser/AddressRule.h"

namespace vistrel {

// Holds a profile's requests to the rule of the entry being loaded: a request the rule does not
// allow is blocked before it leaves, and one that leads to an internal address is told.
class TAddressInterceptor final : public QWebEngineUrlRequestInterceptor {
 public:
  // No rule: every request goes.
  void SetRule(std::optional<TAddressRule> rule) { rule_ = std::move(rule); }

  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

  std::function<void()> OnInternal;

 private:
  std::optional<TAddressRule> rule_;
};

}  // namespace vistrel
