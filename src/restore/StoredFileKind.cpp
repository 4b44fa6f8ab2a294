#include "StoredFileKind.h"

#include "GzipFormat.h"
#include "PathUtils.h"
#include "ZipRead.h"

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
  TStoredFileKind k;
  k.RestoredName = path;
  if (forms.Gz && (HasExtension(name, ".gz") || HasExtension(name, ".gze"))) {
    k.Compressed = true;
    k.Encrypted = HasExtension(name, ".gze");
  } else if (forms.Zip && HasExtension(name, ".zip")) {
    k.Compressed = true;
    k.ZipCompressed = true;
  } else if (HasExtension(name, ".enc")) {
    k.Encrypted = true;
  } else {
    return k;
  }
  const QString bare = name.left(name.lastIndexOf(QLatin1Char('.')));
  if (bare.isEmpty() || !IsRealName(bare))
    return TStoredFileKind{false, false, false, path};
  const bool headerNames = mode == rmFiles && k.Compressed;
  if (headerNames && !header)
    return TStoredFileKind{false, false, false, path};
  if (header && k.Compressed)
    k.Encrypted = header->Encrypted;
  // A name from a header is untrusted: only a clean last component may come out of it.
  const QString stored = headerNames ? CleanGzName(header->Filename) : QString();
  k.RestoredName = path.left(start) + (stored.isEmpty() ? bare : stored);
  return k;
}

bool ReadStoredHeader(const QString& path, const TUnpackForms& forms, TGzFileInfo& header)
{
  const TStoredFileKind kind = StoredFileKind(path, rmDirs, forms);
  if (kind.ZipCompressed)
    return GetZipFileInfo(path, header) == 0;
  return kind.Compressed && GetGzFileInfo(path, header);
}
