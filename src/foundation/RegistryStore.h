#pragma once
// Stand-in for the suite's registry key on systems without a registry: a small read-only
// store of ini files with one section per key path, e.g.
//   [HKEY_CURRENT_USER\Software\Savora6]
//   IniPath=/home/zoe/.config/Savorix6/
// The user's file is $XDG_CONFIG_HOME/Savora/registry.ini; machine-wide values may also come
// from the system configuration folders (/etc/xdg/Savora/registry.ini). Nothing writes it.

#include <QString>
#include <QStringList>

class TRegistryStore {
public:
  TRegistryStore(const QStringList& userFiles, const QStringList& machineFiles);
  // The files of the running user and system, by the XDG configuration folders.
  static TRegistryStore System();

  // A value under HKEY_CURRENT_USER, or empty when the key or value is missing.
  QString ReadUser(const QString& keyPath, const QString& name) const;
  // A value under HKEY_LOCAL_MACHINE: the system files first, then the user's file.
  QString ReadMachine(const QString& keyPath, const QString& name) const;

private:
  static QString Read(const QStringList& files, const QString& section, const QString& name);
  QStringList FUserFiles;
  QStringList FMachineFiles;
};
