// The built-in engine's helper process (zygote, renderers, GPU, utilities). It differs from the
// engine's stock helper in one way: fontconfig reads its configuration here, before the engine's
// sandbox closes. A sandboxed renderer that drew a network-error page would otherwise try to read
// /etc/fonts itself, be refused, and print "Fontconfig error: Cannot load default config file" on
// the user's terminal; with the configuration already in memory it never opens a file.

#include <fontconfig/fontconfig.h>

#include <QCoreApplication>
#include <cstring>
#include <ctime>
#include <vector>

namespace QtWebEngineCore {
int processMain(int argc, const char** argv);
}

// The engine's sandbox answers the time zone questions of sandboxed processes through the browser
// process; it can do so only when the executable itself exports these names.
namespace sandbox {
tm* localtime_override(const time_t* time);
tm* localtime64_override(const time_t* time);
tm* localtime_r_override(const time_t* time, tm* result);
tm* localtime64_r_override(const time_t* time, tm* result);
}  // namespace sandbox

extern "C" {
__attribute__((visibility("default"))) tm* localtime(const time_t* time) {
  return sandbox::localtime_override(time);
}
__attribute__((visibility("default"))) tm* localtime64(const time_t* time) {
  return sandbox::localtime64_override(time);
}
__attribute__((visibility("default"))) tm* localtime_r(const time_t* time, tm* result) {
  return sandbox::localtime_r_override(time, result);
}
__attribute__((visibility("default"))) tm* localtime64_r(const time_t* time, tm* result) {
  return sandbox::localtime64_r_override(time, result);
}
}

int main(int argc, const char** argv) {
  FcInit();
  // The engine rewrites argv for its process titles; Qt keeps a copy of its own.
  std::vector<std::vector<char>> copies;
  std::vector<char*> qtArgv;
  for (int i = 0; i < argc; ++i) {
    copies.emplace_back(argv[i], argv[i] + std::strlen(argv[i]) + 1);
    qtArgv.push_back(copies.back().data());
  }
  qtArgv.push_back(nullptr);
  QCoreApplication application(argc, qtArgv.data());
  return QtWebEngineCore::processMain(argc, argv);
}
