#pragma once
// Reading zip archives: the member directory from the central directory (Zip64 records, split
// segments as "A.z01, A.z02, …, A.zip", AES members, the suite's encrypted member names),
// extraction into files below a destination folder or into a sink, comparison with files, and
// the quick questions the restore program asks about one-file archives.
//
// Everything in an archive is untrusted. Counts, offsets and sizes are checked against the
// archive before memory is allocated or data is read; a member is decoded in one pass (segments
// → AES → inflate → CRC) and never beyond its declared size; extracted data goes into a new file
// that replaces the destination only when the member checked out (ZipOutput).

#include "engine/AesLib.h"
#include "engine/GzipFormat.h"
#include "engine/ZipFormat.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TDestFolder;
class TInflateSource;
class TZipOutFile;

// The segments of an archive, numbered from 0. The file the reader was opened with is the last
// one; which number that is becomes known from its end records (SetLast).
class TZipSegments {
public:
  virtual ~TZipSegments() = default;
  virtual void SetLast(uint32_t last) = 0;
  virtual uint32_t Last() const = 0;
  // The size of a segment, -1 when it cannot be opened (ErrorText tells why).
  virtual int64_t Size(uint32_t disk) = 0;
  // Reads up to `len` bytes at `pos`: the count, short only at the end, or -1.
  virtual int64_t ReadAt(uint32_t disk, uint64_t pos, void* buf, size_t len) = 0;
  virtual QString Name(uint32_t disk) const = 0;
  virtual QString ErrorText() const = 0;
  // Closes what is open apart from the last segment.
  virtual void Release() {}
};

// The segments as files: `zipName` is the last, earlier ones have the extension ".z01", ".z02", ….
class TZipFileSegments : public TZipSegments {
public:
  // Raises EExtFileStreamError when `zipName` cannot be opened.
  explicit TZipFileSegments(const QString& zipName);
  ~TZipFileSegments() override;
  void SetLast(uint32_t last) override { FLast = last; }
  uint32_t Last() const override { return FLast; }
  int64_t Size(uint32_t disk) override;
  int64_t ReadAt(uint32_t disk, uint64_t pos, void* buf, size_t len) override;
  QString Name(uint32_t disk) const override;
  QString ErrorText() const override { return FError; }
  void Release() override;

  // The file name of segment `disk` of an archive whose last segment is `last`.
  static QString SegmentName(const QString& zipName, uint32_t disk, uint32_t last);

private:
  struct TOpen;
  TOpen* Open(uint32_t disk);

  QString FZipName;
  uint32_t FLast = 0;
  std::unique_ptr<TOpen> FMain, FOther;
  QString FError;
};

// Segments held in memory (tests, fuzzing); the last span is the one with the end records.
class TZipMemorySegments : public TZipSegments {
public:
  struct TSpan {
    const uint8_t* Data;
    size_t Size;
  };
  explicit TZipMemorySegments(std::vector<TSpan> spans) : FSpans(std::move(spans)) {}
  void SetLast(uint32_t last) override { FLast = last; }
  uint32_t Last() const override { return FLast; }
  int64_t Size(uint32_t disk) override;
  int64_t ReadAt(uint32_t disk, uint64_t pos, void* buf, size_t len) override;
  QString Name(uint32_t disk) const override;
  QString ErrorText() const override;

private:
  const TSpan* Span(uint32_t disk) const;
  std::vector<TSpan> FSpans;
  uint32_t FLast = 0;
};

// Called for every directory entry as it is read; false stops reading ("Terminated by user").
using TZipDirCallback = std::function<bool(int index, const QString& name)>;
// Called once per block while a member is decoded, with the bytes produced and the member's
// size; false cancels. The copy engine waits on its pause event and reports progress here.
using TZipHook = std::function<bool(int64_t done, int64_t total)>;

class TZipRead {
public:
  // Opens `zipName` (the ".zip" file of a split archive). An empty password means no
  // encryption object; `keyMode` as for TEncryption. Raises EExtFileStreamError when the
  // archive cannot be opened. `bufSize` < 1 means 512 KiB. `passwordCodePage` as for TCrypt.
  TZipRead(const QString& zipName, const QString& password = QString(), int keyMode = kmAuto, int bufSize = 0,
           int passwordCodePage = DefaultLegacyCodePage);
  // Reads through `segments` and decrypts with `crypt`, which stays the caller's (may be null).
  TZipRead(std::unique_ptr<TZipSegments> segments, const QString& zipName, TCrypt* crypt, int bufSize = 0);
  ~TZipRead();
  TZipRead(const TZipRead&) = delete;
  TZipRead& operator=(const TZipRead&) = delete;

  // Replaces the password (after a wrong one was entered); empty means no encryption object.
  // A reader created with a caller's encryption object keeps that one.
  void InitEncryption(const QString& password, int keyMode = kmAuto, int passwordCodePage = DefaultLegacyCodePage);

  // Builds the directory. Raises EZipError "Error reading from "%s"" with 0x4120 (end records or
  // a directory signature), 0x4124 (missing segment), 0x4122 (unsupported method), 0x4104
  // (read failure), 0x4109 (damaged directory: overrunning or overlapping records), 0x410B
  // (a member name could not be decrypted with the password).
  void ReadDirectory(const TZipDirCallback& callback = {});
  const std::vector<TPkHeader>& Directory() const { return FList; }
  int Count() const { return int(FList.size()); }
  bool IsEmpty() const { return FList.empty(); }
  // Entries the end records announce (also after a directory read that stopped early).
  uint64_t AnnouncedEntries() const { return FAnnounced; }
  int64_t DirectoryOffset() const { return int64_t(FCdOffset); }
  int NumberOfSegments() const { return int(FNumSeg); }
  bool HasEncryptedNames() const { return FEncNames; }
  // Empty for an invalid index.
  QString Filename(int index) const;
  bool IsEncrypted(int index) const;
  // The index of the entry listed as `name`, -1 when there is none.
  int IndexOf(const QString& name) const;
  void ClearFileList();

