#pragma once

#include <exception>

namespace vistrel {

// Whose fault it is that a thumbnail could not be written. The output folder's (missing, not
// writable, full) would fail every later entry too, so it ends the run; the entry's alone (its
// name, its picture) files that entry under Failed and the run goes on.
enum class TWriteFault { Entry, OutputFolder };

// From the system's error number of a file error (settings/FileError.h).
TWriteFault WriteFaultOf(int systemError);

// From what a write raised: a TFileError by its number; anything else, such as a picture the
// encoder refused, belongs to the entry.
TWriteFault WriteFaultOf(const std::exception& error);

}  // namespace vistrel
