#include "browser/AddressRule.h"

#include <QHostInfo>
#include <algorithm>
#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace vistrel {

namespace {

// Ranges that are not of the public internet: this network and this host, private, shared
// (carrier-grade NAT), link-local, protocol assignments, documentation, benchmarking, multicast
// and reserved; in IPv6 unspecified, loopback and IPv4-compatible, local-use NAT64, discard,
// documentation, unique-local, link-local, site-local and multicast.
const char* const kInternalRanges[] = {
    "0.0.0.0/8",       "10.0.0.0/8",     "100.64.0.0/10", "127.0.0.0/8",    "169.254.0.0/16",
    "172.16.0.0/12",   "192.0.0.0/24",   "192.0.2.0/24",  "192.168.0.0/16", "198.18.0.0/15",
    "198.51.100.0/24", "203.0.113.0/24", "224.0.0.0/4",   "240.0.0.0/4",    "::/96",
    "64:ff9b:1::/48",  "100::/64",       "2001:db8::/32", "fc00::/7",       "fe80::/10",
    "fec0::/10",       "ff00::/8",
};

const QList<QPair<QHostAddress, int>>& InternalRanges() {
  static const QList<QPair<QHostAddress, int>> ranges = [] {
    QList<QPair<QHostAddress, int>> parsed;
    for (const char* range : kInternalRanges) parsed << QHostAddress::parseSubnet(range);
    return parsed;
  }();
  return ranges;
}

bool IsNetworkScheme(const QString& scheme) {
  static const QStringList schemes{"http", "https", "ws", "wss", "ftp"};
  return schemes.contains(scheme);
}

// Names the engine itself resolves to the loopback.
bool IsLocalhostName(const QString& host) {
  return host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"));
}

}  // namespace

bool IsInternalAddress(const QHostAddress& address) {
  bool mapped = false;
  const quint32 ipv4 = address.toIPv4Address(&mapped);
  const QHostAddress plain = mapped ? QHostAddress(ipv4) : address;
  return std::any_of(
      InternalRanges().begin(), InternalRanges().end(),
      [&](const QPair<QHostAddress, int>& range) { return plain.isInSubnet(range); });
}

// The lookup runs on a thread of its own, left to end by itself when its answer comes too late.
THostResolver SystemResolver(int timeoutMs) {
  return [timeoutMs](const QString& host) -> std::optional<QList<QHostAddress>> {
    auto promise = std::make_shared<std::promise<QList<QHostAddress>>>();
    std::future<QList<QHostAddress>> answer = promise->get_future();
    std::thread([promise, host] {
      promise->set_value(QHostInfo::fromName(host).addresses());
    }).detach();
    if (answer.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
      return std::nullopt;
    return answer.get();
  };
}

TAddressRule::TAddressRule(const QUrl& entry, THostResolver resolver)
    : resolver_(std::move(resolver)), entryHost_(entry.host()) {}

TAddressRule::TVerdict TAddressRule::Check(const QUrl& target) {
  if (!IsNetworkScheme(target.scheme()) || !Binds()) return TVerdict::Allowed;
  const std::optional<bool> internal = IsInternalHost(target.host());
  if (!internal) return TVerdict::Unknown;
  return *internal ? TVerdict::Internal : TVerdict::Allowed;
}

bool TAddressRule::Binds() {
  // An entry whose own address cannot be told is held to the rule.
  if (!entryInternal_) entryInternal_ = IsInternalHost(entryHost_).value_or(false);
  return !*entryInternal_;
}

std::optional<bool> TAddressRule::IsInternalHost(const QString& name) {
  QString host = name.toLower();
  if (host.endsWith(u'.')) host.chop(1);
  if (host.isEmpty()) return false;
  if (IsLocalhostName(host)) return true;
  QHostAddress literal;
  if (literal.setAddress(host)) return IsInternalAddress(literal);
  const auto known = hosts_.constFind(host);
  if (known != hosts_.constEnd()) return *known;
  std::optional<bool> internal;
  if (const std::optional<QList<QHostAddress>> addresses = resolver_(host))
    internal = std::any_of(addresses->begin(), addresses->end(), IsInternalAddress);
  hosts_.insert(host, internal);
  return internal;
}

}  // namespace vistrel
