#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cstring>
#include <functional>

#include "TestFiles.h"
#include "UnopenableFile.h"
#include "settings/AppFolder.h"
#include "settings/SettingsFile.h"

namespace vistrel {
namespace {

using testing::ExpectErrorNaming;
using testing::ReadTestFile;
using testing::WriteTestFile;

const QString kDefaultUserAgent = QString::fromUtf16(vistrel::kDefaultUserAgent);

// Every key holds a value that differs from its start-up value.
TSettings AllKeysChanged() {
  TSettings s;
  s.DomainsFile = QStringLiteral(u"/data/d\u00F6mains.txt");
  s.IEWidth = "1024";
  s.IEHeight = "";
  s.OutFolder = "/out put";
  s.FitMode = true;
  s.ThumbSize = "25";
  s.ThumbMaxWidth = " 300";
  s.ThumbMaxHeight = "$C8";
  s.LoadTimeout = "abc";
  s.ThumnailDelay = "3";
  s.CloseOnComplete = true;
  s.RemoveScrollbars = true;
  s.SingleMode = true;
  s.Domain = "https://example.com/a?b=c";
  s.AutoWidth = true;
  s.AutoHeight = true;
  s.OutFileName = 3;
  s.OutFormat = 1;
  s.JPEGQuality = "75";
  s.IncludeQueryParams = true;
  s.AddWatermark = true;
  s.Watermark = {"/marks/logo.png", 80, 2, 1, -5, 7, true, 0xFF8000};
  s.UserAgents = {"Agent One", "Agent=Two"};
  s.RotateUA = true;
  s.WriteReport = false;
  s.SkipExisting = true;
  s.Retries = 2;
  s.Engine = 1;
  s.AllowLocalFiles = true;
  s.PageMemoryLimit = 300;
  s.PagesAtOnce = 16;
  s.WaitMode = 1;
  s.QuietMs = 0;
  s.PreScroll = false;
  s.MemoryBudget = 700;
  s.AllowInternal = true;
  s.Consent = 2;
  s.FreezeMotion = false;
  s.WriteDatabase = true;
  s.KeepCapture = true;
  s.Preparation.Dark = true;
  s.Preparation.Headers = {"Authorization: Bearer abc", "X-Two: 2"};
  s.Preparation.Cookies = {"session=s3cret; domain=example.com"};
  s.Preparation.Proxy = "http://user:pw@proxy.example:3128";
  return s;
}

const char kAllKeysChangedFile[] =
    "DomainsFile=/data/d\xC3\xB6mains.txt\r\n"
    "IEWidth=1024\r\n"
    "IEHeight=\r\n"
    "OutFolder=/out put\r\n"
    "ThumbSizeMode=1\r\n"
    "ThumbSize=25\r\n"
    "ThumbMaxWidth= 300\r\n"
    "ThumbMaxHeight=$C8\r\n"
    "LoadTimeout=abc\r\n"
    "ThumnailDelay=3\r\n"
    "CloseOnComplete=1\r\n"
    "RemoveScrollbars=1\r\n"
    "Mode=1\r\n"
    "Domain=https://example.com/a?b=c\r\n"
    "AutoWidth=1\r\n"
    "AutoHeight=1\r\n"
    "OutFileName=3\r\n"
    "OutFormat=1\r\n"
    "JPEGQuality=75\r\n"
    "IncludeQueryParams=1\r\n"
    "AddWatermark=1\r\n"
    "WatermarkFile=/marks/logo.png\r\n"
    "WatermarkAlpha=80\r\n"
    "WatermarkHAlign=2\r\n"
    "WatermarkVAlign=1\r\n"
    "WatermarkHIndent=-5\r\n"
    "WatermarkVIndent=7\r\n"
    "WatermarkCustonTrColor=1\r\n"
    "WatermarkTrColor=16744448\r\n"
    "UserAgentsN=2\r\n"
    "UserAgents1=Agent One\r\n"
    "UserAgents2=Agent=Two\r\n"
    "RotateUA=1\r\n"
    "WriteReport=0\r\n"
    "SkipExisting=1\r\n"
    "Retries=2\r\n"
    "Engine=1\r\n"
    "AllowLocalFiles=1\r\n"
    "PageMemoryLimit=300\r\n"
    "PagesAtOnce=16\r\n"
    "WaitMode=1\r\n"
    "QuietMs=0\r\n"
    "PreScroll=0\r\n"
    "MemoryBudget=700\r\n"
    "AllowInternal=1\r\n"
    "Consent=2\r\n"
    "FreezeMotion=0\r\n"
    "WriteDatabase=1\r\n"
    "KeepCapture=1\r\n"
    "DarkMode=1\r\n"
    "RequestHeadersN=2\r\n"
    "RequestHeaders1=Authorization: Bearer abc\r\n"
    "RequestHeaders2=X-Two: 2\r\n"
    "CookiesN=1\r\n"
    "Cookies1=session=s3cret; domain=example.com\r\n"
    "Proxy=http://user:pw@proxy.example:3128\r\n";

const char kStartUpFile[] =
    "DomainsFile=/opt/vistrel/domains.txt\r\n"
    "IEWidth=1200\r\n"
    "IEHeight=800\r\n"
    "OutFolder=/opt/vistrel\r\n"
    "ThumbSizeMode=0\r\n"
    "ThumbSize=50\r\n"
    "ThumbMaxWidth=500\r\n"
    "ThumbMaxHeight=400\r\n"
    "LoadTimeout=10\r\n"
    "ThumnailDelay=0\r\n"
    "CloseOnComplete=0\r\n"
    "RemoveScrollbars=0\r\n"
    "Mode=0\r\n"
    "Domain=\r\n"
    "AutoWidth=0\r\n"
    "AutoHeight=0\r\n"
    "OutFileName=0\r\n"
    "OutFormat=0\r\n"
    "JPEGQuality=90\r\n"
    "IncludeQueryParams=0\r\n"
    "AddWatermark=0\r\n"
    "WatermarkAlpha=50\r\n"
    "WatermarkHAlign=0\r\n"
    "WatermarkVAlign=0\r\n"
    "WatermarkHIndent=10\r\n"
    "WatermarkVIndent=10\r\n"
    "WatermarkCustonTrColor=0\r\n"
    "WatermarkTrColor=0\r\n"
    "UserAgentsN=0\r\n"
    "RotateUA=0\r\n"
    "WriteReport=1\r\n"
    "SkipExisting=0\r\n"
    "Retries=0\r\n"
    "Engine=0\r\n"
    "AllowLocalFiles=0\r\n"
    "PageMemoryLimit=1024\r\n"
    "PagesAtOnce=1\r\n"
    "WaitMode=0\r\n"
    "QuietMs=500\r\n"
    "PreScroll=1\r\n"
    "MemoryBudget=0\r\n"
    "AllowInternal=0\r\n"
    "WriteDatabase=0\r\n"
    "KeepCapture=0\r\n";

class SettingsFileTest : public ::testing::Test {
 protected:
  QString Path(const QString& name) const { return FDir.filePath(name); }

