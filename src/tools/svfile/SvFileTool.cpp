#include "SvFileTool.h"

#include "AesLib.h"
#include "ExtFileStream.h"
#include "ExtFileTools.h"
#include "FileErrors.h"
#include "FileUtils.h"
#include "GzipFormat.h"
#include "LangUtils.h"
#include "PathUtils.h"
#include "WildcardMatch.h"
#include "ZipRead.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <unistd.h>

namespace {

// Below this a progress line would only flicker.
constexpr int64_t kProgressMinSize = int64_t(16) << 20;
constexpr int kProgressIntervalMs = 200;
// "older": the destination must be older by more than this (FAT keeps times in 2 s steps).
constexpr int64_t kOlderToleranceSec = 2;

void Print(FILE* f, const QString& text)
{
  const QByteArray b = text.toLocal8Bit();
  std::fwrite(b.constData(), 1, size_t(b.size()), f);
  std::fflush(f);
}

QString FileNameOf(const QString& path)
{
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

enum TKind { kdPlain, kdGz, kdEnc, kdZip };

// As the restore program does: by extension, without regard to case.
TKind KindByName(const QString& path)
{
  const QString name = FileNameOf(path).toLower();
  if (name.endsWith(QLatin1String(".gz")) || name.endsWith(QLatin1String(".gze")))
    return kdGz;
  if (name.endsWith(QLatin1String(".enc")))
    return kdEnc;
  if (name.endsWith(QLatin1String(".zip")))
    return kdZip;
  return kdPlain;
}

QByteArray ReadHead(const QString& path, qint64 n)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

QString TimeText(int64_t unixTime)
{
  return QDateTime::fromSecsSinceEpoch(unixTime, Qt::UTC).toString(Qt::ISODate);
}

QString KeyModeText(int mode)
{
  switch (mode) {
  case kmAes128: return QStringLiteral("AES-128 (1)");
  case kmAes192: return QStringLiteral("AES-192 (2)");
  case kmAes256: return QStringLiteral("AES-256 (3)");
  default: return svTr("not stated");
  }
}

// The password of the run. The text is wiped when the run ends.
class TPassword {
public:
  ~TPassword() { Wipe(FText); }
  // False with `error` set when a password file was named but cannot be read.
  bool Load(const QString& passwordFile, QString& error)
  {
    QByteArray raw;
    if (!passwordFile.isEmpty()) {
      QFile f;
      const bool open = passwordFile == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly)
                                                            : (f.setFileName(passwordFile), f.open(QIODevice::ReadOnly));
      if (!open) {
        error = SvFormat("The password file \"%s\" cannot be read: %s", {passwordFile, f.errorString()});
        return false;
      }
      raw = f.readAll();
      // Only the first line counts, so that an editor's final line break is no part of it.
      const qsizetype end = raw.indexOf('\n');
      FText = QString::fromUtf8(raw.left(end < 0 ? raw.size() : end));
      if (FText.endsWith(QLatin1Char('\r')))
        FText.chop(1);
      raw.fill('\0');
    } else {
      FText = qEnvironmentVariable("SVFILE_PASSWORD");
    }
    return true;
  }
  bool Given() const { return !FText.isEmpty(); }
  const QString& Text() const { return FText; }

private:
  static void Wipe(QString& s)
  {
    s.fill(QChar(0));
    s.clear();
  }
  QString FText;
};

class TSvFile {
public:
  TSvFile(const TSvFileOptions& opts, FILE* out, FILE* err) : FOpts(opts), FOut(out), FErr(err) {}
  int Run();

private:
  void Info(const QString& file);
  void Unpack(const QString& file);
  void Pack(const QString& file);
  void Test(const QString& file);
  void InfoZip(const QString& file);
  void UnpackZip(const QString& file);
  void TestZip(const QString& file);
  // The archive with its directory read; null when that failed (reported).
  std::unique_ptr<TZipRead> OpenZip(const QString& file);
  void ReportZip(const QString& what, int code, const QString& detail);

