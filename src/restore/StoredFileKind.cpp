#include "restore/StoredFileKind.h"

#include "engine/FileErrors.h"
#include "engine/GzipFormat.h"
#include "engine/PathUtils.h"
#include "engine/ZipRead.h"

#include <QFile>

#include <climits>

namespace {

bool HasExtension(const QString& name, const char* ext)
{
  return name.endsWith(QLatin1String(ext), Qt::CaseInsensitive);
}

} // namespace

TStoredFileKind StoredFileKind(const QString& path, TRestoreMode mode, const TUnpackForms& forms,
                               const TGzFileInfo* header)
{
  const qsizetype start = path.lastIndexOf(QLatin1Char('/')) + 1;
  const QString name = path.mid(start);
  const TStoredFileKind plain{false, false, false, path};
  TStoredFileKind k = plain;
  if (forms.Gz && (HasExtension(name, ".gz") || HasExtension(name, ".gze"))) {
    k.Compressed = true;
    k.Encrypted = HasExtension(name, ".gze");
  } else if (forms.Zip && HasExtension(name, ".zip")) {
    k.Compressed = true;
    k.ZipCompressed = true;
  } else if (HasExtension(name, ".enc")) {
    k.Encrypted = true;
  } else {
    return plain;
  }
  const bool headerNames = mode == rmFiles && k.Compressed;
  if (headerNames && !header)
    return plain;
  if (header && k.Compressed)
    k.Encrypted = header->Encrypted;
  // A name from a header is untrusted: only a clean last component may come out of it.
  QString restored = headerNames ? CleanGzName(header->Filename) : QString();
  // gzip allows a name of any length; one that no file system here can take is passed over like
  // a missing one, so the file still restores.
  if (QFile::encodeName(restored).size() > NAME_MAX)
    restored.clear();
  if (restored.isEmpty())
    restored = name.left(name.lastIndexOf(QLatin1Char('.')));
  // ".gz" or "..gz" alone leaves no name: such a file is kept as it is rather than refused or
  // written onto its folder.
  if (restored.isEmpty() || !IsRealName(restored))
    return plain;
  k.RestoredName = path.left(start) + restored;
  return k;
}

int RestoreOperation(const TStoredFileKind& kind)
{
  if (kind.ZipCompressed)
    return eoUnzip;
  if (kind.Compressed)
    return eoGUnzip;
  return kind.Encrypted ? eoDecrypt : eoCopy;
}

bool ReadStoredHeader(const QString& path, const TUnpackForms& forms, TGzFileInfo& header)
{
  const TStoredFileKind kind = StoredFileKind(path, rmDirs, forms);
  if (kind.ZipCompressed)
    return GetZipFileInfo(path, header) == 0;
  return kind.Compressed && GetGzFileInfo(path, header);
}

int64_t RestoredFileTime(const QString& path, const TStoredFileKind& kind, const TGzFileInfo* header,
                         int64_t storedTime)
{
  if (kind.ZipCompressed)
    return storedTime;
  if (kind.Compressed)
    return header && header->UnixTime ? int64_t(header->UnixTime) : storedTime;
  if (!kind.Encrypted)
    return storedTime;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return storedTime;
  const QByteArray head = f.read(EncHeaderSize);
  TEncHeader h;
  if (ParseEncHeader(reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size()), h) && h.UnixTime)
    return h.UnixTime;
  return storedTime;
}
