#pragma once

// Processor features the pixel loops choose their fast path by. The portable loops stay beside
// every fast path: they finish each row and run wherever the feature is missing.

#if defined(__x86_64__) || defined(__i386__)
#define VISTREL_X86 1
#include <immintrin.h>
#else
#define VISTREL_X86 0
#endif

namespace vistrel {

bool HasSsse3();

}  // namespace vistrel
