#pragma once

namespace vistrel {

// How vistrel-batch ends.
enum TExitStatus : int {
  kExitAllGood = 0,        // every entry good (or, with --failed-pages-ok, the run completed);
                           // also --help, --version, --print-config
  kExitSomeFailed = 1,     // the run completed and at least one entry failed
  kExitUsage = 2,          // bad options or settings; nothing was loaded
  kExitInputOutput = 3,    // the input or watermark cannot be read, the output folder created or
                           // written, or the browser of the run cannot be started
  kExitShardBusy = 4,      // another process runs the same shard into the same folder
  kExitMergeIncomplete = 5,  // --merge-report: a shard is missing, incomplete or of another run
  kExitSignalBase = 128,   // stopped by a signal: 128 + its number (SIGINT 130, SIGTERM 143)
};

}  // namespace vistrel
