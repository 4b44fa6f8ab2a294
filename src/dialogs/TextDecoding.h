#pragma once
// Reading a text file of unknown encoding for the text viewer: the encoding told by a byte-order
// mark, UTF-16 without a mark told by its zero bytes, UTF-8 when the bytes are valid UTF-8, and
// otherwise the Windows ANSI code page 1252 in which the suite's Windows programs wrote their
// logs. Code pages are known by their Windows numbers, as the suite's settings store them.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

inline constexpr int cpAutomatic = 0;
inline constexpr int cpAnsi = 1252;
inline constexpr int cpUtf16LE = 1200;
inline constexpr int cpUtf16BE = 1201;
inline constexpr int cpUtf32LE = 12000;
inline constexpr int cpUtf32BE = 12001;
inline constexpr int cpUtf8 = 65001;

// Files above this size are not shown.
inline constexpr qint64 kMaxTextFileSize = 0x7FFFFFFF;

struct TCodePage {
  int Number = 0;
  QString Name; // the charset name, e.g. "windows-1250"
};

// The code pages this system can decode, sorted by name.
QList<TCodePage> AvailableCodePages();
// The charset name of a code page number, empty when unknown.
QString CodePageName(int codePage);

// The encoding of `bytes`, never cpAutomatic; `bomLength` receives the length of a byte-order
// mark (0 without one).
int DetectCodePage(const QByteArray& bytes, int* bomLength = nullptr);

// Decodes with `codePage` (cpAutomatic: detected). Returns false, leaving `text` empty, when this
// system has no decoder for the code page or the bytes are not valid in it.
bool DecodeText(const QByteArray& bytes, int codePage, QString& text);
// The text of bytes known to decode in `codePage` (ReadTextFile checked them) that start and end
// with whole characters.
QString DecodeChecked(QByteArrayView bytes, int codePage);
// The length of the byte-order mark of `codePage` that `bytes` start with, else 0.
int ByteOrderMarkLength(QByteArrayView bytes, int codePage);
// Whether the line ends and NULs of `codePage` are the single bytes "\n", "\r" and 0, which never
// occur inside another character: true for the 8-bit code pages, UTF-8 and the multi-byte ones;
// false for UTF-16 and UTF-32.
bool AsciiLineEnds(int codePage);

// What a file looked like when it was read. A log that a run is writing grows while it is shown;
// a different stamp says that the text shown is no longer the file's.
struct TFileStamp {
  qint64 Size = -1; // -1: no such file, or not known
  qint64 ModifiedMs = 0;
  bool operator==(const TFileStamp&) const = default;
};
TFileStamp FileStampOf(const QString& fileName);

// A file's bytes and the code page that decodes them, checked: decoding with it cannot fail.
struct TTextFileBytes {
  bool Ok = false;
  QByteArray Bytes;
  QString Error;         // why the file could not be read
  int CodePage = 0;      // the code page that decodes the bytes
  bool FellBack = false; // the asked code page failed and the ANSI code page was used
  TFileStamp Stamp;      // of the bytes read; unknown when the file changed while it was read
};
TTextFileBytes ReadTextFile(const QString& fileName, int codePage);

// Decodes checked bytes piece by piece, so that a large file is never held as bytes and as one
// whole text at once. Each piece is text as the viewer shows it: without NUL characters, every
// line end a "\n".
class TTextChunks {
public:
  TTextChunks(QByteArray bytes, int codePage);
  ~TTextChunks();
  TTextChunks(const TTextChunks&) = delete;
  TTextChunks& operator=(const TTextChunks&) = delete;
  bool AtEnd() const;
  // The text of about the next `maxBytes` bytes.
  QString Next(qsizetype maxBytes);

private:
  struct TState;
  std::unique_ptr<TState> FState;
};

enum TTextSave { tsSaved, tsChanged, tsFailed };
// Replaces the file by the UTF-8 text `utf8` with a byte-order mark, atomically, but only while it
// still has `stamp`: lines a run appended since it was read are never written over (tsChanged).
// `newStamp` receives the stamp of the file written; `error` the cause of tsFailed.
TTextSave SaveTextIfUnchanged(const QString& fileName, const TFileStamp& stamp, QByteArrayView utf8,
                              TFileStamp* newStamp, QString* error);
