// Which addresses are internal, and where the requests of an entry's page may go.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QSet>
#include <QString>
#include <QStringList>

#include "browser/AddressRule.h"

namespace vistrel {
namespace {

TEST(AddressRule, InternalAddresses) {
  const QStringList internal{"127.0.0.1",
                             "127.255.0.9",
                             "10.1.2.3",
                             "172.16.0.1",
                             "172.31.255.255",
                             "192.168.1.1",
                             "169.254.169.254",
                             "100.64.0.1",
                             "0.0.0.0",
                             "224.0.0.1",
                             "255.255.255.255",
                             "::1",
                             "::",
                             "fe80::1",
                             "fd00::5",
                             "fc00::1",
                             "ff02::1",
                             "::ffff:127.0.0.1",
                             "::ffff:10.0.0.1",
                             "fec0::1"};
  const QStringList public_{"1.1.1.1",     "8.8.8.8",         "172.32.0.1",     "192.169.0.1",
                            "100.128.0.1", "2606:4700::1111", "::ffff:1.1.1.1", "11.0.0.1"};
  for (const QString& address : internal)
    EXPECT_TRUE(IsInternalAddress(QHostAddress(address))) << address.toStdString();
  for (const QString& address : public_)
    EXPECT_FALSE(IsInternalAddress(QHostAddress(address))) << address.toStdString();
}

struct RuleCase {
  const char* entry;
  const char* target;
  TAddressRule::TVerdict verdict;
};

using enum TAddressRule::TVerdict;

// Names: public.example is public, intranet.example private, both.example has one of each,
// gone.example does not resolve and slow.example does not answer in time.
const RuleCase kRuleCases[] = {
    // An entry on an internal address, by number or name, goes anywhere.
    {"http://127.0.0.1:8080/", "http://10.0.0.1/", Allowed},
    {"http://shop.localhost/", "http://127.0.0.1/admin", Allowed},
    {"http://intranet.example/", "http://192.168.0.1/", Allowed},
    {"http://[::1]/", "http://[fe80::1]/", Allowed},
    // A public entry keeps to public addresses.
    {"http://public.example/", "https://public.example/next", Allowed},
    {"http://public.example/", "http://1.1.1.1/", Allowed},
    {"http://public.example/", "http://127.0.0.1:9000/", Internal},
    {"http://public.example/", "http://localhost/", Internal},
    {"http://public.example/", "http://LOCALHOST./", Internal},
    {"http://public.example/", "ws://admin.localhost/socket", Internal},
    {"http://public.example/", "http://169.254.169.254/latest/meta-data/", Internal},
    {"http://public.example/", "http://[::ffff:7f00:1]/", Internal},
    {"http://public.example/", "http://intranet.example/", Internal},
    {"http://public.example/", "http://both.example/", Internal},
    {"http://1.1.1.1/", "http://10.0.0.1/", Internal},
    // What does not resolve reaches nothing; what does not answer is not let through.
    {"http://public.example/", "http://gone.example/", Allowed},
    {"http://public.example/", "http://slow.example/", Unknown},
    // An entry whose own address cannot be told is held to the rule.
    {"http://gone.example/", "http://127.0.0.1/", Internal},
    {"http://slow.example/", "http://127.0.0.1/", Internal},
    // Addresses that are not of the network.
    {"http://public.example/", "data:text/html,hello", Allowed},
    {"http://public.example/", "about:blank", Allowed},
    {"http://public.example/", "blob:http://public.example/1", Allowed},
};

class AddressRuleCases : public ::testing::TestWithParam<RuleCase> {};

TEST_P(AddressRuleCases, Verdict) {
  const RuleCase& c = GetParam();
  QStringList lookups;
  TAddressRule rule(QUrl(c.entry), [&](const QString& host) -> std::optional<QList<QHostAddress>> {
    lookups << host;
    if (host == "public.example") return QList{QHostAddress("1.1.1.1")};
    if (host == "intranet.example") return QList{QHostAddress("10.0.0.7")};
    if (host == "both.example") return QList{QHostAddress("1.1.1.1"), QHostAddress("192.168.9.9")};
    if (host == "slow.example") return std::nullopt;
    return QList<QHostAddress>();
  });
  EXPECT_EQ(rule.Check(QUrl(c.target)), c.verdict) << c.entry << " -> " << c.target;
  EXPECT_EQ(rule.Check(QUrl(c.target)), c.verdict) << "the same again";
  EXPECT_EQ(lookups.size(), QSet<QString>(lookups.begin(), lookups.end()).size())
      << "each name is resolved once";
}

INSTANTIATE_TEST_SUITE_P(Table, AddressRuleCases, ::testing::ValuesIn(kRuleCases));

}  // namespace
}  // namespace vistrel
