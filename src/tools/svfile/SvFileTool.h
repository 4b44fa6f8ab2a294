#pragma once
// svfile: the copy engine on the command line, for users and for tests.
//
//   svfile info FILE…        kind, stored name, sizes, time, encryption and key mode; the
//                            members of a zip archive
//   svfile unpack FILE…      restores plain, ".gz", ".gze" and ".enc" files to their restored names;
//                            extracts zip archives (all members or --member MASK…) and restores
//                            one-file zip backups to their restored names
//   svfile pack --to KIND …  writes ".gz", ".gze", ".enc" or one-member ".zip" files
//   svfile test FILE…        checks every file (every member of a zip) completely and writes nothing
//
// Every file goes through one engine worker, run on the tool's own thread: there is no window to
// keep responsive. Passwords come from a file or the environment, never from the command line,
// where other users could read them.

#include <QString>
#include <QStringList>

#include <cstdio>

struct TSvFileOptions {
  QString Command;
  QStringList Files;
  QString DestDir;      // empty: beside each file
  QString PackKind;     // "gz", "gze", "enc" or "zip"
  bool Encrypt = false; // pack --to zip: AES-encrypt the member
  QStringList Members;  // unpack of a zip: the member masks to extract (empty: all)
  int Level = -1;       // zlib level, -1 its default
  int KeyMode = 0;      // 0 by password length, 1..3
  QString Overwrite = QStringLiteral("never");
  QString PasswordFile; // "-" reads standard input
};

enum TSvFileExit { seOk = 0, seFailed = 1, seUsage = 2 };

// Parses the arguments after the program name. On a usage error returns false with `error`
// set; `help` is set for --help.
bool ParseSvFileArgs(const QStringList& args, TSvFileOptions& opts, bool& help, QString& error);
QString SvFileUsage();

// Runs the command; messages go to `out` (results) and `err` (failures, progress).
int RunSvFile(const TSvFileOptions& opts, FILE* out, FILE* err);
