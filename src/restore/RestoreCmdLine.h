#pragma once
// The command line of SvRestore: [options] [files]. The options in their test order are "dir",
// "sched", "zip", "path:<folder>" and "dark"; the shared start-up takes "lang", "ini" and
// "portable". Every other argument is a file.

#include "foundation/CommandLine.h"

#include <QString>
#include <QStringList>

// The program's own options and their keywords, in their test order.
QList<TProgramOption> RestoreOptions();
QStringList RestoreKeywords();

// Where the window starts: the saved values, changed by the command line.
struct TRestoreStart {
  int RMode = 1;            // source mode of the directory page (TRestoreMode)
  bool ZipMode = false;     // start on the zip page
  QString Source;           // folder of the directory page
  QString ZipArchive;       // archive field of the zip page
  QStringList FileList;     // names to select in the file list of the selected-files mode
  QStringList Missing;      // files named on the command line that do not exist, as full paths
};

// `saved`: the values of the settings file; `currentDir` resolves relative file arguments when
// no "path" is given.
//
// A source on the command line (a file or "path") starts in the selected-files mode unless "dir"
// or "sched" asks for another; options that only concern how the program runs ("dark", "lang",
// "ini", "portable") keep the saved mode. The first file decides: a name ending in ".zip" opens
// the zip page with that archive; a folder becomes the source; any other file gives its folder
// as the source, and in the selected-files mode the names of all files given are selected there
// (the following files are taken by their names, in the first file's folder). Without a file, an
// existing "path" folder becomes the source, or with "zip" the archives "*.zip" in it. Files
// that do not exist are listed in Missing, so that the window can say so.
TRestoreStart EvaluateRestoreCommandLine(const TCommandLine& cl, const TRestoreStart& saved, const QString& currentDir);
