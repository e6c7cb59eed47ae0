#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "batch/WriteFault.h"
#include "core/FileError.h"

namespace vistrel {
namespace {

TEST(WriteFaultTest, TheFolderOrTheDiskEndsTheRunTheNameOrPictureOnlyTheEntry) {
  const struct {
    int Error;
    TWriteFault Fault;
  } cases[] = {
      {ENOENT, TWriteFault::OutputFolder}, {EACCES, TWriteFault::OutputFolder},
      {ENOSPC, TWriteFault::OutputFolder}, {EROFS, TWriteFault::OutputFolder},
      {EDQUOT, TWriteFault::OutputFolder}, {ENOTDIR, TWriteFault::OutputFolder},
      {ENAMETOOLONG, TWriteFault::Entry},  {EINVAL, TWriteFault::Entry},
      {EILSEQ, TWriteFault::Entry},        {EISDIR, TWriteFault::Entry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Error);
    EXPECT_EQ(WriteFaultOf(c.Error), c.Fault);
    try {
      ThrowSystemFileError(u"Cannot write file", "/out/Good/a.jpg", c.Error);
    } catch (const std::exception& e) {
      EXPECT_EQ(WriteFaultOf(e), c.Fault);
    }
  }
  // An encoder's refusal has no system error: it is the picture's.
  EXPECT_EQ(WriteFaultOf(std::runtime_error("Cannot write PNG image: Out of memory")),
            TWriteFault::Entry);
}

}  // namespace
}  // namespace vistrel
