/*
 * Looks up values in read-only ini files that stand in for registry keys; each section is named by
 * the hive prefix plus the key path. System() builds the two ordered file lists once, and ReadUser
 * and ReadMachine then search them in order, where the first non-empty value wins.
 */
#include "foundation/RegistryStore.h"

#include "foundation/IniFileUtils.h"
#include "foundation/UserFolders.h"

#include <QFileInfo>

namespace {
const QString kFile = QStringLiteral("Savora/registry.ini");
}

TRegistryStore::TRegistryStore(const QStringList& userFiles, const QStringList& machineFiles)
  : FUserFiles(userFiles), FMachineFiles(machineFiles)
{
}

TRegistryStore TRegistryStore::System()
{
  // No user file without a configuration folder: a relative name would be read from wherever
  // the program was started.
  const QString configHome = UserFolder(TUserFolder::ufConfig);
  const QString user = configHome.isEmpty() ? QString() : configHome + QLatin1Char('/') + kFile;
  QStringList machine;
  for (const QString& dir : SystemConfigFolders())
    if (QFileInfo(dir + QLatin1Char('/') + kFile).isFile())
      machine.append(dir + QLatin1Char('/') + kFile);
  QStringList userFiles;
  if (!user.isEmpty()) {
    // The user's file goes last in the machine list, so machine values fall back to it only after
    // every system folder that actually holds the file.
    machine.append(user);
    userFiles.append(user);
  }
  return TRegistryStore(userFiles, machine);
}

QString TRegistryStore::Read(const QStringList& files, const QString& section, const QString& name)
{
  for (const QString& f : files) {
    const QString v = TUnicodeIniFile::CreateForRead(f)->ReadString(section, name);
    // An empty value counts as missing, so the search goes on to the next file.
    if (!v.isEmpty())
      return v;
  }
  return QString();
}

QString TRegistryStore::ReadUser(const QString& keyPath, const QString& name) const
{
  return Read(FUserFiles, QStringLiteral("HKEY_CURRENT_USER\\") + keyPath, name);
}

QString TRegistryStore::ReadMachine(const QString& keyPath, const QString& name) const
{
  return Read(FMachineFiles, QStringLiteral("HKEY_LOCAL_MACHINE\\") + keyPath, name);
}
