#pragma once

// libjpeg reports errors by calling error_exit, which must not return. These handlers keep the
// message and longjmp back to the setjmp of the C-style function that drives the library; that
// function holds no object with a destructor, so no C++ frame is ever skipped.

#include <csetjmp>

// jpeglib.h needs size_t and FILE declared first, and jerror.h needs jpeglib.h.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace vistrel {

struct JpegErrorManager {
  jpeg_error_mgr Base;  // first, so the library's pointer converts to this
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

// Ready for cinfo.err. Warnings about damaged data are raised as errors; header oddities that
// leave the picture intact are ignored.
jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& manager);

}  // namespace vistrel
