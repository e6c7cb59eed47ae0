/*
 * Probes the processor for SSSE3 on the first call only; non-x86 builds report false.
 */
#include "imaging/Simd.h"

namespace vistrel {

bool HasSsse3() {
#if VISTREL_X86
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
#else
  return false;
#endif
}

}  // namespace vistrel
