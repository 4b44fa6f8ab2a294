#include "engine/ZipOutput.h"

#include "engine/ExtFileStream.h"
#include "engine/FileErrors.h"
#include "engine/PathUtils.h"
#include "engine/ZipFormat.h"
#include "foundation/LangUtils.h"

#include <QFile>

#include <cerrno>
#include <climits>

int TZipOutFile::TooLong(const QString& path, const QString& reason)
{
  FPath = path;
  FDetail = SvFormat("Cannot create file \"%s\". %s", {path, reason.isEmpty() ? SystemMessage(ENAMETOOLONG) : reason});
  return cePathTooLong;
}

int TZipOutFile::CreateTemp(const QString& path, const TFolderRef& dir)
{
  FPath = path;
  try {
    FTemp.Create(path, wfNormal, true, dir, FFolder);
  } catch (const EWriteFileStreamError& e) {
    // The folder went and could not be found again: the walk says why (a link or a file in its
    // place now, which is what the member meets).
    TFolderRef again;
    QString why;
    if (e.Code() == ENOENT)
      if (const int r = FFolder->Refresh(dir, again, why); r != ceSuccess && r != ceCreate) {
        FDetail = why;
        return r;
      }
    FDetail = SvFormat("Cannot create file \"%s\". %s", {path, e.Message()});
    return ceCreate;
  }
  return ceSuccess;
}

int TZipOutFile::Open(const QString& destName, TDestFolder* folder)
{
  FPath = destName;
  if (NamePart(destName).isEmpty()) {
    FDetail = SvFormat("Cannot create file \"%s\". %s", {destName, SystemMessage(EISDIR)});
    return ceCreate;
  }
  if (!folder) {
    FOwnFolder = std::make_unique<TDestFolder>(FolderPart(destName));
    folder = FOwnFolder.get();
  }
  FFolder = folder;
  TFolderRef dir;
  if (const int error = folder->FolderOf(destName, dir)) {
    if (error == ENAMETOOLONG)
      return TooLong(destName, PathLengthError(destName));
    FDetail = SvFormat("Cannot create file \"%s\". %s", {destName, SystemMessage(error)});
    return ceCreate;
  }
  // The data goes into a short temporary name first: a name the file system cannot take would
  // only fail at the rename, after the whole member has been decoded.
  if (QFile::encodeName(destName).size() >= PATH_MAX || dir->NameOf(destName).size() > dir->NameMax())
    return TooLong(destName, PathLengthError(destName));
  return CreateTemp(destName, dir);
}

int TZipOutFile::OpenUnder(TDestFolder& folder, const QString& relative)
{
  QStringList parts = relative.split(QLatin1Char('/'));
  const QString leaf = parts.takeLast();
  FFolder = &folder;
  TFolderRef dir;
  QString reason;
  const int r = folder.Reach(parts, dir, reason, leaf);
  if (r == cePathTooLong)
    return TooLong(AddPath(folder.Root(), relative), reason);
  if (r != ceSuccess) {
    FDetail = reason;
    return r;
  }
  return CreateTemp(AddPath(dir->Path(), leaf), dir);
}

int TZipOutFile::MakeFolderUnder(TDestFolder& folder, const QString& relative, QString& detail)
{
  TFolderRef dir;
  return folder.Reach(relative.split(QLatin1Char('/')), dir, detail);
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
  TWriteFileStream* stream = FTemp.Stream();
  if (!stream)
    return ceCreate;
  // A file that replaces another must be on the medium before the rename, or a crash could
  // leave neither.
  try {
    if (FTemp.ReplacesFile())
      stream->Flush();
  } catch (const EWriteFileStreamError& e) {
    FDetail = e.Message();
    return WriteFailureCode(e.Code());
  }
  // Set through the open file, before the close, as nothing is written after them.
  int warning = ceSuccess;
  if (stamps.Valid) {
    if (const int error = SetFileTimestamps(stream->Handle(), stamps, true, false)) {
      warning = ceTimestamp;
      FDetail = SysErrorText(StoredSysError(uint32_t(error)));
    }
  }
  const int attrError = unixPermissions ? FileSetUnixPermissions(stream->Handle(), unixPermissions, FFolder->Umask())
                                        : FileSetAttr(stream->Handle(), attr);
  if (attrError && warning == ceSuccess) {
    warning = ceAttributes;
    FDetail = SysErrorText(StoredSysError(uint32_t(attrError)));
  }
  if (const int error = FTemp.Close()) {
    FDetail = SysErrorText(StoredSysError(uint32_t(error)));
    return WriteFailureCode(error);
  }
  const QString temp = FTemp.Name();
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
