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
  TNamePlan number(TRepeatedNames::Number);
  TNamePlan overwrite(TRepeatedNames::Overwrite);
  for (const QString& name : names) {
    number.Add(name);
    overwrite.Add(name);
  }
  const QList<int> replacedBy = {5, -1, 5, -1, -1, -1, -1};
  for (qsizetype i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(number.Name(i, names[i]), numbered[i]);
    EXPECT_EQ(number.ReplacedBy(i), -1);
    EXPECT_EQ(overwrite.Name(i, names[i]), names[i]);
    EXPECT_EQ(overwrite.ReplacedBy(i), replacedBy[i]);
  }
  EXPECT_EQ(NumberedName("x.y.png", 12), "x.y-12.png");
}

// A list where one name is taken a hundred thousand times numbers each entry once, in order.
TEST(EntryNames, ANameRepeatedManyTimesIsNumberedOnInOrder) {
  TNamePlan plan(TRepeatedNames::Number);
  constexpr int kRepeats = 100000;
  for (int i = 0; i < kRepeats; ++i) plan.Add("y.jpg");
  EXPECT_EQ(plan.Name(0, "y.jpg"), "y.jpg");
  EXPECT_EQ(plan.Name(1, "y.jpg"), "y-2.jpg");
  EXPECT_EQ(plan.Name(kRepeats - 1, "y.jpg"), QStringLiteral("y-%1.jpg").arg(kRepeats));
}

TEST(EntryNames, AutoNamesByDomainOnlyWhenEveryEntryIsABareDomain) {
  const auto mode = [](const QStringList& texts) {
    TEntryList entries;
    for (const QString& text : texts) entries.Append(static_cast<int>(entries.Size()) + 1, text);
    return AutoNameMode(entries);
  };
  EXPECT_EQ(mode({"example.com", "www.example.org", "http://example.net/"}), TNameMode::Domain);
  EXPECT_EQ(mode({"example.com", "docs.python.org/3/library/os.html"}),
            TNameMode::DomainPathDocument);
  EXPECT_EQ(mode({"example.com", "http://example.com/?page=2"}), TNameMode::DomainPathDocument);
  EXPECT_EQ(mode({}), TNameMode::Domain);
}

}  // namespace
}  // namespace vistrel