  // Extracts member `index` into `destFilename` (a path the caller chose; its folder must exist)
  // and gives it the member's time and attributes. Raises EZipError.
  void ExtractToFile(int index, const QString& destFilename);
  // Extracts member `index` below `destDir` under its cleaned name (folders are created; a
  // folder entry only creates the folder) and returns the path written. Raises EZipError,
  // 0x4121 for a name that cannot be kept inside destDir.
  QString ExtractUnder(int index, const QString& destDir);
  // The same below the root of `dest`, which keeps the folders open for the next member.
  QString ExtractUnder(int index, TDestFolder& dest);
  // Decodes member `index` into `dest`. Raises EZipError "Error extracting from "%s"".
  void ExtractToStream(int index, TByteSink& dest);
  // The same by listed name; false when the name is not in the directory.
  bool ExtractToStream(const QString& name, TByteSink& dest);
  // Raises EZipError "Error comparing file from "%s" to "%s"" when the member and the file
  // differ: 0x410E file missing, 0x4115 other size, 0x411E other bytes, 0x4304 the file could
  // not be read.
  void CompareToFile(int index, const QString& fileName);

  // The same operations for callers that take composed codes (without operation bits) instead
  // of exceptions; `detail` receives the reason text.
  // ExtractFile gives the file `stamps` and `attr`, or with stamps null the member's own; `dest`,
  // when given, keeps the file's folder open for the next call. A failed write into `dest` of
  // ExtractToSink is ceWrite.
  int ExtractFile(int index, const QString& destFilename, const TFileTimestamps* stamps, uint32_t attr, QString& detail,
                  TDestFolder* dest = nullptr);
  int ExtractToSink(int index, TByteSink& dest, QString& detail);
  int CompareFile(int index, const QString& fileName, QString& detail);

  void SetOnProgress(TZipHook hook) { FOnProgress = std::move(hook); }
  const TZipHook& OnProgress() const { return FOnProgress; }
  // Stops a running extraction or comparison after its current block; may be called from
  // another thread.
  void Cancel() { FCancel = true; }
  // Why the last decryption failed with ceDecrypt (a missing or wrong password, or damage).
  TCryptResult CryptResult() const { return FCryptResult; }
  // Set when an extraction failed to write (a full disk among others).
  bool ErrorFlag() const { return FErrorFlag; }
  const QString& ZipName() const { return FZipName; }

  // Reads the end records and at most `maxEntries` entries (GetZipFileInfo needs one).
  int ReadEntries(const TZipDirCallback& callback, uint64_t maxEntries, QString& detail);

private:
  struct TLayout {
    uint32_t Last = 0, CdDisk = 0;
    uint64_t CdOffset = 0, CdSize = 0;
    uint64_t RecordsPos = 0; // where the end records begin in the last segment
  };
  friend class TZipSpan;

  int ReadList(const TZipDirCallback& callback, uint64_t maxEntries, QString& detail);
  int ReadEndRecords(QString& detail);
  int CheckOverlaps(QString& detail) const;
  bool DecryptName(const uint8_t* data, size_t size, int mode, QByteArray& name, TCryptResult& r);
  int Decode(const TPkHeader& h, TByteSink& out, QString& detail);
  int ExtractInto(const TPkHeader& h, TZipOutFile& out, const TFileTimestamps* stamps, uint32_t attr,
                  QString& detail);
  const TPkHeader* Entry(int index, int& code, QString& detail) const;
  int CryptFailed(TCryptResult r, QString& detail) const;
  [[noreturn]] void Raise(const QString& message, int code, const QString& detail) const;

  QString FZipName;
  std::unique_ptr<TZipSegments> FSegments;
  std::unique_ptr<TEncryption> FOwnCrypt;
  TCrypt* FCrypt = nullptr;
  size_t FBufSize;
  std::vector<uint8_t> FOut;
  std::unique_ptr<TInflateSource> FData;
  TLayout FLayout;
  uint32_t FNumSeg = 0;
  uint64_t FCdOffset = 0;
  uint64_t FAnnounced = 0;
  bool FEncNames = false;
  bool FErrorFlag = false;
  mutable TCryptResult FCryptResult = crOk;
  std::atomic<bool> FCancel{false};
  TZipHook FOnProgress;
  std::vector<TPkHeader> FList;
  mutable QHash<QString, int> FIndex;
};

// Information for file lists about the archive `zipName` from its end records and first entry:
// Count, Filename, UnixTime (the DOS time taken as local time), Encrypted, CSize, USize, EncMode
// (AES strength, -1 when not encrypted) and Attr (the archive file's attributes). Returns 0 for
// a one-file archive of the suite (one entry with flag 0x0080), 2 when the archive cannot be
// read, else 1.
int GetZipFileInfo(const QString& zipName, TGzFileInfo& info);

// Whether the names in `zipName` are encrypted, from the first local header of its first
// segment; keyMode receives that member's AES strength (0 without AES field, -1 when nothing
// could be read).
bool ZipHasEncryptedNames(const QString& zipName, int& keyMode);
