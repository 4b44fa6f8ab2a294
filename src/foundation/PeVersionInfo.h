#pragma once
// Version resource of a Windows executable (PE32 or PE32+), read on any platform so that the
// version of the main backup program can be shown next to our own.

#include <QString>

// The texts of a version resource, trailing blanks removed.
struct TFileVersionInfo {
  QString Company;      // "CompanyName"
  QString Description;  // "FileDescription"
  QString Version;      // "FileVersion", else the numeric file version "a.b.c.d"
  QString InternalName; // "InternalName"
  QString Copyright;    // "LegalCopyright"
  QString Comments;     // "Comments"
  bool isEmpty() const;
};

// Reads the version resource of the executable at `path`. The file is untrusted: every
// offset, size and count is checked before use and at most a small, bounded part of the file
// is read. The string table in US English is preferred, otherwise the first one is used.
// Returns false, with `info` cleared and a translated reason in `error`, when the file cannot
// be read, is not a Windows executable, is damaged or carries no version resource.
bool ReadPeVersionInfo(const QString& path, TFileVersionInfo& info, QString* error = nullptr);
