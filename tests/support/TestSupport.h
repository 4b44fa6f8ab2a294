#pragma once
// Small helpers shared by the tests: fixture paths, files with given bytes, external tools.

#include <QByteArray>
#include <QString>
#include <QStringList>

// Path of a file in the source tree (SV_SOURCE_DIR is set by CTest).
QString SourcePath(const QString& relative);
// Path of a fixture under tests/data.
QString DataPath(const QString& relative);
QByteArray ReadAll(const QString& path);
// Writes the bytes, creating missing parent folders; fails the test on error.
bool WriteAll(const QString& path, const QByteArray& data);

struct TToolResult {
  int ExitCode = -1;
  QByteArray Out;
  QByteArray Err;
  bool Started = false;
};
// Runs an external program to completion (oracles such as 7z, gzip, python3).
TToolResult RunTool(const QString& program, const QStringList& args, const QByteArray& input = {},
                    int timeoutMs = 120000);
