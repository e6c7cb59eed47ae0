/*
 * Checks that PrepareOutputFolder creates a nested folder, leaves nothing behind in it and accepts
 * it a second time, and that on failure it returns a message which starts with what went wrong and
 * the quoted path.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "run/OutputFolder.h"

namespace vistrel {
namespace {

TEST(OutputFolderTest, OutputFolderIsCreatedAndProvedWritable) {
  QTemporaryDir folder;
  const QString nested = folder.filePath("a/b/c");
  EXPECT_EQ(PrepareOutputFolder(nested), std::nullopt);
  EXPECT_TRUE(QFileInfo(nested).isDir());
  EXPECT_TRUE(QDir(nested).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
      << "the probe file is removed";
  EXPECT_EQ(PrepareOutputFolder(nested), std::nullopt);

  // A plain file stands where a parent folder would be needed, so creating the path below it fails
  // for root too.
  QFile file(folder.filePath("file"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const std::optional<QString> underFile = PrepareOutputFolder(folder.filePath("file/sub"));
  ASSERT_TRUE(underFile);
  EXPECT_TRUE(underFile->startsWith("Cannot create output folder \"" + folder.filePath("file/sub") +
                                    "\". "))
      << underFile->toStdString();
  // No one may create files in /proc, not even root.
  const std::optional<QString> readOnly = PrepareOutputFolder("/proc");
  ASSERT_TRUE(readOnly);
  EXPECT_TRUE(readOnly->startsWith("Cannot write into output folder \"/proc\". "))
      << readOnly->toStdString();
}

}  // namespace
}  // namespace vistrel
