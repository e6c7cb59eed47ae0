/*
 * Answers the questions the program has about its command line before a window exists: whether to
 * print help or the version and stop, and whether to start a run. Both scans step over the
 * argument after -config, so a path that looks like an option is not taken for one. The functions
 * only return texts or a flag, and printing is left to the caller.
 */
#include "app/WindowCommandLine.h"

#include "app/Caption.h"

namespace vistrel {
namespace {

QString WindowHelpText() {
  return QStringLiteral(
      "Usage: vistrel [-start] [-appsettingsdir] [-config FILE]\n"
      "Opens the window that makes thumbnails of web pages in batches.\n"
      "\n"
      "  -start            start a run once the window is up, if the settings allow\n"
      "                    one; with \"Close on complete\" set, the program ends when\n"
      "                    the run is done\n"
      "  -appsettingsdir   keep the settings file beside the program\n"
      "  -config FILE      read and write the settings in FILE (a relative path is\n"
      "                    taken from the program's folder)\n"
      "  -h, --help        show this help and exit\n"
      "  --version         show the version and exit\n"
      "\n"
      "Without a window, on servers and in scripts: vistrel-batch --help.\n");
}

QString WindowVersionText() {
  const TFileVersion v = ProgramVersion();
  return QStringLiteral("vistrel (Vistrel) %1.%2.%3.%4\n")
      .arg(v.Major)
      .arg(v.Minor)
      .arg(v.Release)
      .arg(v.Build);
}

}  // namespace

bool StartsRun(const QStringList& arguments) {
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    // Skips the path: "-config -start" names a file called "-start" and asks for no run. If
    // -config comes last, the index just passes the end and the loop stops.
    if (arguments[i] == u"-config") ++i;
    else if (arguments[i] == u"-start") return true;
  }
  return false;
}

QString NoDisplayText() {
  return QStringLiteral(
      "vistrel: there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
      "set).\nGive -start to run the settings' list without a window, or use vistrel-batch.\n");
}

std::optional<QString> WindowCommandLineAnswer(const QStringList& arguments) {
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // The reference still means "-config" after the step, so the tests below fail and the loop
    // goes on behind the path. The first match wins: "--version -h" gives the version.
    if (argument == u"-config") ++i;
    if (argument == u"-h" || argument == u"--help") return WindowHelpText();
    if (argument == u"--version") return WindowVersionText();
  }
  return std::nullopt;
}

}  // namespace vistrel
