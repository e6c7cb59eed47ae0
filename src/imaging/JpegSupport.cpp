#include "imaging/JpegSupport.h"

namespace vistrel {
namespace {

void JpegErrorExit(j_common_ptr info) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->Message);
  std::longjmp(manager->Jump, 1);
}

bool IsHarmlessWarning(int code) {
  return code == JWRN_JFIF_MAJOR || code == JWRN_EXTRANEOUS_DATA || code == JWRN_BOGUS_ICC ||
         code == JWRN_ADOBE_XFORM;
}

// Level -1 is a warning about the data (a truncated file, a bad Huffman code, ...); higher levels
// are trace messages.
void JpegEmitMessage(j_common_ptr info, int level) {
  if (level < 0 && !IsHarmlessWarning(info->err->msg_code)) JpegErrorExit(info);
}

}  // namespace

jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& manager) {
  jpeg_std_error(&manager.Base);
  manager.Base.error_exit = JpegErrorExit;
  manager.Base.emit_message = JpegEmitMessage;
  manager.Message[0] = '\0';
  return &manager.Base;
}

}  // namespace vistrel
