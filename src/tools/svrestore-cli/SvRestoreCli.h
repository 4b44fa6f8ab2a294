#pragma once
// svrestore-cli: the restore run of SvRestore without a window, for scripts, servers and rescue
// systems. Selected files, a whole directory (a folder or a folder inside a zip archive) and
// files from schedule, with the window's overwrite rule, passwords, log and report, and a
// preview of what a run would restore.
//
// Exit status: 0 every file restored or deliberately not overwritten, 1 some files failed or
// were skipped for lack of a password, 2 a usage, source or destination error (nothing
// restored), 3 stopped by SIGINT, SIGTERM or SIGHUP (the file in progress is cancelled, its
// temporary file removed, the counts so far reported and the log written).

#include <QString>
#include <QStringList>

#include <cstdio>

inline constexpr int kCliStopped = 3;

int RunSvRestoreCli(const QStringList& args, FILE* out, FILE* err);
