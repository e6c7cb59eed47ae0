#pragma once

namespace vistrel {

// How vistrel-batch ends.
enum TExitStatus : int {
  kExitAllGood = 0,        // every entry good; also --help, --version, --print-config
  kExitSomeFailed = 1,     // the run completed and at least one entry failed
  kExitUsage = 2,          // bad options or settings; nothing was loaded
  kExitInputOutput = 3,    // the input or watermark cannot be read, the output folder created or
                           // written, or the browser of the run cannot be started
  kExitInterrupted = 130,  // interrupted: the entries in flight finished and the report written
};

}  // namespace vistrel
