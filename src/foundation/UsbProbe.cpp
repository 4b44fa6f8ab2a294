#include "foundation/UsbProbe.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>
#include <sys/sysmacros.h>

TUsbProbe::TUsbProbe(const QString& sysRoot)
  : FSysRoot(QDir::cleanPath(sysRoot))
{
}

bool TUsbProbe::IsOnUsb(const QString& path) const
{
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0)
    return false;
  return IsUsbBlockDevice(major(st.st_dev), minor(st.st_dev));
}

bool TUsbProbe::IsUsbBlockDevice(unsigned maj, unsigned min) const
{
  const QString link = FSysRoot + QStringLiteral("/dev/block/%1:%2").arg(maj).arg(min);
  QString dev = QFileInfo(link).canonicalFilePath();
  const QString devices = FSysRoot + QStringLiteral("/devices");
  if (dev.isEmpty() || !dev.startsWith(devices + QLatin1Char('/')))
    return false;
  // Walk from the partition up through disk, SCSI host and controller: a USB stick or disk has
  // an interface or device of the "usb" subsystem on that way, SATA and NVMe disks have not.
  while (dev.size() > devices.size()) {
    const QString subsystem = QFileInfo(dev + QStringLiteral("/subsystem")).symLinkTarget();
    if (!subsystem.isEmpty() && QFileInfo(subsystem).fileName() == QLatin1String("usb"))
      return true;
    dev = QFileInfo(dev).path();
  }
  return false;
}
