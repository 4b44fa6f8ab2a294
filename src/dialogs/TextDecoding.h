#pragma once
// Reading a text file of unknown encoding for the text viewer: the encoding told by a byte-order
// mark, UTF-16 without a mark told by its zero bytes, UTF-8 when the bytes are valid UTF-8, and
// otherwise the Windows ANSI code page 1252 in which the suite's Windows programs wrote their
// logs. Code pages are known by their Windows numbers, as the suite's settings store them.

#include <QByteArray>
#include <QList>
#include <QString>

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

struct TTextFileContent {
  bool Ok = false;
  QString Text;       // without NUL characters, lines ending with "\n"
  QString Error;      // why the file could not be read
  int CodePage = 0;   // the code page that decoded the text
  bool FellBack = false; // the asked code page failed and the ANSI code page was used
};
// Reads and decodes a whole file. NUL characters are dropped after decoding (dropping zero bytes
// before it would destroy UTF-16 text).
TTextFileContent LoadTextFile(const QString& fileName, int codePage);
