#include "RegistryStore.h"

#include "IniFileUtils.h"

#include <QStandardPaths>

namespace {
const QString kFile = QStringLiteral("Savora/registry.ini");
}

TRegistryStore::TRegistryStore(const QStringList& userFiles, const QStringList& machineFiles)
  : FUserFiles(userFiles), FMachineFiles(machineFiles)
{
}

TRegistryStore TRegistryStore::System()
{
  const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + kFile;
  QStringList machine;
  for (const QString& f : QStandardPaths::locateAll(QStandardPaths::GenericConfigLocation, kFile))
    if (f != user)
      machine.append(f);
  machine.append(user);
  return TRegistryStore({user}, machine);
}

QString TRegistryStore::Read(const QStringList& files, const QString& section, const QString& name)
{
  for (const QString& f : files) {
    const QString v = TUnicodeIniFile::CreateForRead(f)->ReadString(section, name);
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