  // The file text of a settings record, to compare records with a readable difference.
  QByteArray Written(const TSettings& settings) const {
    WriteSettingsFile(Path("compare.ini"), settings);
    return ReadTestFile(Path("compare.ini"));
  }

  TSettings ReadBytesInto(const QByteArray& bytes, TSettings settings) const {
    WriteTestFile(Path("read.ini"), bytes);
    ReadSettingsFile(Path("read.ini"), settings);
    return settings;
  }

  QTemporaryDir FDir;
};

TEST_F(SettingsFileTest, WritesEveryKeyInOrderAndReadsItBack) {
  WriteSettingsFile(Path("vistrel.ini"), AllKeysChanged());
  EXPECT_EQ(ReadTestFile(Path("vistrel.ini")), QByteArray(kAllKeysChangedFile));
  TSettings read = DefaultSettings("/elsewhere");
  ReadSettingsFile(Path("vistrel.ini"), read);
  EXPECT_EQ(Written(read), QByteArray(kAllKeysChangedFile));
}

// Headers, cookies and a proxy password may be credentials: kept for the next run, shown masked.
TEST_F(SettingsFileTest, SecretsAreKeptOwnerOnlyAndShownMasked) {
  const auto groupOrOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                             QFileDevice::ReadOther | QFileDevice::WriteOther;
  WriteSettingsFile(Path("secret.ini"), AllKeysChanged());
  EXPECT_FALSE(QFile(Path("secret.ini")).permissions() & groupOrOthers);
  EXPECT_TRUE(HoldsSecrets(AllKeysChanged()));
  EXPECT_FALSE(HoldsSecrets(DefaultSettings("/opt/vistrel")));

  const QString shown = SettingsFileText(SecretsMasked(AllKeysChanged()));
  for (const char* masked :
       {"RequestHeaders1=Authorization: ***\r\n", "RequestHeaders2=X-Two: ***\r\n",
        "Cookies1=session=***; domain=example.com\r\n",
        "Proxy=http://user:***@proxy.example:3128\r\n"})
    EXPECT_TRUE(shown.contains(masked)) << masked;
  for (const char* secret : {"Bearer abc", "s3cret", ":pw@"})
    EXPECT_FALSE(shown.contains(secret)) << secret;
}

TEST_F(SettingsFileTest, StartUpValuesWriteNoEmptyAssignments) {
  EXPECT_EQ(Written(DefaultSettings("/opt/vistrel")), QByteArray(kStartUpFile));
}

// Values the window holds before reading, different from the start-up values, so that "left
// alone" and "back to the start-up value" can be told apart.
TSettings CurrentValues() {
  TSettings s = DefaultSettings("/opt/vistrel");
  s.IEWidth = "999";
  s.FitMode = true;
  s.SingleMode = true;
  s.OutFileName = 2;
  s.OutFormat = 1;
  s.AddWatermark = true;
  s.Watermark = {"/old.png", 77, 2, 2, 3, 4, true, 255};
  s.UserAgents = {"old agent"};
  s.WriteReport = false;
  s.SkipExisting = true;
  s.Retries = 3;
  s.PagesAtOnce = 3;
  s.WaitMode = 1;
  s.QuietMs = 100;
  s.PreScroll = false;
  return s;
}

QByteArray WithBom(QStringConverter::Encoding encoding, const char16_t* text) {
  QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
  return encoder.encode(QString::fromUtf16(text));
}

struct TReadCase {
  const char* What;
  QByteArray File;
  std::function<void(TSettings&)> Expect;  // changes from CurrentValues() after reading
};

// Reading an existing file always settles the watermark and the user agents.
void NothingElseUsable(TSettings& s) {
  s.Watermark = TWatermarkSettings();
  s.UserAgents = {kDefaultUserAgent};
}

const TReadCase kReadCases[] = {
    {"empty file", "", NothingElseUsable},
    {"empty value empties an edit", "IEWidth=\r\n",
     [](TSettings& s) {
       NothingElseUsable(s);
       s.IEWidth = "";
     }},
    {"names ignore case, first line wins", "iewidth=640\nIEWIDTH=800\nDOMAIN=a=b\n",
     [](TSettings& s) {
       NothingElseUsable(s);
       s.IEWidth = "640";
       s.Domain = "a=b";
     }},
    {"blanks around = are part of the name", "IEWidth =640\r\n IEHeight=1\r\nMode = 0\r\n",
     NothingElseUsable},
    {"garbage lines are ignored", "\x01\x02garbage\r\n=5\r\n[section]\r\nUnknown=1\r\n\r\n",
     NothingElseUsable},
    {"radio and flag values other than 0 and 1 change nothing",
     "ThumbSizeMode=2\r\nMode=x\r\nAddWatermark=yes\r\nCloseOnComplete= 1\r\n"
     "AllowLocalFiles=true\r\n",
     NothingElseUsable},
    {"radio and flag values 0 and 1",
     "ThumbSizeMode=0\r\nMode=0\r\nAddWatermark=0\r\nCloseOnComplete=1\r\nallowlocalfiles=1\r\n",
     [](TSettings& s) {
       NothingElseUsable(s);
       s.FitMode = false;
       s.SingleMode = false;
       s.AddWatermark = false;
       s.CloseOnComplete = true;
       s.AllowLocalFiles = true;
     }},
    {"combo indexes out of range or not numbers", "OutFileName=4\r\nOutFormat=-1\r\n",
     NothingElseUsable},
    {"combo index words and huge numbers", "OutFileName=word\r\nOutFormat=99999999999\r\n",
     NothingElseUsable},
    {"combo indexes as whole numbers", "OutFileName= 3\r\nOutFormat=$0\r\n",
     [](TSettings& s) {
       NothingElseUsable(s);
       s.OutFileName = 3;
       s.OutFormat = 0;
     }},
    {"watermark numbers that are not whole numbers give start-up values",
     "WatermarkFile=\r\nWatermarkAlpha=abc\r\nWatermarkHAlign=99999999999\r\nWatermarkTrColor=\r\n"
     "WatermarkCustonTrColor=yes\r\n",
     NothingElseUsable},
    {"watermark numbers",
     "WatermarkFile=/w.bmp\r\nWatermarkAlpha=-20\r\nWatermarkVIndent=$10\r\n"
     "WatermarkTrColor=-1\r\nWatermarkCustonTrColor=1\r\n",
     [](TSettings& s) {
       NothingElseUsable(s);
       s.Watermark.File = "/w.bmp";
       s.Watermark.Alpha = -20;
       s.Watermark.VIndent = 16;
       s.Watermark.TrColor = -1;
       s.Watermark.CustonTrColor = true;
     }},
    {"zero user agents", "UserAgentsN=0\r\nUserAgents1=a\r\nRotateUA=1\r\n",
     [](TSettings& s) {
       NothingElseUsable(s);
       s.UserAgents = {};
     }},
    {"user-agent count that is negative or not a number gives the default",
     "UserAgentsN=-2\r\nRotateUA=1\r\n",
     [](TSettings& s) {
       NothingElseUsable(s);
       s.RotateUA = true;
     }},
    {"user agents: gaps and empty entries skipped, numbers above the count ignored",
     "UserAgentsN=3\r\nUserAgents4=d\r\nUserAgents3=c\r\nUserAgents2=\r\nuseragents1=a\r\n"
     "UserAgents1=dup\r\n",
     [](TSettings& s) {
       NothingElseUsable(s);
       s.UserAgents = {"a", "c"};
     }},
    {"user agents: a huge count, numbers only in plain decimal",
     "UserAgentsN=2147483647\r\nUserAgents100000=e\r\nUserAgents02=z\r\nUserAgents+2=z\r\n"
     "UserAgents2=b\r\nUserAgents=z\r\nUserAgents0=z\r\nUserAgents99999999999=z\r\n",
     [](TSettings& s) {
       NothingElseUsable(s);
       s.UserAgents = {"b", "e"};
     }},
    {"run keys: flags other than 0 and 1, retries out of 0..100 or no number",
     "WriteReport=yes\r\nSkipExisting=\r\nRetries=-1\r\nretries=7\r\n", NothingElseUsable},
    {"run keys: retries too many", "Retries=101\r\n", NothingElseUsable},
    {"engine: only 0 and 1", "Engine=2\r\nEngine=-1\r\n", NothingElseUsable},
    {"engine: the system's Chromium", "Engine=1\r\n",
     [](TSettings& s) {
       NothingElseUsable(s);
       s.Engine = 1;
     }},
    {"speed keys out of range or not numbers",
     "PagesAtOnce=-1\r\nWaitMode=2\r\nQuietMs=60001\r\nPreScroll=yes\r\npagesatonce=4\r\n"
     "MemoryBudget=-5\r\n",
     NothingElseUsable},
    {"page preparation keys out of range or not numbers",
     "Consent=3\r\nConsent=-1\r\nFreezeMotion=yes\r\n", NothingElseUsable},
    {"consent declined, motion left", "Consent=1\r\nFreezeMotion=0\r\n",
     [](TSettings& s) {
       NothingElseUsable(s);
       s.Consent = 1;
       s.FreezeMotion = false;
     }},
    {"pages at once chosen by the run, within a budget", "PagesAtOnce=0\r\nMemoryBudget=900\r\n",
     [](TSettings& s) {
       NothingElseUsable(s);
       s.PagesAtOnce = 0;
       s.MemoryBudget = 900;
     }},
    {"speed keys at their limits",
     "PagesAtOnce=16\r\nWaitMode=0\r\nQuietMs=60000\r\nPreScroll=1\r\n",
     [](TSettings& s) {
       NothingElseUsable(s);
       s.PagesAtOnce = 16;
       s.WaitMode = 0;
       s.QuietMs = 60000;
       s.PreScroll = true;
     }},
    {"speed keys at their lower limits", "PagesAtOnce=1\r\nQuietMs=0\r\n",
     [](TSettings& s) {
       NothingElseUsable(s);
       s.PagesAtOnce = 1;
       s.QuietMs = 0;
     }},
    {"run keys", "WriteReport=1\r\nSkipExisting=0\r\nRetries=$64\r\n",
     [](TSettings& s) {
       NothingElseUsable(s);
       s.WriteReport = true;
       s.SkipExisting = false;
       s.Retries = 100;
     }},
    {"UTF-8 with a byte-order mark",
     "\xEF\xBB\xBF"
     "Domain=\xC3\xA9\r\n",
     [](TSettings& s) {
       NothingElseUsable(s);
       s.Domain = QStringLiteral(u"\u00E9");
     }},
    {"UTF-16LE", WithBom(QStringConverter::Utf16LE, u"Domain=\u00E9\r\nMode=1"),
     [](TSettings& s) {
       NothingElseUsable(s);
       s.Domain = QStringLiteral(u"\u00E9");
     }},
    {"UTF-16BE", WithBom(QStringConverter::Utf16BE, u"IEWidth=\u4E00\r\n"),
     [](TSettings& s) {
       NothingElseUsable(s);
       s.IEWidth = QStringLiteral(u"\u4E00");
     }},
};

TEST_F(SettingsFileTest, ReadingAppliesUsableValuesOnly) {
  for (const TReadCase& c : kReadCases) {
    SCOPED_TRACE(c.What);
    TSettings expected = CurrentValues();
    c.Expect(expected);
    EXPECT_EQ(Written(ReadBytesInto(c.File, CurrentValues())), Written(expected));
  }
}

TEST_F(SettingsFileTest, MissingFileOrFolderChangesNothing) {
  for (const QString& path : {Path("missing.ini"), FDir.path()}) {
    TSettings settings = CurrentValues();
    ReadSettingsFile(path, settings);
    EXPECT_EQ(Written(settings), Written(CurrentValues()));
  }
}

TEST_F(SettingsFileTest, UnreadableOrUnwritableFileRaisesErrorNamingIt) {
  const QString socketPath = Path("socket.ini");
  testing::MakeUnopenableFile(socketPath);
  TSettings settings;
  ExpectErrorNaming(socketPath, [&] { ReadSettingsFile(socketPath, settings); });
  for (const QString& path : {Path("no/such/folder/vistrel.ini"), FDir.path()}) {
    ExpectErrorNaming(path, [&] { WriteSettingsFile(path, settings); });
  }
}

TEST_F(SettingsFileTest, LoadReadsTheSeededCopyAndSaveWritesIt) {
  const QString program = Path("program");
  ASSERT_TRUE(QDir().mkpath(program));
  WriteTestFile(program + "/vistrel.ini", "Domain=seed\r\nUserAgentsN=0\r\n");
  SetAppEnvironmentForTests({{}, program, Path("config")});
  TSettings settings = DefaultSettings(program);
  LoadSettings(settings);
  EXPECT_EQ(settings.Domain, "seed");
  settings.Domain = "changed";
  SaveSettings(settings);
  EXPECT_EQ(ReadTestFile(program + "/vistrel.ini"), "Domain=seed\r\nUserAgentsN=0\r\n");
  EXPECT_TRUE(ReadTestFile(Path("config/Vistrel/vistrel.ini")).contains("\r\nDomain=changed\r\n"));
  SetAppEnvironmentForTests({});
}

}  // namespace
}  // namespace vistrel
