/*
 * Implements the svfile tool, whose commands info, unpack, pack and test each work through a list
 * of gzip, encrypted, zip or plain files. TSvFile declares options, whose handlers only store
 * values, and commands to a TToolCommandLine. A chosen command calls RunFiles, which loads the
 * password, creates the --dir folder, installs a TToolInterrupt and hands each file to one member
 * function. These classify the file by name or header, settle an existing destination with
 * MayWrite and Unprotected, and run an engine worker through WriteWith, or read zip archives
 * member by member. FFailed and FSkipped then pick the exit code.
 */
#include "tools/svfile/SvFileTool.h"

#include "engine/AesLib.h"
#include "engine/ExtFileStream.h"
#include "engine/ExtFileTools.h"
#include "engine/FileErrors.h"
#include "engine/FileUtils.h"
#include "engine/GzipFormat.h"
#include "engine/PathUtils.h"
#include "engine/ZipRead.h"
#include "filters/WildcardMatch.h"
#include "foundation/LangUtils.h"
#include "restore/OverwriteRule.h"
#include "restore/StoredFileKind.h"
#include "tools/common/ToolCommandLine.h"
#include "tools/common/ToolInterrupt.h"
#include "tools/common/ToolOutput.h"
#include "tools/common/ToolPassword.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <memory>

namespace {

// svfile unpacks every form it knows, as the restore program does with both boxes under
// "Uncompress:" checked.
constexpr TUnpackForms kAllForms{true, true};
// "older": the restore program's default tolerance (FAT keeps times in 2 s steps).
constexpr int kOlderToleranceSec = 2;

// These option names are shared by DeclareOptions, which defines the options, and DeclareCommands,
// which lists per command the ones it accepts, so both use one spelling.
const QString kDirOption = QStringLiteral("--dir");
const QString kToOption = QStringLiteral("--to");
const QString kEncryptOption = QStringLiteral("--encrypt");
const QString kMemberOption = QStringLiteral("--member");
const QString kLevelOption = QStringLiteral("--level");
const QString kKeyModeOption = QStringLiteral("--key-mode");
const QString kOverwriteOption = QStringLiteral("--overwrite");
const QString kPasswordFileOption = QStringLiteral("--password-file");
const QString kPasswordCodePageOption = QStringLiteral("--password-codepage");

// The kind as the file name alone tells it, with every unpack form on. Unpack later refines it
// from the stored header, while Info and Test use it to route a file.
TStoredFileKind KindByName(const QString& file)
{
  return StoredFileKind(QFileInfo(file).fileName(), rmDirs, kAllForms);
}

// Up to n bytes from the start: fewer for a short file, and empty when the file cannot be opened.
QByteArray ReadHead(const QString& path, qint64 n)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// Seconds since 1970 as an ISO 8601 UTC time, e.g. 0 gives 1970-01-01T00:00:00Z.
QString TimeText(int64_t unixTime)
{
  return QDateTime::fromSecsSinceEpoch(unixTime, Qt::UTC).toString(Qt::ISODate);
}

// Names the three AES key modes with their number; any other value reads as not stated.
QString KeyModeText(int mode)
{
  switch (mode) {
  case kmAes128: return QStringLiteral("AES-128 (1)");
  case kmAes192: return QStringLiteral("AES-192 (2)");
  case kmAes256: return QStringLiteral("AES-256 (3)");
  default: return svTr("not stated");
  }
}

// Serves as a command's check: an empty string accepts the arguments, and any text is the usage
// error shown.
QString FilesGiven(const QStringList& files)
{
  return files.isEmpty() ? svTr("no file given") : QString();
}

// One run of the tool. The option handlers and command actions capture this, so the object is not
// copied. FFailed and FSkipped start at zero for each object and decide the exit code.
class TSvFile {
public:
  TSvFile(FILE* out, FILE* err);
  TSvFile(const TSvFile&) = delete;
  TSvFile& operator=(const TSvFile&) = delete;
  // The command line parses args, checks them and calls the chosen command's action, whose return
  // value is the exit status.
  int Run(const QStringList& args) const { return FCommandLine.Run(args, FOut, FErr); }

private:
  void DeclareOptions();
  void DeclareCommands();
  // Runs `each` for every file until a signal comes; `needsPassword` refuses to start without
  // one.
  int RunFiles(const QStringList& files, void (TSvFile::*each)(const QString&), bool needsPassword = false);
  // True when packing needs no password: --to gz, or --to zip without --encrypt. Pack then gives
  // the worker no encryption, and RunFiles asks for no password.
  bool PlainPack() const;
  // A file to restore or test: false (reported) when it is missing, or when a backup is a pipe
  // or device, which the header checks here would consume and whose length is unknown.
  bool Readable(const QString& file, const TStoredFileKind& kind);

  void Info(const QString& file);
  void Unpack(const QString& file);
  void Pack(const QString& file);
  void Test(const QString& file);
  void InfoZip(const QString& file);
  void UnpackZip(const QString& file);
  void TestZip(const QString& file);
  // The archive with its directory read; null when that failed (reported).
  std::unique_ptr<TZipRead> OpenZip(const QString& file);
  // Counts a failure unless the code's severity is a warning, then prints one line built from the
  // code, the name and the detail.
  void ReportZip(const QString& what, int code, const QString& detail);

