#include <gtest/gtest.h>

#include "batch/EntryNames.h"

namespace vistrel {
namespace {

TEST(EntryNames, OnlyWhatAHostNameMayHoldIsAnAddress) {
  const struct {
    const char16_t* Entry;
    bool Address;
  } cases[] = {
      {u"example.com", true},
      {u"WWW.Example.COM", true},
      {u"example.com/news/today.html", true},
      {u"https://user:pass@www.example.com:8080/a b?q=1 2", true},
      {u"http://[::1]:8080/", true},
      {u"bücher.example", true},
      {u"harbour.localhost:41234/page", true},
      {u"http://", false},
      {u"www.", false},
      {u"https://www.", false},
      {u"   ", false},
      {u"two words.com", false},
      {u"!!! garbage ###", false},
      {u"http://exa$mple.com/", false},
      {u"example.com:80x", false},
      {u"javascript:alert(1)", false},
      {u"http://[::1/", false},
      {u"file:///etc/passwd", false},
      {u"...", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAddress(QString::fromUtf16(c.Entry)), c.Address)
        << QString::fromUtf16(c.Entry).toStdString();
  }
}

TEST(EntryNames, RepeatedNamesAreNumberedOrReplacedByTheLastEntry) {
  const QStringList names = {"a.jpg", "b.jpg", "a.jpg", "", "a-2.jpg", "a.jpg", "noext"};
  const QStringList numbered = {"a.jpg", "b.jpg", "a-2.jpg", "", "a-2-2.jpg", "a-3.jpg", "noext"};
  const QList<TPlannedName> number = PlanNames(names, TRepeatedNames::Number);
  const QList<TPlannedName> overwrite = PlanNames(names, TRepeatedNames::Overwrite);
  const QList<int> replacedBy = {5, -1, 5, -1, -1, -1, -1};
  ASSERT_EQ(number.size(), names.size());
  ASSERT_EQ(overwrite.size(), names.size());
  for (qsizetype i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(number[i].Name, numbered[i]);
    EXPECT_EQ(number[i].ReplacedBy, -1);
    EXPECT_EQ(overwrite[i].Name, names[i]);
    EXPECT_EQ(overwrite[i].ReplacedBy, replacedBy[i]);
  }
  EXPECT_EQ(NumberedName("x.y.png", 12), "x.y-12.png");
}

TEST(EntryNames, AutoNamesByDomainOnlyWhenEveryEntryIsABareDomain) {
  EXPECT_EQ(AutoNameMode({"example.com", "www.example.org", "http://example.net/"}),
            TNameMode::Domain);
  EXPECT_EQ(AutoNameMode({"example.com", "docs.python.org/3/library/os.html"}),
            TNameMode::DomainPathDocument);
  EXPECT_EQ(AutoNameMode({"example.com", "http://example.com/?page=2"}),
            TNameMode::DomainPathDocument);
  EXPECT_EQ(AutoNameMode({}), TNameMode::Domain);
}

}  // namespace
}  // namespace vistrel
