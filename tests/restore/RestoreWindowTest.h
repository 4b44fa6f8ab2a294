#pragma once
// What the tests of the restore window share: the program started in a home folder of the
// test's own, its settings file, and its controls found by name.

#include "TestSupport.h"
#include "foundation/IniFileUtils.h"
#include "foundation/SvUtils.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// Starts the suite as SvRestore 6.0.1.7 with `home` as home and configuration folder; the
// settings file is then RestoreIniName(home).
inline bool StartRestoreSuite(const QTemporaryDir& home)
{
  qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
  qputenv("HOME", home.path().toLocal8Bit());
  if (!QDir().mkpath(home.filePath("Documents")) || !QDir().mkpath(home.filePath("config/Savorix6")))
    return false;
  TFileVersionInfo self;
  self.InternalName = "SvRestore";
  self.Version = "6.0.1.7";
  StartSuite(self, home.filePath("prog/SvRestore"), {}, "SvRestore", {});
  return true;
}

inline QString RestoreIniName(const QTemporaryDir& home)
{
  return home.filePath("config/Savorix6/SvRestore.ini");
}

// Replaces the settings file with `text`.
inline void WriteRestoreIni(const QTemporaryDir& home, const QString& text)
{
  auto ini = TUnicodeIniFile::CreateForWrite(RestoreIniName(home), true);
  ini->SetText(text);
  QCOMPARE(ini->Close(), QString());
}

template <class T>
T* C(QWidget& w, const char* name)
{
  T* c = w.findChild<T*>(QString::fromLatin1(name));
  if (!c)
    qFatal("no control %s", name);
  return c;
}
