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

struct TTextFileContent {
  bool Ok = false;
  QString Text;       // without NUL characters, lines ending with "\n"
  QString Error;      // why the file could not be read
  int CodePage = 0;   // the code page that decoded the text
  bool FellBack = false; // the asked code page failed and the ANSI code page was used
  TFileStamp Stamp;
};
// Reads and decodes a whole file. NUL characters are dropped after decoding (dropping zero bytes
// before it would destroy UTF-16 text).
TTextFileContent LoadTextFile(const QString& fileName, int codePage);

enum TTextSave { tsSaved, tsChanged, tsFailed };
// Replaces the file by `text` in UTF-8 with a byte-order mark, atomically, but only while it still
// has `stamp`: lines a run appended since it was read are never written over (tsChanged).
// `newStamp` receives the stamp of the file written; `error` the cause of tsFailed.
TTextSave SaveTextIfUnchanged(const QString& fileName, const TFileStamp& stamp, const QString& text,
                              TFileStamp* newStamp, QString* error);
