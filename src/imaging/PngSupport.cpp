/*
 * Copies libpng's error text, cut to 255 characters, before png_longjmp leaves for the setjmp;
 * warnings are dropped.
 */
#include "imaging/PngSupport.h"

#include <cstdio>

namespace vistrel {

void PngError(png_structp png, png_const_charp message) {
  auto* kept = static_cast<PngMessage*>(png_get_error_ptr(png));
  std::snprintf(kept->Text, sizeof kept->Text, "%s", message);
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

}  // namespace vistrel
