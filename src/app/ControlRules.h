#pragma once

#include <QString>
#include <QStringList>

namespace vistrel {

// What the enabling rule looks at: the run state and the texts of the inputs.
struct TControlInputs {
  bool Running = false;
  bool BreakRequested = false;
  bool DomainsFileMode = true;  // the source is a domains file, not one domain or URL
  QString DomainsFile;
  QString Domain;
  QString Width;
  QString Height;
  QString Percent;
  QString MaxWidth;
  QString MaxHeight;
  QString LoadTimeout;
  QString Delay;
  QString OutFolder;
};

struct TControlStates {
  bool Inputs = false;  // every input, "Grab Thumbnail" and the dialog buttons
  bool Start = false;
  bool Stop = false;
  bool Load = false;  // "Load Domain/URL"
};

// Which controls are enabled. Start needs a source, an output folder and whole numbers in the
// size, time and thumbnail edits, with the percent in 1..100.
TControlStates EnablingRule(const TControlInputs& inputs);

// Why Start is disabled while no run is in progress, one reason per value that holds it back,
// naming its settings key: "ThumbSize '0' is not between 1 and 100". Empty when Start is enabled.
QStringList DisabledStartReasons(const TControlInputs& inputs);

// The JPEG quality used for a typed value: 1..100.
int ClampJpegQuality(int quality);

// The URL "Load Domain/URL" loads: the entry as typed, with "http://" in front when it names
// no scheme.
QString SingleLoadUrl(const QString& entry);

// The folder the output-folder chooser opens on: a relative outFolder is taken inside
// programFolder and normalised; an absolute one is used as it stands.
QString FolderToPreselect(const QString& outFolder, const QString& programFolder);

}  // namespace vistrel