  // Runs the worker that makes `dest` from `file` and tells how that went.
  void WriteWith(TCopyThread& t, const QString& file, const QString& dest, bool unprotect);
  // Decides about an existing destination; false (with a message) when it is to be kept.
  // `unprotect` tells that it is write-protected and may be replaced all the same.
  bool MayWrite(const QString& source, const QString& dest, int64_t sourceTime, bool& unprotect);
  // Runs `write`, which replaces `dest`. With `unprotect` the write protection of `dest` is lifted
  // first and put back when the old file stays. True when `write` was.
  bool Unprotected(const QString& source, const QString& dest, bool unprotect, const std::function<bool()>& write);
  // --dir when given, else the absolute folder of the file itself, so the output lands beside each
  // file.
  QString DestFolderFor(const QString& file);
  // Created on first need from the password, --key-mode and --password-codepage, then shared by
  // every file of the run. Null while no password is given.
  TEncryption* Crypt();
  void Fail(const QString& file, const QString& text);
  // A file left alone, with the reason: not a failure, but not done either.
  void Skip(const QString& file, const QString& text);
  void Report(const QString& file, const TCopyThread& t);

  FILE* FOut;
  FILE* FErr;
  TToolPassword FPassword{QStringLiteral("SVFILE_PASSWORD")};
  TToolCommandLine FCommandLine;
  QString FDestDir;      // empty: beside each file
  QString FPackKind;     // "gz", "gze", "enc" or "zip"
  bool FEncrypt = false; // pack --to zip: AES-encrypt the member
  QStringList FMembers;  // unpack of a zip: the member masks to extract (empty: all)
  int FLevel = -1;       // zlib level, -1 its default
  int FKeyMode = 0;      // 0 by password length, 1..3
  int FPasswordCodePage = DefaultLegacyCodePage; // of passwords of files made on Windows
  // As the restore program starts, but for the choice: 2 s tolerance, no one-hour rule, and a
  // write-protected file may be replaced. svfile has no option for these; --overwrite always or
  // older is the request to replace.
  TOverwriteRule FRule{omNever, kOlderToleranceSec, false, true};
  std::unique_ptr<TEncryption> FCrypt;
  TToolInterrupt* FInterrupt = nullptr; // while the files are worked on
  // RunFiles returns teFailed when any file failed, else teSkipped when any was left alone.
  int FFailed = 0;
  int FSkipped = 0;
};

// FPassword is declared before FCommandLine and so is built first, which lets its variable name go
// into the usage text here.
TSvFile::TSvFile(FILE* out, FILE* err)
  : FOut(out), FErr(err),
    FCommandLine(QStringLiteral("svfile"), svTr("Usage: svfile COMMAND [OPTIONS] FILE..."),
                 svTr("An existing file is replaced only when the new one is complete and checked.\n"
                      "pack reads a pipe or device (such as /dev/stdin) to its end.\n"
                      "Exit status:\n"
                      "  0      all files done\n"
                      "  1      some files failed\n"
                      "  2      usage error\n"
                      "  3      nothing failed, but some files were left alone: a destination\n"
                      "         that exists (see --overwrite), an empty archive to unpack,\n"
                      "         a file to test that is no backup\n"
                      "  128+N  stopped by signal N (130 Ctrl-C, 143 kill, 129 hang-up); the\n"
                      "         file in progress is not written, its temporary file is removed\n"),
                 FPassword.Variable())
{
  DeclareOptions();
  DeclareCommands();
}

// Each handler stores its value in a field and returns true; returning false with error set
// rejects the command line. The fields are read only later, when a command works on its files.
void TSvFile::DeclareOptions()
{
  FCommandLine.Add({kDirOption, QStringLiteral("-d"), QStringLiteral("DIR"),
                    svTr("write into DIR (default: beside each file)"), [this](const QString& v, QString&) {
                      FDestDir = v;
                      return true;
                    }});
  FCommandLine.Add({kToOption, QString(), QStringLiteral("gz|gze|enc|zip"),
                    svTr("pack: compressed, compressed and encrypted, encrypted,\none-member zip archive"),
                    [this](const QString& v, QString& error) {
                      // Lowercased, so --to GZ is accepted; FPackKind is also the extension Pack
                      // appends.
                      FPackKind = v.toLower();
                      const bool ok = QStringList{QStringLiteral("gz"), QStringLiteral("gze"), QStringLiteral("enc"),
                                                 QStringLiteral("zip")}
                                       .contains(FPackKind);
                      if (!ok)
                        error = SvFormat("--to takes gz, gze, enc or zip, not \"%s\"", {v});
                      return ok;
                    }});
  FCommandLine.Add({kEncryptOption, QString(), QString(), svTr("pack --to zip: encrypt the member with AES"),
                    [this](const QString&, QString&) {
                      FEncrypt = true;
                      return true;
                    }});
  FCommandLine.Add({kMemberOption, QString(), QStringLiteral("MASK"),
                    svTr("unpack of a zip: only members whose names match MASK\n"
                         "(* and ?, without regard to case; may be repeated)"),
                    [this](const QString& v, QString&) {
                      // Each --member adds a mask; a member is wanted when any of them matches.
                      FMembers << v;
                      return true;
                    }});
  FCommandLine.Add({kLevelOption, QString(), QStringLiteral("N"), svTr("pack: compression level 0-9 (default 6)"),
                    [this](const QString& v, QString& error) {
                      // IntOption keeps the value within 0 to 9. On failure the message is set,
                      // and the empty check below turns it into false.
                      if (!IntOption(v, 0, 9, FLevel))
                        error = SvFormat("--level takes a number from 0 to 9, not \"%s\"", {v});
                      return error.isEmpty();
                    }});
  FCommandLine.Add({kKeyModeOption, QString(), QStringLiteral("N"),
                    svTr("pack: 0 by password length (default), 1 AES-128,\n2 AES-192, 3 AES-256"),
                    [this](const QString& v, QString& error) {
                      if (!IntOption(v, 0, 3, FKeyMode))
                        error = SvFormat("--key-mode takes 0, 1, 2 or 3, not \"%s\"", {v});
                      return error.isEmpty();
                    }});
  FCommandLine.Add({kOverwriteOption, QString(), QStringLiteral("MODE"),
                    svTr("never (default), always, or older: replace a file that\n"
                         "is more than 2 seconds older than the one restored"),
                    [this](const QString& v, QString& error) {
                      // Indexed by the position in the choice list below, so "older" (index 2)
                      // selects omOlder.
                      static const TOverwriteMode modes[] = {omNever, omAlways, omOlder};
                      int i = 0;
                      if (!ChoiceOption(v, {QStringLiteral("never"), QStringLiteral("always"), QStringLiteral("older")},
                                        i))
                        error = SvFormat("--overwrite takes never, always or older, not \"%s\"", {v});
                      else
                        FRule.Mode = modes[i];
                      return error.isEmpty();
                    }});
  FCommandLine.Add(FPassword.Option());
  FCommandLine.Add({kPasswordCodePageOption, QString(), QStringLiteral("N"),
                    svTr("the Windows code page of passwords of files made on\n"
                         "Windows (default 1252), tried after UTF-8: 874, 932, 936,\n"
                         "949, 950 or 1250-1258"),
                    [this](const QString& v, QString& error) {
                      // Two checks: the text must be a number from 0 to 65535, and IsKnownCodePage
                      // must then accept it.
                      if (!IntOption(v, 0, 65535, FPasswordCodePage) || !IsKnownCodePage(FPasswordCodePage))
                        error =
                          SvFormat("--password-codepage takes 874, 932, 936, 949, 950 or 1250-1258, not \"%s\"", {v});
                      return error.isEmpty();
                    }});
}

// Each command names the options it accepts, a check run on its file arguments before any work
// (empty text passes), and the action. The action hands RunFiles the member function to apply to
// each file.
void TSvFile::DeclareCommands()
{
  FCommandLine.Add({QStringLiteral("info"), QStringLiteral("FILE..."),
                    svTr("kind, stored name, sizes, time, encryption and key mode;\nthe members of a zip archive"),
                    {kPasswordFileOption, kPasswordCodePageOption}, FilesGiven,
                    [this](const QStringList& files) { return RunFiles(files, &TSvFile::Info); }});
  FCommandLine.Add({QStringLiteral("unpack"), QStringLiteral("FILE..."),
                    svTr("restore plain, .gz, .gze and .enc files under their restored\n"
                         "names (the name stored in a gzip file, else the name without\n"
                         "its extension: a bare \".enc\" has none and is refused);\n"
                         "extract zip archives below the folder (one-file zip backups\n"
                         "under the name of their member)"),
                    {kDirOption, kMemberOption, kOverwriteOption, kPasswordFileOption, kPasswordCodePageOption},
                    FilesGiven,
                    [this](const QStringList& files) { return RunFiles(files, &TSvFile::Unpack); }});
  FCommandLine.Add({QStringLiteral("pack"), QStringLiteral("FILE..."),
                    svTr("write FILE.gz, FILE.gze, FILE.enc or FILE.zip (needs --to)"),
                    {kDirOption, kToOption, kEncryptOption, kLevelOption, kKeyModeOption, kOverwriteOption,
                     kPasswordFileOption},
                    [this](const QStringList& files) {
                      // The checks of pack, in order: a kind, --encrypt only with zip, then at
                      // least one file.
                      if (FPackKind.isEmpty())
                        return svTr("pack needs --to gz, gze, enc or zip");
                      if (FEncrypt && FPackKind != QLatin1String("zip"))
                        return svTr("--encrypt applies to --to zip; gze and enc are always encrypted");
                      return FilesGiven(files);
                    },
                    [this](const QStringList& files) { return RunFiles(files, &TSvFile::Pack, !PlainPack()); }});
  FCommandLine.Add({QStringLiteral("test"), QStringLiteral("FILE..."),
                    svTr("check every file completely (CRC, authentication code,\nsizes); nothing is written"),
                    {kPasswordFileOption, kPasswordCodePageOption}, FilesGiven,
                    [this](const QStringList& files) { return RunFiles(files, &TSvFile::Test); }});
}

bool TSvFile::PlainPack() const
{
  return FPackKind == QLatin1String("gz") || (FPackKind == QLatin1String("zip") && !FEncrypt);
}

// Counts a failure and prints "svfile: FILE: TEXT" on the error stream; Skip differs only in the
// counter it raises.
void TSvFile::Fail(const QString& file, const QString& text)
{
  ++FFailed;
  PrintText(FErr, SvFormat("svfile: %s: %s", {file, text}) + QLatin1Char('\n'));
}

void TSvFile::Skip(const QString& file, const QString& text)
{
  ++FSkipped;
  PrintText(FErr, SvFormat("svfile: %s: %s", {file, text}) + QLatin1Char('\n'));
}

// A missing file fails with the not-found message of the restore operation for its kind. Only
// compressed or encrypted files must be regular files; a plain file may be a pipe or a device.
bool TSvFile::Readable(const QString& file, const TStoredFileKind& kind)
{
  const QFileInfo fi(file);
  if (!fi.exists()) {
    Fail(file, CopyErrorMessage(ceNotFound | RestoreOperation(kind)));
    return false;
  }
  if ((kind.Compressed || kind.Encrypted) && !fi.isFile()) {
    Fail(file, svTr("This is a pipe or a device; backups are read from files only."));
    return false;
  }
  return true;
}

// One line that names the file and the cause. Warnings leave the file in place: not failed.
void TSvFile::Report(const QString& file, const TCopyThread& t)
{
  const int code = t.ErrorCode();
  if (ErrorSeverity(code) != esWarning)
    ++FFailed;
  // The message comes from CopyErrorMessage, given the worker's code, the file and the worker's
  // system error text.
  PrintText(FErr, SvFormat("svfile: %s", {CopyErrorMessage(code, file, t.SysErrorMsg())}) + QLatin1Char('\n'));
}

TEncryption* TSvFile::Crypt()
{
  if (!FCrypt && FPassword.Given())
    FCrypt = std::make_unique<TEncryption>(FPassword.Text(), FKeyMode, TEncryption::DefaultBufSize, FPasswordCodePage);
  return FCrypt.get();
}

QString TSvFile::DestFolderFor(const QString& file)
{
  return FDestDir.isEmpty() ? QFileInfo(file).absolutePath() : FDestDir;
}

// Three outcomes. Naming the file itself as destination fails. DecideOverwrite's write or
// clear-read-only allows the write, and clear-read-only also sets unprotect. Keep or protected
// skips the file with a hint to the --overwrite mode it would need.
bool TSvFile::MayWrite(const QString& source, const QString& dest, int64_t sourceTime, bool& unprotect)
{
  unprotect = false;
  const TDestinationState state = ReadDestinationState(dest);
  // Compared only when the destination exists, because the canonical path of a missing file is
  // empty and two missing paths would otherwise look equal.
  if (state.Exists && QFileInfo(dest).canonicalFilePath() == QFileInfo(source).canonicalFilePath()) {
    Fail(source, SvFormat("The destination \"%s\" is the file itself.", {dest}));
    return false;
  }
  switch (DecideOverwrite(FRule, sourceTime, state)) {
  case odWrite:
    return true;
  case odClearReadOnly:
    unprotect = true;
    return true;
  case odKeep:
  case odProtected:
    break;
  }
  Skip(source, FRule.Mode == omOlder
                 ? SvFormat("not written, the destination \"%s\" is not older (use --overwrite always)", {dest})
                 : SvFormat("not written, the destination \"%s\" exists (use --overwrite always or older)", {dest}));
  return false;
}

bool TSvFile::Unprotected(const QString& source, const QString& dest, bool unprotect,
                          const std::function<bool()>& write)
{
  // Lifted only now that nothing but the write itself can fail.
  if (unprotect) {
    // A failure to lift the protection counts as failed, and write is not run.
    if (const int error = FileChangeAttr(dest, 0, faReadOnly, false)) {
      ++FFailed;
      PrintText(FErr, SvFormat("svfile: %s", {CopyErrorMessage(ceResetAttributes, source, SysErrorText(uint32_t(error)))}) +
                    QLatin1Char('\n'));
      return false;
    }
  }
  const bool written = write();
  // The old file stays when the write failed, so its read-only attribute is set again; a failure
  // of that call is not reported.
  if (unprotect && !written)
    FileChangeAttr(dest, faReadOnly, 0, false);
  return written;
}

// The progress line is labelled with the source's file name and sized by the source's length. The
// write counts as done on success or on a warning, and only then is "file -> dest" printed on the
// output stream.
void TSvFile::WriteWith(TCopyThread& t, const QString& file, const QString& dest, bool unprotect)
{
  const QFileInfo fi(file);
  Unprotected(file, dest, unprotect, [&] {
    const int code = RunWithProgress(t, *FInterrupt, FErr, fi.fileName(), fi.size());
    if (code != 0)
      Report(file, t);
    // A warning (metadata not carried) leaves the file in place: it counts as done.
    const bool done = code == 0 || ErrorSeverity(code) == esWarning;
    if (done)
      PrintText(FOut, QStringLiteral("%1 -> %2\n").arg(file, dest));
    return done;
  });
}

// Describes one file mainly by its content. A zip name goes to InfoZip, and the gzip signature 1f
// 8b selects the gzip branch. An encryption header, or a name saying encrypted but not compressed,
// selects the .enc branch; anything else is a plain file.
void TSvFile::Info(const QString& file)
{
  const QFileInfo fi(file);
  if (!fi.exists()) {
    Fail(file, CopyErrorMessage(ceNotFound));
    return;
  }
  const TStoredFileKind kind = KindByName(file);
  if (kind.ZipCompressed)
    return InfoZip(file);
  QStringList lines{file};
  auto add = [&lines](const char* key, const QString& value) {
    // Each line is the translated key with a colon, left-aligned in 16 columns, then the value.
    lines << QStringLiteral("  %1 %2").arg(svTr(key) + QLatin1Char(':'), -16).arg(value);
  };
  // The head is read once and parsed as an encryption header up front; the result is used only in
  // the .enc branch.
  const QByteArray head = ReadHead(file, EncHeaderSize);
  TEncHeader enc;
  const bool encOk = ParseEncHeader(reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size()), enc);
  TGzFileInfo gz;
  if (head.startsWith("\x1f\x8b")) {
    if (!GetGzFileInfo(file, gz)) {
      Fail(file, CopyErrorMessage(ceBadHeader | eoGUnzip));
      return;
    }
    add(N_("kind"), gz.Encrypted ? svTr("gzip, encrypted (.gze)") : svTr("gzip (.gz)"));
    add(N_("stored name"), gz.Filename.isEmpty() ? svTr("none") : gz.Filename);
    add(N_("size"), SvFormat("%s bytes", {QString::number(fi.size())}));
    add(N_("compressed"), SvFormat("%s bytes", {QString::number(gz.CSize)}));
    add(N_("original size"), SvFormat("%s bytes", {QString::number(gz.USize)}));
    add(N_("time"), gz.UnixTime ? TimeText(gz.UnixTime) : svTr("not stored"));
    add(N_("encrypted"), gz.Encrypted ? svTr("yes") : svTr("no"));
    if (gz.Encrypted)
      add(N_("key mode"), KeyModeText(gz.EncMode));
  } else if (enc.Present || (kind.Encrypted && !kind.Compressed)) {
    // A head that does not parse fails with the header-read error, also when only the name chose
    // this branch.
    if (!encOk) {
      Fail(file, CopyErrorMessage(ceHeaderRead | eoDecrypt));
      return;
    }
    add(N_("kind"), enc.Present ? svTr("encrypted (.enc)") : svTr("encrypted (.enc) without header"));
    add(N_("size"), SvFormat("%s bytes", {QString::number(fi.size())}));
    // The original size is the file size less enc.Size, the AES header for the key mode and the
    // MAC. It is shown only with a key mode, and only when the file is at least that large, so no
    // negative size appears.
    const int64_t overhead = enc.Size + (enc.KeyMode ? AesHeaderSize(enc.KeyMode) : 0) + AesMacSize;
    add(N_("original size"), enc.KeyMode && fi.size() >= overhead ? SvFormat("%s bytes", {QString::number(fi.size() - overhead)})
                                                              : svTr("unknown"));
    add(N_("time"), enc.UnixTime ? TimeText(enc.UnixTime) : svTr("not stored"));
    // The value 0xFFFF prints no attributes line. Any other value is shown as four hex digits,
    // with bit 0x01 marked read-only, e.g. 0x0021 (read-only).
    if (enc.Attr != 0xFFFF)
      add(N_("attributes"), QStringLiteral("0x%1%2").arg(enc.Attr, 4, 16, QLatin1Char('0'))
                            .arg((enc.Attr & 0x01) ? QLatin1Char(' ') + svTr("(read-only)") : QString()));
    add(N_("encrypted"), svTr("yes"));
    add(N_("key mode"), KeyModeText(enc.KeyMode));
  } else {
    add(N_("kind"), svTr("plain file"));
    add(N_("size"), SvFormat("%s bytes", {QString::number(fi.size())}));
    // A plain file has no stored time, so its modification time is shown.
    add(N_("time"), TimeText(fi.lastModified().toSecsSinceEpoch()));
    add(N_("encrypted"), svTr("no"));
  }
  PrintText(FOut, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// As the restore program restores selected files: the header names a gzip file or a one-file zip
// backup.
void TSvFile::Unpack(const QString& file)
{
  const QFileInfo fi(file);
  const TStoredFileKind byName = KindByName(file);
  if (!Readable(file, byName))
    return;
  TGzFileInfo header;
  // With --member an archive is taken apart even when it is a one-file backup.
  const bool read = (!byName.ZipCompressed || FMembers.isEmpty()) && ReadStoredHeader(file, kAllForms, header);
  if (byName.ZipCompressed && !read)
    return UnpackZip(file);
  // A gzip header that cannot be read still goes to the worker, which names the fault; the name
  // then comes from the extension.
  const TStoredFileKind kind = read ? StoredFileKind(fi.fileName(), rmFiles, kAllForms, &header) : byName;
  // The source time for the overwrite decision, computed from the header when one was read and
  // from the file's modification time.
  const int64_t time = RestoredFileTime(file, kind, read ? &header : nullptr, fi.lastModified().toSecsSinceEpoch());
  const QString dest = AddPath(DestFolderFor(file), kind.RestoredName);
  bool unprotect = false;
  if (!MayWrite(file, dest, time, unprotect))
    return;
  // Without a password the engine would copy an ".enc" file as it is (an encrypted ".gze" is
  // refused by the engine itself).
  if (kind.Encrypted && (kind.ZipCompressed || !kind.Compressed) && !Crypt()) {
    Fail(file, svTr("The file is encrypted, but no password was given (--password-file or SVFILE_PASSWORD)."));
    return;
  }
  std::unique_ptr<TCopyThread> t;
  // The worker follows the kind: a zip one-file backup, a gzip file (encrypted or not), or a plain
  // or encrypted-only file, which gets an encryption only when encrypted.
  if (kind.ZipCompressed)
    t = std::make_unique<TUnZipThread>(file, dest, Crypt());
  else if (kind.Compressed)
    t = std::make_unique<TGUnZipThread>(file, dest, Crypt());
  else
    t = std::make_unique<TDecryptThread>(file, dest, kind.Encrypted ? Crypt() : nullptr);
  // MayWrite has already decided about an existing destination, so the worker itself is allowed to
  // replace it.
  t->SetOverwrite(true);
  WriteWith(*t, file, dest, unprotect);
}

void TSvFile::Pack(const QString& file)
{
  const QFileInfo fi(file);
  const QString& kind = FPackKind;
  const bool zip = kind == QLatin1String("zip");
  // The output name appends the kind, e.g. report.txt with --to gze gives report.txt.gze in the
  // destination folder.
  const QString dest = AddPath(DestFolderFor(file), fi.fileName() + QLatin1Char('.') + kind);
  // Time stamp, time check and attributes go with every kind. Only enc is written uncompressed,
  // and zip adds coZipCompress to coCompress.
  uint32_t options = coOverwrite | coTimeStamp | coCheckTime | coAttributes;
  if (kind != QLatin1String("enc"))
    options |= coCompress;
  if (zip)
    options |= coZipCompress;
  // The worker is built before the existence check because the not-found message uses its
  // ErrorType.
  TWinCopyThread t(file, dest, PlainPack() ? nullptr : Crypt(), options);
  if (!fi.exists()) {
    Fail(file, CopyErrorMessage(ceNotFound | t.ErrorType()));
    return;
  }
  bool unprotect = false;
  // For pack the source time is the file's modification time.
  if (!MayWrite(file, dest, fi.lastModified().toSecsSinceEpoch(), unprotect))
    return;
  // -1 leaves the zlib default.
  t.SetCompressionLevel(FLevel);
  WriteWith(t, file, dest, unprotect);
}

void TSvFile::Test(const QString& file)
{
  const QFileInfo fi(file);
  const TStoredFileKind kind = KindByName(file);
  if (!Readable(file, kind))
    return;
  // Only backups are tested; a plain file counts as skipped, not failed.
  if (!kind.Compressed && !kind.Encrypted) {
    Skip(file, svTr("not tested: no backup file (.gz, .gze, .enc or .zip)"));
    return;
  }
  if (kind.ZipCompressed)
    return TestZip(file);
  // A password is demanded here only for encrypted uncompressed files; encrypted gzip files reach
  // their worker without this check.
  if (!kind.Compressed && !Crypt()) {
    Fail(file, svTr("The file is encrypted, but no password was given (--password-file or SVFILE_PASSWORD)."));
    return;
  }
  std::unique_ptr<TCopyThread> t;
  if (kind.Compressed)
    t = std::make_unique<TGUnZipThread>(file, QString(), Crypt());
  else
    t = std::make_unique<TDecryptThread>(file, QString(), Crypt());
  // With an empty destination and test-only set, the worker reads and checks the whole file
  // without writing.
  t->SetTestOnly(true);
  // Any nonzero code is reported, a warning included, and then no OK line follows.
  if (RunWithProgress(*t, *FInterrupt, FErr, fi.fileName(), fi.size()) != 0) {
    Report(file, *t);
    return;
  }
  PrintText(FOut, SvFormat("%s: OK", {file}) + QLatin1Char('\n'));
}

// ---------------------------------------------------------------------------------------------
// Zip archives: read directly through the zip reader, one member after the other.

namespace {

// Accepts and drops every byte, so a member can be decoded and checked without being written.
class TDiscardSink : public TByteSink {
public:
  bool Write(const void*, size_t) override { return true; }
  bool WriteAt(uint64_t, const void*, size_t) override { return true; }
};

// The data method, plus the AES strength for an AES member, 64 + 64 × EncMode bits: EncMode 1
// gives AES-128, 3 gives AES-256.
QString MethodText(const TPkHeader& h)
{
  const QString data = h.DataMethod() == zmDeflate ? svTr("deflated") : svTr("stored");
  return h.CompMethod == zmAes ? QStringLiteral("AES-%1, %2").arg(64 + 64 * h.EncMode).arg(data) : data;
}

// A DOS date and time shown in local time as yyyy-MM-dd HH:mm:ss, or "invalid time" when
// DosToFileTime rejects it.
QString DosTimeText(uint32_t dos)
{
  TFileTime t;
  return DosToFileTime(dos, t) ? QDateTime::fromSecsSinceEpoch(t.Sec).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                               : svTr("invalid time");
}

} // namespace

void TSvFile::ReportZip(const QString& what, int code, const QString& detail)
{
  if (ErrorSeverity(code) != esWarning)
    ++FFailed;
  PrintText(FErr, SvFormat("svfile: %s", {CopyErrorMessage(code, what, detail)}) + QLatin1Char('\n'));
}

// Opens with the run's password (empty when none), automatic key mode and the --password-codepage
// value. An exception while opening or reading the directory is reported, as a failure for a
// stream error or by its zip code, and null is returned.
std::unique_ptr<TZipRead> TSvFile::OpenZip(const QString& file)
{
  try {
    auto zip = std::make_unique<TZipRead>(file, FPassword.Text(), kmAuto, 0, FPasswordCodePage);
    // Members are decoded here, without a worker: the reader asks after every block.
    zip->SetOnProgress([this](int64_t, int64_t) { return !FInterrupt->Signal(); });
    zip->ReadDirectory();
    return zip;
  } catch (const EExtFileStreamError& e) {
    Fail(file, e.Message());
  } catch (const EZipError& e) {
    ReportZip(file, e.ZipError(), e.SysErrorMsg());
  }
  return nullptr;
}

void TSvFile::InfoZip(const QString& file)
{
  const std::unique_ptr<TZipRead> zip = OpenZip(file);
  if (!zip)
    return;
  TGzFileInfo one;
  // GetZipFileInfo returning 0 marks the archive as a one-file backup.
  const bool oneFile = GetZipFileInfo(file, one) == 0;
  QStringList lines{file};
  lines << QStringLiteral("  %1 %2").arg(svTr("kind:"), -16).arg(oneFile ? svTr("zip, one-file backup") : svTr("zip archive"));
  lines << QStringLiteral("  %1 %2").arg(svTr("members:"), -16).arg(zip->Count());
  // Shown only when NumberOfSegments() is above 0 and printed as one more, e.g. 2 prints 3.
  if (zip->NumberOfSegments() > 0)
    lines << QStringLiteral("  %1 %2").arg(svTr("segments:"), -16).arg(zip->NumberOfSegments() + 1);
  if (zip->HasEncryptedNames())
    lines << QStringLiteral("  %1 %2").arg(svTr("names:"), -16).arg(FPassword.Given() ? svTr("encrypted (decrypted)") : svTr("encrypted"));
  for (const TPkHeader& h : zip->Directory()) {
    // Per member: the uncompressed size right-aligned in 12 columns, the time, the method
    // left-aligned in 16 columns, then the name. A member's error follows on its own line.
    lines << QStringLiteral("  %1  %2  %3  %4").arg(h.USize, 12).arg(DosTimeText(h.TimeStamp)).arg(MethodText(h), -16).arg(h.DisplayName);
    if (h.ErrCode)
      lines << QStringLiteral("  *** ") + h.ErrText;
  }
  PrintText(FOut, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void TSvFile::UnpackZip(const QString& file)
{
  const QString folder = DestFolderFor(file);
  // All masks are checked before the archive is opened; one invalid mask fails the whole archive.
  std::vector<TWildcardMask> masks;
  for (const QString& m : FMembers) {
    masks.emplace_back(m);
    if (!masks.back().IsValid()) {
      Fail(file, SvFormat("The member mask \"%s\" is not valid.", {m}));
      return;
    }
  }
  const std::unique_ptr<TZipRead> zip = OpenZip(file);
  if (!zip)
    return;
  // An empty archive is skipped, not failed.
  if (zip->IsEmpty()) {
    Skip(file, svTr("The archive is empty: nothing to unpack."));
    return;
  }
  // used[m] records whether mask m matched any member; masks that matched nothing are reported as
  // failures at the end.
  std::vector<bool> used(masks.size());
  // A signal ends the loop between members. A member in progress is stopped by the reader's
  // progress callback set in OpenZip.
  for (int i = 0; i < zip->Count() && !FInterrupt->Signal(); ++i) {
    const TPkHeader& h = zip->Directory()[size_t(i)];
    // A folder's trailing slash is dropped for matching, so the mask docs matches the member
    // docs/.
    const QString name = h.IsDir ? h.DisplayName.chopped(h.DisplayName.endsWith(QLatin1Char('/')) ? 1 : 0) : h.DisplayName;
    bool wanted = masks.empty();
    // Every mask is tried rather than only the first that matches, so each matching mask is marked
    // used.
    for (size_t m = 0; m < masks.size(); ++m)
      if (masks[m].Matches(name)) {
        used[m] = true;
        wanted = true;
      }
    if (!wanted)
      continue;
    const QString what = file + QStringLiteral(": ") + name;
    // A member the directory flagged with an error is reported, and the other members go on.
    if (h.ErrCode) {
      ReportZip(what, eoZip | h.ErrCode, h.ErrText);
      continue;
    }
    QString relative;
    // A nonzero code means the member name cannot stay inside the destination folder; the member
    // is reported and left out.
    if (const int code = ZipMemberPath(h.DisplayName, relative)) {
      ReportZip(what, eoZip | code, svTr("The member name cannot be kept inside the destination."));
      continue;
    }
    const QString dest = AddPath(folder, relative);
    TFileTime t;
    bool unprotect = false;
    // Folders skip the overwrite decision, and a time DosToFileTime rejects counts as 0.
    if (!h.IsDir && !MayWrite(file, dest, DosToFileTime(h.TimeStamp, t) ? t.Sec : 0, unprotect))
      continue;
    // ExtractUnder returns the path it wrote, which is printed. A warning from it still leaves the
    // member in place, so it counts as written and is printed with dest.
    Unprotected(file, dest, unprotect, [&] {
      try {
        PrintText(FOut, QStringLiteral("%1 -> %2\n").arg(what, zip->ExtractUnder(i, folder)));
        return true;
      } catch (const EZipError& e) {
        ReportZip(what, e.ZipError(), e.SysErrorMsg());
        if (ErrorSeverity(e.ZipError()) != esWarning)
          return false;
        PrintText(FOut, QStringLiteral("%1 -> %2\n").arg(what, dest));
        return true;
      }
    });
  }
  // Skipped after a signal, when the loop may not have reached every member.
  for (size_t m = 0; m < masks.size() && !FInterrupt->Signal(); ++m)
    if (!used[m])
      Fail(file, SvFormat("No member matches \"%s\".", {FMembers[qsizetype(m)]}));
}

void TSvFile::TestZip(const QString& file)
{
  const std::unique_ptr<TZipRead> zip = OpenZip(file);
  if (!zip)
    return;
  // The archive passes when no failure was added since it started.
  const int before = FFailed;
  for (int i = 0; i < zip->Count() && !FInterrupt->Signal(); ++i) {
    if (zip->Directory()[size_t(i)].IsDir)
      continue;
    TDiscardSink sink;
    QString detail;
    // Each member is decoded into the discarding sink, and a nonzero code is reported with the
    // member's name.
    if (const int code = zip->ExtractToSink(i, sink, detail))
      ReportZip(file + QStringLiteral(": ") + zip->Filename(i), eoZip | code, detail);
  }
  // No OK line after a signal, since some members may be unchecked; the count includes folders.
  if (FFailed == before && !FInterrupt->Signal())
    PrintText(FOut, SvFormat("%s: OK (%d members)", {file, zip->Count()}) + QLatin1Char('\n'));
}

// Prepares and runs one command over all its files. An unreadable password file, or a missing
// password where one is needed, is a usage error. A --dir that cannot be created fails the run
// before any file.
int TSvFile::RunFiles(const QStringList& files, void (TSvFile::*each)(const QString&), bool needsPassword)
{
  QString error;
  if (!FPassword.Load(error)) {
    PrintText(FErr, QStringLiteral("svfile: ") + error + QLatin1Char('\n'));
    return teUsage;
  }
  if (needsPassword && !FPassword.Given()) {
    PrintText(FErr, svTr("svfile: encrypting needs a password (--password-file or SVFILE_PASSWORD).") + QLatin1Char('\n'));
    return teUsage;
  }
  if (!FDestDir.isEmpty() && !QDir().mkpath(FDestDir)) {
    PrintText(FErr, SvFormat("svfile: the folder \"%s\" cannot be created.", {FDestDir}) + QLatin1Char('\n'));
    return teFailed;
  }
  // Signals are taken over only while the files are worked on. The per-file methods reach the
  // object through FInterrupt, which is reset before the object goes.
  TToolInterrupt interrupt;
  FInterrupt = &interrupt;
  for (const QString& file : files) {
    // Checked before each file; the file in progress is cancelled through the watch instead.
    if (interrupt.Signal())
      break;
    (this->*each)(file);
  }
  FInterrupt = nullptr;
  // Exit status precedence: a signal first, then any failure, then any skip, else success.
  if (const int signal = interrupt.Signal()) {
    // strsignal supplies the system's description of the signal.
    PrintText(FErr, SvFormat("svfile: stopped by signal %d (%s)", {signal, QString::fromLocal8Bit(strsignal(signal))}) +
                      QLatin1Char('\n'));
    return teSignal + signal;
  }
  if (FFailed)
    return teFailed;
  return FSkipped ? teSkipped : teOk;
}

} // namespace

// Entry point: each call builds a fresh TSvFile, so options and counters start anew.
int RunSvFile(const QStringList& args, FILE* out, FILE* err)
{
  TSvFile svfile(out, err);
  return svfile.Run(args);
}
