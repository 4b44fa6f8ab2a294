#pragma once
// svfile: the copy engine on the command line, for users and for tests.
//
//   svfile info FILE…        kind, stored name, sizes, time, encryption and key mode; the
//                            members of a zip archive
//   svfile unpack FILE…      restores plain, ".gz", ".gze", ".enc" files and one-file zip backups
//                            under their restored names, as the restore program restores selected
//                            files; extracts other zip archives (all members or --member MASK…)
//   svfile pack --to KIND …  writes ".gz", ".gze", ".enc" or one-member ".zip" files
//   svfile test FILE…        checks every file (every member of a zip) completely and writes nothing
//
// Every file goes through one engine worker, run on the tool's own thread: there is no window to
// keep responsive. Passwords come from a file or the environment, never from the command line,
// where other users could read them.

#include <QStringList>

#include <cstdio>

// Runs svfile with the arguments after the program name: results go to `out`, failures, usage
// errors and progress to `err`. Returns the exit code (TToolExit).
int RunSvFile(const QStringList& args, FILE* out, FILE* err);
