#include "engine/ZipOutput.h"

#include "engine/ExtFileStream.h"
#include "engine/FileErrors.h"
#include "engine/PathUtils.h"
#include "engine/ZipFormat.h"
#include "foundation/LangUtils.h"

#include <QFileInfo>

#include <cerrno>

int TZipOutFile::CheckLength(const QString& path)
{
  // The data goes into a short temporary name first: a name the file system cannot take would
  // only fail at the rename, after the whole member has been decoded.
  const QString tooLong = PathLengthError(path);
  if (tooLong.isEmpty())
    return ceSuccess;
  FPath = path;
  FDetail = SvFormat("Cannot create file \"%s\". %s", {path, tooLong});
  return cePathTooLong;
}

int TZipOutFile::CreateTemp(const QString& path)
{
  if (const int r = CheckLength(path))
    return r;
  FPath = path;
  try {
    FTemp.Create(path, wfNormal | wfSequentialScan);
  } catch (const EWriteFileStreamError& e) {
    FDetail = SvFormat("Cannot create file \"%s\". %s", {path, e.Message()});
    return ceCreate;
  }
  return ceSuccess;
}

int TZipOutFile::Open(const QString& destName)
{
  if (QFileInfo(destName).fileName().isEmpty()) {
    FDetail = SvFormat("Cannot create file \"%s\". %s", {destName, SystemMessage(EISDIR)});
    return ceCreate;
  }
  return CreateTemp(destName);
}

int TZipOutFile::OpenUnder(const QString& destDir, const QString& relative)
{
  // Before any folder of the path is made, so that a refused member leaves nothing behind.
  if (const int r = CheckLength(AddPath(destDir, relative)))
    return r;
  QStringList parts = relative.split(QLatin1Char('/'));
  const QString leaf = parts.takeLast();
  QString folder;
  const int r = WalkFoldersUnder(destDir, parts, folder, FDetail);
  return r == ceSuccess ? CreateTemp(AddPath(folder, leaf)) : r;
}

int TZipOutFile::MakeFolderUnder(const QString& destDir, const QString& relative, QString& detail)
{
  QString folder;
  return WalkFoldersUnder(destDir, relative.split(QLatin1Char('/')), folder, detail);
}

int64_t TZipOutFile::FreeSpace() const
{
  return FTemp.Stream() ? FTemp.Stream()->FreeSpace() : -1;
}

bool TZipOutFile::Write(const void* buf, size_t len)
{
  try {
    FTemp.Stream()->Write(buf, int64_t(len));
  } catch (const EWriteFileStreamError& e) {
    FWriteError = e.Code();
    return false;
  }
  return true;
}

bool TZipOutFile::WriteAt(uint64_t offset, const void* buf, size_t len)
{
  FWriteError = FTemp.Stream()->WriteAt(offset, buf, int64_t(len));
  return FWriteError == 0;
}

int TZipOutFile::Commit(const TFileTimestamps& stamps, uint32_t attr, uint32_t unixPermissions)
{
  if (!FTemp.Stream())
    return ceCreate;
  // A file that replaces another must be on the medium before the rename, or a crash could
  // leave neither.
  try {
    if (PathKind(FPath) == pkFile)
      FTemp.Stream()->Flush();
  } catch (const EWriteFileStreamError& e) {
    FDetail = e.Message();
    return WriteFailureCode(e.Code());
  }
  if (const int error = FTemp.Close()) {
    FDetail = SysErrorText(StoredSysError(uint32_t(error)));
    return WriteFailureCode(error);
  }
  int warning = ceSuccess;
  const QString temp = FTemp.Name();
  if (stamps.Valid) {
    if (const int error = SetFileTimestamps(temp, stamps, true, false, false)) {
      warning = ceTimestamp;
      FDetail = SysErrorText(StoredSysError(uint32_t(error)));
    }
  }
  const int attrError =
    unixPermissions ? FileSetUnixPermissions(temp, unixPermissions) : FileSetAttr(temp, attr, false);
  if (attrError && warning == ceSuccess) {
    warning = ceAttributes;
    FDetail = SysErrorText(StoredSysError(uint32_t(attrError)));
  }
  if (const int error = FTemp.Commit(FPath, true)) {
    FDetail = SvFormat("Cannot rename \"%s\" to \"%s\". %s", {temp, FPath, SystemMessage(error)});
    return error == EISDIR || error == ENOTEMPTY ? ceExtract : ceRename;
  }
  return warning;
}

void TZipOutFile::Discard()
{
  FTemp.Discard();
}
