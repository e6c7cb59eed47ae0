#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace vistrel {

// Why a page failed that led its capture from a public entry to an internal address.
inline constexpr char16_t kInternalAddress[] = u"internal address";

// Loopback, private, shared, link-local, unique-local, multicast or otherwise reserved: an address
// of this machine or of the networks around it rather than of the public internet. An IPv6 form
// of an IPv4 address counts as that address.
bool IsInternalAddress(const QHostAddress& address);

// The addresses a host name resolves to: none when it does not resolve, std::nullopt when the
// answer did not come in time.
using THostResolver = std::function<std::optional<QList<QHostAddress>>(const QString& host)>;

// The system's resolver, waiting at most timeoutMs for an answer; the page whose request is
// checked waits with it.
THostResolver SystemResolver(int timeoutMs = 2000);

// Whether the requests of a page may go where they lead, given the address of its entry. An
// entry on an internal address (its host's own, a "localhost" name, or what its name resolves
// to) may reach anything; the requests of one on a public address may not reach an internal
// one. Names are resolved once each. Addresses that are not of the network (data:, blob:,
// about:) are never refused.
class TAddressRule {
 public:
  // Unknown: the target's name did not resolve in time, so where it leads is not known.
  enum class TVerdict { Allowed, Internal, Unknown };

  TAddressRule(const QUrl& entry, THostResolver resolver);

  TVerdict Check(const QUrl& target);
  // Whether the rule can refuse anything: false for an entry on an internal address.
  bool Binds();

 private:
  // Whether host is internal; std::nullopt when its name did not resolve in time.
  std::optional<bool> IsInternalHost(const QString& host);

  THostResolver resolver_;
  QString entryHost_;
  std::optional<bool> entryInternal_;          // decided at the first check
  QHash<QString, std::optional<bool>> hosts_;  // what each host checked was found to be
};

}  // namespace vistrel
