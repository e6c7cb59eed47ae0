#include "batch/WriteFault.h"

#include <cerrno>

#include "core/FileError.h"

namespace vistrel {

TWriteFault WriteFaultOf(int systemError) {
  switch (systemError) {
    case ENOENT:   // the folder is gone
    case ENOTDIR:  // a part of its path is no folder
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOSPC:
    case EDQUOT:
    case EIO:
      return TWriteFault::OutputFolder;
    default:  // ENAMETOOLONG, EINVAL, EILSEQ, EISDIR, EFBIG: this name or this picture
      return TWriteFault::Entry;
  }
}

TWriteFault WriteFaultOf(const std::exception& error) {
  const auto* fileError = dynamic_cast<const TFileError*>(&error);
  return fileError != nullptr ? WriteFaultOf(fileError->SystemError()) : TWriteFault::Entry;
}

}  // namespace vistrel
