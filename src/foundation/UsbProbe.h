#pragma once
// Tells whether a path lies on a drive attached through USB, from the block device behind the
// path's file system in sysfs. The sysfs root can be replaced by a fake tree in tests.

#include <QString>

class TUsbProbe {
public:
  explicit TUsbProbe(const QString& sysRoot = QStringLiteral("/sys"));
  // False when the path's device is not a block device of this machine (network and virtual
  // file systems) or sysfs cannot be read: such a drive counts as not USB.
  bool IsOnUsb(const QString& path) const;
  // The block device major:minor lies below a device of the "usb" subsystem.
  bool IsUsbBlockDevice(unsigned major, unsigned minor) const;

private:
  QString FSysRoot;
};
