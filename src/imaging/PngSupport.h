#pragma once

// libpng reports errors through a callback that must not return. This one keeps the message
// and longjmps back to the setjmp of the C-style function that drives the library; that
// function holds no object with a destructor, so no C++ frame is ever skipped.

#include <png.h>

namespace vistrel {

struct PngMessage {
  char Text[256];
};

// For png_create_read_struct / png_create_write_struct with a PngMessage as the error pointer.
void PngError(png_structp png, png_const_charp message);
void PngWarning(png_structp png, png_const_charp message);

}  // namespace vistrel