  // Runs a worker on this thread, drawing the progress line for large files. Returns its error
  // code.
  int RunWorker(TCopyThread& t, const QString& label, int64_t size);
  // Runs the worker that makes `dest` from `file` and tells how that went.
  void WriteWith(TCopyThread& t, const QString& file, const QString& dest);
  // Decides about an existing destination; false (with a message) when it is to be kept.
  bool MayWrite(const QString& source, const QString& dest, int64_t sourceTime);
  QString DestFolderFor(const QString& file);
  TEncryption* Crypt();
  void Fail(const QString& file, const QString& text);
  void Report(const QString& file, const TCopyThread& t);

  const TSvFileOptions& FOpts;
  FILE* FOut;
  FILE* FErr;
  TPassword FPassword;
  std::unique_ptr<TEncryption> FCrypt;
  int FFailed = 0;
};

void TSvFile::Fail(const QString& file, const QString& text)
{
  ++FFailed;
  Print(FErr, SvFormat("svfile: %s: %s", {file, text}) + QLatin1Char('\n'));
}

// One line that names the file and the cause. Warnings leave the file in place: not failed.
void TSvFile::Report(const QString& file, const TCopyThread& t)
{
  const int code = t.ErrorCode();
  if (ErrorSeverity(code) != esWarning)
    ++FFailed;
  Print(FErr, SvFormat("svfile: %s", {CopyErrorMessage(code, file, t.SysErrorMsg())}) + QLatin1Char('\n'));
}

TEncryption* TSvFile::Crypt()
{
  if (!FCrypt && FPassword.Given())
    FCrypt = std::make_unique<TEncryption>(FPassword.Text(), FOpts.KeyMode);
  return FCrypt.get();
}

QString TSvFile::DestFolderFor(const QString& file)
{
  return FOpts.DestDir.isEmpty() ? QFileInfo(file).absolutePath() : FOpts.DestDir;
}

bool TSvFile::MayWrite(const QString& source, const QString& dest, int64_t sourceTime)
{
  const QFileInfo d(dest);
  if (!d.exists() && !d.isSymLink())
    return true;
  if (d.canonicalFilePath() == QFileInfo(source).canonicalFilePath()) {
    Fail(source, SvFormat("The destination \"%s\" is the file itself.", {dest}));
    return false;
  }
  const QString& mode = FOpts.Overwrite;
  bool replace = mode == QLatin1String("always");
  if (mode == QLatin1String("older"))
    replace = sourceTime - d.lastModified().toSecsSinceEpoch() > kOlderToleranceSec;
  if (!replace)
    Print(FErr, SvFormat("svfile: %s: skipped, \"%s\" exists (see --overwrite)", {source, dest}) + QLatin1Char('\n'));
  return replace;
}

int TSvFile::RunWorker(TCopyThread& t, const QString& label, int64_t size)
{
  const bool progress = size >= kProgressMinSize && isatty(fileno(FErr));
  QElapsedTimer shown;
  int64_t total = 0;
  bool drawn = false;
  if (progress) {
    shown.start();
    t.SetOnProgress([&](TFileAction, int64_t count, bool) {
      if (count < 0) {
        total = -count;
        return;
      }
      if (shown.elapsed() < kProgressIntervalMs || total <= 0)
        return;
      shown.restart();
      const int percent = int(std::min<int64_t>(100, count * 100 / total));
      Print(FErr, QStringLiteral("\r%1  %2%  %3 MiB").arg(label).arg(percent).arg(count >> 20));
      drawn = true;
    });
  }
  // No window to keep responsive: the work runs here, and the progress line is drawn from it.
  t.RunHere();
  if (drawn)
    Print(FErr, QStringLiteral("\r\033[K"));
  return t.ErrorCode();
}

void TSvFile::WriteWith(TCopyThread& t, const QString& file, const QString& dest)
{
  const QFileInfo fi(file);
  const int code = RunWorker(t, fi.fileName(), fi.size());
  if (code != 0)
    Report(file, t);
  // A warning (metadata not carried) leaves the file in place: it counts as done.
  if (code == 0 || ErrorSeverity(code) == esWarning)
    Print(FOut, QStringLiteral("%1 -> %2\n").arg(file, dest));
}

void TSvFile::Info(const QString& file)
{
  const QFileInfo fi(file);
  if (!fi.exists()) {
    Fail(file, CopyErrorMessage(ceNotFound));
    return;
  }
  if (KindByName(file) == kdZip)
    return InfoZip(file);
  QStringList lines{file};
  auto add = [&lines](const char* key, const QString& value) {
    lines << QStringLiteral("  %1 %2").arg(svTr(key) + QLatin1Char(':'), -16).arg(value);
  };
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
  } else if (enc.Present || KindByName(file) == kdEnc) {
    if (!encOk) {
      Fail(file, CopyErrorMessage(ceHeaderRead | eoDecrypt));
      return;
    }
    add(N_("kind"), enc.Present ? svTr("encrypted (.enc)") : svTr("encrypted (.enc) without header"));
    add(N_("size"), SvFormat("%s bytes", {QString::number(fi.size())}));
    const int64_t overhead = enc.Size + (enc.KeyMode ? AesHeaderSize(enc.KeyMode) : 0) + AesMacSize;
    add(N_("original size"), enc.KeyMode && fi.size() >= overhead ? SvFormat("%s bytes", {QString::number(fi.size() - overhead)})
                                                              : svTr("unknown"));
    add(N_("time"), enc.UnixTime ? TimeText(enc.UnixTime) : svTr("not stored"));
    if (enc.Attr != 0xFFFF)
      add(N_("attributes"), QStringLiteral("0x%1%2").arg(enc.Attr, 4, 16, QLatin1Char('0'))
                            .arg((enc.Attr & 0x01) ? QLatin1Char(' ') + svTr("(read-only)") : QString()));
    add(N_("encrypted"), svTr("yes"));
    add(N_("key mode"), KeyModeText(enc.KeyMode));
  } else {
    add(N_("kind"), svTr("plain file"));
    add(N_("size"), SvFormat("%s bytes", {QString::number(fi.size())}));
    add(N_("time"), TimeText(fi.lastModified().toSecsSinceEpoch()));
    add(N_("encrypted"), svTr("no"));
  }
  Print(FOut, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void TSvFile::Unpack(const QString& file)
{
  const QFileInfo fi(file);
  const TKind kind = KindByName(file);
  if (kind == kdZip)
    return UnpackZip(file);
  QString name;
  int64_t time = fi.lastModified().toSecsSinceEpoch();
  if (kind == kdGz) {
    // The stored name, reduced to one clean file name by the reader; else the name without
    // its extension.
    TGzFileInfo gz;
    if (GetGzFileInfo(file, gz)) {
      name = gz.Filename;
      if (gz.UnixTime)
        time = gz.UnixTime;
    }
  } else if (kind == kdEnc) {
    const QByteArray head = ReadHead(file, EncHeaderSize);
    TEncHeader h;
    if (ParseEncHeader(reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size()), h) && h.UnixTime)
      time = h.UnixTime;
  }
  if (name.isEmpty())
    name = kind == kdPlain ? fi.fileName() : RemoveExtension(fi.fileName());
  if (name.isEmpty()) {
    Fail(file, svTr("No name to restore the file under."));
    return;
  }
  const QString dest = AddPath(DestFolderFor(file), name);
  if (!fi.exists()) {
    Fail(file, CopyErrorMessage(ceNotFound | eoCopy));
    return;
  }
  if (!MayWrite(file, dest, time))
    return;
  // Without a password the engine would copy an ".enc" file as it is (an encrypted ".gze" is
  // refused by the engine itself).
  if (kind == kdEnc && !Crypt()) {
    Fail(file, svTr("The file is encrypted, but no password was given (--password-file or SVFILE_PASSWORD)."));
    return;
  }
  std::unique_ptr<TCopyThread> t;
  if (kind == kdGz)
    t = std::make_unique<TGUnZipThread>(file, dest, Crypt());
  else
    t = std::make_unique<TDecryptThread>(file, dest, kind == kdEnc ? Crypt() : nullptr);
  t->SetOverwrite(true);
  WriteWith(*t, file, dest);
}

void TSvFile::Pack(const QString& file)
{
  const QFileInfo fi(file);
  const QString& kind = FOpts.PackKind;
  const bool zip = kind == QLatin1String("zip");
  const QString dest = AddPath(DestFolderFor(file), fi.fileName() + QLatin1Char('.') + kind);
  if (!fi.exists()) {
    Fail(file, CopyErrorMessage(ceNotFound | (zip ? eoZip : kind == QLatin1String("enc") ? eoEncrypt : eoGZip)));
    return;
  }
  if (!MayWrite(file, dest, fi.lastModified().toSecsSinceEpoch()))
    return;
  uint32_t options = coOverwrite | coTimeStamp | coCheckTime | coAttributes;
  if (kind != QLatin1String("enc"))
    options |= coCompress;
  if (zip)
    options |= coZipCompress;
  const bool plain = kind == QLatin1String("gz") || (zip && !FOpts.Encrypt);
  TWinCopyThread t(file, dest, plain ? nullptr : Crypt(), options);
  t.SetCompressionLevel(FOpts.Level);
  WriteWith(t, file, dest);
}

void TSvFile::Test(const QString& file)
{
  const QFileInfo fi(file);
  const TKind kind = KindByName(file);
  if (kind == kdZip)
    return TestZip(file);
  if (kind == kdEnc && !Crypt()) {
    Fail(file, svTr("The file is encrypted, but no password was given (--password-file or SVFILE_PASSWORD)."));
    return;
  }
  std::unique_ptr<TCopyThread> t;
  if (kind == kdGz)
    t = std::make_unique<TGUnZipThread>(file, QString(), Crypt());
  else
    t = std::make_unique<TDecryptThread>(file, QString(), kind == kdEnc ? Crypt() : nullptr);
  t->SetTestOnly(true);
  if (RunWorker(*t, fi.fileName(), fi.size()) != 0) {
    Report(file, *t);
    return;
  }
  Print(FOut, SvFormat("%s: OK", {file}) + QLatin1Char('\n'));
}

// ---------------------------------------------------------------------------------------------
// Zip archives: read directly through the zip reader, one member after the other.

namespace {

class TDiscardSink : public TByteSink {
public:
  bool Write(const void*, size_t) override { return true; }
  bool WriteAt(uint64_t, const void*, size_t) override { return true; }
};

QString MethodText(const TPkHeader& h)
{
  const QString data = h.DataMethod() == zmDeflate ? svTr("deflated") : svTr("stored");
  return h.CompMethod == zmAes ? QStringLiteral("AES-%1, %2").arg(64 + 64 * h.EncMode).arg(data) : data;
}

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
  Print(FErr, SvFormat("svfile: %s", {CopyErrorMessage(code, what, detail)}) + QLatin1Char('\n'));
}

std::unique_ptr<TZipRead> TSvFile::OpenZip(const QString& file)
{
  try {
    auto zip = std::make_unique<TZipRead>(file, FPassword.Text(), kmAuto);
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
  const bool oneFile = GetZipFileInfo(file, one) == 0;
  QStringList lines{file};
  lines << QStringLiteral("  %1 %2").arg(svTr("kind:"), -16).arg(oneFile ? svTr("zip, one-file backup") : svTr("zip archive"));
  lines << QStringLiteral("  %1 %2").arg(svTr("members:"), -16).arg(zip->Count());
  if (zip->NumberOfSegments() > 0)
    lines << QStringLiteral("  %1 %2").arg(svTr("segments:"), -16).arg(zip->NumberOfSegments() + 1);
  if (zip->HasEncryptedNames())
    lines << QStringLiteral("  %1 %2").arg(svTr("names:"), -16).arg(FPassword.Given() ? svTr("encrypted (decrypted)") : svTr("encrypted"));
  for (const TPkHeader& h : zip->Directory())
    lines << QStringLiteral("  %1  %2  %3  %4").arg(h.USize, 12).arg(DosTimeText(h.TimeStamp)).arg(MethodText(h), -16).arg(h.DisplayName);
  Print(FOut, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void TSvFile::UnpackZip(const QString& file)
{
  const QFileInfo fi(file);
  const QString folder = DestFolderFor(file);
  TGzFileInfo one;
  if (FOpts.Members.isEmpty() && GetZipFileInfo(file, one) == 0) {
    // A one-file backup: its member comes back under the archive's name without ".zip".
    const QString dest = AddPath(folder, RemoveExtension(fi.fileName()));
    if (!MayWrite(file, dest, fi.lastModified().toSecsSinceEpoch()))
      return;
    if (one.Encrypted && !Crypt()) {
      Fail(file, svTr("The file is encrypted, but no password was given (--password-file or SVFILE_PASSWORD)."));
      return;
    }
    TUnZipThread t(file, dest, Crypt());
    t.SetOverwrite(true);
    WriteWith(t, file, dest);
    return;
  }
  std::vector<TWildcardMask> masks;
  for (const QString& m : FOpts.Members) {
    masks.emplace_back(m);
    if (!masks.back().IsValid()) {
      Fail(file, SvFormat("The member mask \"%s\" is not valid.", {m}));
      return;
    }
  }
  const std::unique_ptr<TZipRead> zip = OpenZip(file);
  if (!zip)
    return;
  std::vector<bool> used(masks.size());
  for (int i = 0; i < zip->Count(); ++i) {
    const TPkHeader& h = zip->Directory()[size_t(i)];
    const QString name = h.IsDir ? h.DisplayName.chopped(h.DisplayName.endsWith(QLatin1Char('/')) ? 1 : 0) : h.DisplayName;
    bool wanted = masks.empty();
    for (size_t m = 0; m < masks.size(); ++m)
      if (masks[m].Matches(name)) {
        used[m] = true;
        wanted = true;
      }
    if (!wanted)
      continue;
    const QString what = file + QStringLiteral(": ") + name;
    QString relative;
    if (const int code = ZipMemberPath(h.DisplayName, relative)) {
      ReportZip(what, eoZip | code, svTr("The member name cannot be kept inside the destination."));
      continue;
    }
    TFileTime t;
    if (!h.IsDir && !MayWrite(file, AddPath(folder, relative), DosToFileTime(h.TimeStamp, t) ? t.Sec : 0))
      continue;
    try {
      Print(FOut, QStringLiteral("%1 -> %2\n").arg(what, zip->ExtractUnder(i, folder)));
    } catch (const EZipError& e) {
      ReportZip(what, e.ZipError(), e.SysErrorMsg());
      if (ErrorSeverity(e.ZipError()) == esWarning)
        Print(FOut, QStringLiteral("%1 -> %2\n").arg(what, AddPath(folder, relative)));
    }
  }
  for (size_t m = 0; m < masks.size(); ++m)
    if (!used[m])
      Fail(file, SvFormat("No member matches \"%s\".", {FOpts.Members[qsizetype(m)]}));
}

void TSvFile::TestZip(const QString& file)
{
  const std::unique_ptr<TZipRead> zip = OpenZip(file);
  if (!zip)
    return;
  const int before = FFailed;
  for (int i = 0; i < zip->Count(); ++i) {
    if (zip->Directory()[size_t(i)].IsDir)
      continue;
    TDiscardSink sink;
    QString detail;
    if (const int code = zip->ExtractToSink(i, sink, detail))
      ReportZip(file + QStringLiteral(": ") + zip->Filename(i), eoZip | code, detail);
  }
  if (FFailed == before)
    Print(FOut, SvFormat("%s: OK (%d members)", {file, zip->Count()}) + QLatin1Char('\n'));
}

int TSvFile::Run()
{
  QString error;
  if (!FPassword.Load(FOpts.PasswordFile, error)) {
    Print(FErr, QStringLiteral("svfile: ") + error + QLatin1Char('\n'));
    return seUsage;
  }
  const bool plainPack = FOpts.PackKind == QLatin1String("gz") || (FOpts.PackKind == QLatin1String("zip") && !FOpts.Encrypt);
  if (FOpts.Command == QLatin1String("pack") && !plainPack && !FPassword.Given()) {
    Print(FErr, svTr("svfile: encrypting needs a password (--password-file or SVFILE_PASSWORD).") + QLatin1Char('\n'));
    return seUsage;
  }
  if (!FOpts.DestDir.isEmpty() && !QDir().mkpath(FOpts.DestDir)) {
    Print(FErr, SvFormat("svfile: the folder \"%s\" cannot be created.", {FOpts.DestDir}) + QLatin1Char('\n'));
    return seFailed;
  }
  for (const QString& file : FOpts.Files) {
    if (FOpts.Command == QLatin1String("info"))
      Info(file);
    else if (FOpts.Command == QLatin1String("unpack"))
      Unpack(file);
    else if (FOpts.Command == QLatin1String("pack"))
      Pack(file);
    else
      Test(file);
  }
  return FFailed ? seFailed : seOk;
}

bool IntOption(const QString& text, int low, int high, int& value)
{
  bool ok = false;
  value = text.toInt(&ok);
  return ok && value >= low && value <= high;
}

} // namespace

QString SvFileUsage()
{
  return svTr("Usage: svfile COMMAND [OPTIONS] FILE...\n"
              "\n"
              "Commands:\n"
              "  info FILE...      kind, stored name, sizes, time, encryption and key mode;\n"
              "                    the members of a zip archive\n"
              "  unpack FILE...    restore plain, .gz, .gze and .enc files under their restored\n"
              "                    names (the name stored in a gzip file, else the name without\n"
              "                    its extension); extract zip archives below the folder\n"
              "                    (one-file zip backups under the archive name without .zip)\n"
              "  pack FILE...      write FILE.gz, FILE.gze, FILE.enc or FILE.zip (needs --to)\n"
              "  test FILE...      check every file completely (CRC, authentication code,\n"
              "                    sizes); nothing is written\n"
              "\n"
              "Options:\n"
              "  -d, --dir DIR             write into DIR (default: beside each file)\n"
              "  --to gz|gze|enc|zip       pack: compressed, compressed and encrypted, encrypted,\n"
              "                            one-member zip archive\n"
              "  --encrypt                 pack --to zip: encrypt the member with AES\n"
              "  --member MASK             unpack of a zip: only members whose names match MASK\n"
              "                            (* and ?, without regard to case; may be repeated)\n"
              "  --level N                 pack: compression level 0-9 (default 6)\n"
              "  --key-mode N              pack: 0 by password length (default), 1 AES-128,\n"
              "                            2 AES-192, 3 AES-256\n"
              "  --overwrite MODE          never (default), always, or older: replace a file that\n"
              "                            is more than 2 seconds older than the one restored\n"
              "  --password-file FILE      the password is the first line of FILE (- for standard\n"
              "                            input); else the variable SVFILE_PASSWORD. Passwords are\n"
              "                            never taken from the command line.\n"
              "  -h, --help                this text\n"
              "\n"
              "An existing file is replaced only when the new one is complete and checked.\n"
              "Exit status: 0 all files done, 1 some files failed, 2 usage error.\n");
}

bool ParseSvFileArgs(const QStringList& args, TSvFileOptions& opts, bool& help, QString& error)
{
  help = false;
  bool optionsEnded = false;
  QStringList positional;
  // Options that take a value, with the commands that accept them.
  const QStringList packOnly{QStringLiteral("--to"), QStringLiteral("--level"), QStringLiteral("--key-mode"),
                             QStringLiteral("--encrypt")};
  QStringList seen;
  for (qsizetype i = 0; i < args.size(); ++i) {
    QString arg = args.at(i);
    if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
      positional << arg;
      continue;
    }
    if (arg == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
      help = true;
      return true;
    }
    QString value;
    bool hasValue = false;
    const qsizetype eq = arg.indexOf(QLatin1Char('='));
    if (arg.startsWith(QLatin1String("--")) && eq > 0) {
      value = arg.mid(eq + 1);
      arg = arg.left(eq);
      hasValue = true;
    }
    if (arg == QLatin1String("-d"))
      arg = QStringLiteral("--dir");
    if (arg == QLatin1String("--encrypt") && !hasValue) {
      opts.Encrypt = true;
      seen << arg;
      continue;
    }
    if ((arg.startsWith(QLatin1String("--pass")) && arg != QLatin1String("--password-file")) ||
        arg.startsWith(QLatin1String("-p"))) {
      error = svTr("passwords are not taken from the command line, where other users can see them; "
                   "use --password-file FILE or the variable SVFILE_PASSWORD");
      return false;
    }
    const QStringList known{QStringLiteral("--dir"), QStringLiteral("--to"), QStringLiteral("--level"),
                            QStringLiteral("--key-mode"), QStringLiteral("--overwrite"), QStringLiteral("--password-file"),
                            QStringLiteral("--member")};
    if (!known.contains(arg)) {
      error = SvFormat("unknown option \"%s\"", {args.at(i)});
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        error = SvFormat("the option \"%s\" needs a value", {arg});
        return false;
      }
      value = args.at(++i);
    }
    seen << arg;
    if (arg == QLatin1String("--dir")) {
      opts.DestDir = value;
    } else if (arg == QLatin1String("--to")) {
      opts.PackKind = value.toLower();
      if (opts.PackKind != QLatin1String("gz") && opts.PackKind != QLatin1String("gze") &&
          opts.PackKind != QLatin1String("enc") && opts.PackKind != QLatin1String("zip")) {
        error = SvFormat("--to takes gz, gze, enc or zip, not \"%s\"", {value});
        return false;
      }
    } else if (arg == QLatin1String("--level")) {
      if (!IntOption(value, 0, 9, opts.Level)) {
        error = SvFormat("--level takes a number from 0 to 9, not \"%s\"", {value});
        return false;
      }
    } else if (arg == QLatin1String("--key-mode")) {
      if (!IntOption(value, 0, 3, opts.KeyMode)) {
        error = SvFormat("--key-mode takes 0, 1, 2 or 3, not \"%s\"", {value});
        return false;
      }
    } else if (arg == QLatin1String("--member")) {
      opts.Members << value;
    } else if (arg == QLatin1String("--overwrite")) {
      opts.Overwrite = value.toLower();
      if (opts.Overwrite != QLatin1String("never") && opts.Overwrite != QLatin1String("always") &&
          opts.Overwrite != QLatin1String("older")) {
        error = SvFormat("--overwrite takes never, always or older, not \"%s\"", {value});
        return false;
      }
    } else {
      opts.PasswordFile = value;
    }
  }
  if (positional.isEmpty()) {
    error = svTr("no command given");
    return false;
  }
  opts.Command = positional.takeFirst();
  const QStringList commands{QStringLiteral("info"), QStringLiteral("unpack"), QStringLiteral("pack"), QStringLiteral("test")};
  if (!commands.contains(opts.Command)) {
    error = SvFormat("unknown command \"%s\"", {opts.Command});
    return false;
  }
  for (const QString& s : seen) {
    const bool packOption = packOnly.contains(s);
    const bool writes = opts.Command == QLatin1String("unpack") || opts.Command == QLatin1String("pack");
    if ((packOption && opts.Command != QLatin1String("pack")) ||
        (s == QLatin1String("--member") && opts.Command != QLatin1String("unpack")) ||
        (!writes && (s == QLatin1String("--dir") || s == QLatin1String("--overwrite")))) {
      error = SvFormat("the option \"%s\" does not apply to \"%s\"", {s, opts.Command});
      return false;
    }
  }
  if (opts.Command == QLatin1String("pack") && opts.PackKind.isEmpty()) {
    error = svTr("pack needs --to gz, gze, enc or zip");
    return false;
  }
  if (opts.Encrypt && opts.PackKind != QLatin1String("zip")) {
    error = svTr("--encrypt applies to --to zip; gze and enc are always encrypted");
    return false;
  }
  if (positional.isEmpty()) {
    error = svTr("no file given");
    return false;
  }
  opts.Files = positional;
  return true;
}

int RunSvFile(const TSvFileOptions& opts, FILE* out, FILE* err)
{
  TSvFile run(opts, out, err);
  return run.Run();
}
