/*
 * Blocks a request unless the current rule allows it; an Unknown verdict blocks too, but only
 * Internal calls OnInternal.
 */
#include "browser/AddressInterceptor.h"

namespace vistrel {

void TAddressInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (!rule_) return;
  const TAddressRule::TVerdict verdict = rule_->Check(info.requestUrl());
  if (verdict == TAddressRule::TVerdict::Allowed) return;
  info.block(true);
  if (verdict == TAddressRule::TVerdict::Internal && OnInternal) OnInternal();
}

}  // namespace vistrel
