#pragma once
// The text of a file as the viewer keeps it: the file's bytes once, and where each line starts.
// The bytes stay in the file's own code page when its line ends are single bytes (the 8-bit code
// pages, UTF-8 and the multi-byte Asian ones); UTF-16 and UTF-32 are turned into UTF-8 once. A
// line is decoded only when it is asked for, so a large log takes little more memory than its
// size, where a text document takes twice the size for UTF-16 and some hundred bytes per line.

#include "dialogs/TextDecoding.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <compare>
#include <vector>

// A place in the text: a line (0-based) and a column in the decoded text of that line, in UTF-16
// code units as QString counts them.
struct TTextPos {
  qsizetype Line = 0;
  qsizetype Column = 0;
  auto operator<=>(const TTextPos&) const = default;
};

class TTextStore {
public:
  // No text: one empty line.
  TTextStore();
  // Takes bytes that decode in `codePage` as ReadTextFile checked them. The byte-order mark and
  // NUL bytes are dropped and every line end (CR LF, CR, LF) becomes one "\n", so that the text is
  // the same as decoding the whole file would give.
  TTextStore(QByteArray bytes, int codePage);
  static TTextStore FromText(const QString& text);

  // The code page of the bytes kept: the file's, or UTF-8 for a file in UTF-16 or UTF-32.
  int CodePage() const { return FCodePage; }
  qsizetype ByteSize() const { return FBytes.size(); }
  // The number of lines: one more than the number of line ends.
  qsizetype LineCount() const { return static_cast<qsizetype>(FStarts.size()); }
  // An upper bound of the columns of the widest line, a tab counting as eight.
  qsizetype WidestLine() const { return FWidest; }

  // The text of a line, without its line end; empty beyond the last line.
  QString Line(qsizetype line) const;
  // `count` lines from `first` on, joined by "\n".
  QString Lines(qsizetype first, qsizetype count) const;
  // The text from `from` to `to` (ordered), lines joined by "\n".
  QString Text(TTextPos from, TTextPos to) const;
  QString Text() const;
  // The whole text without the part from `from` to `to`, in UTF-8 (as the viewer saves it).
  QByteArray Utf8Without(TTextPos from, TTextPos to) const;

  // Where a line's bytes start, and the line that holds a byte: for cutting the text into pieces
  // of about a given size that end with whole lines.
  qsizetype LineByte(qsizetype line) const;
  qsizetype LineAtByte(qsizetype byte) const;
  // `pos` moved into the text: a line that exists, a column within that line.
  TTextPos Clamp(TTextPos pos) const;
  // The end of the last line.
  TTextPos End() const;

private:
  QByteArrayView LineBytes(qsizetype line) const;
  // The UTF-8 of the lines from `first` up to `end`, with the line end of each.
  void AppendUtf8(QByteArray& out, qsizetype first, qsizetype end) const;

  QByteArray FBytes;
  // Offsets of the line starts. A file of up to 2^31 - 1 bytes, turned from UTF-16 into UTF-8,
  // has less than 2^32 bytes.
  std::vector<quint32> FStarts;
  int FCodePage = cpUtf8;
  qsizetype FWidest = 0;
};

struct TTextFileContent {
  bool Ok = false;
  QString Text;          // without NUL characters, lines ending with "\n"
  QString Error;         // why the file could not be read
  int CodePage = 0;      // the code page that decoded the text
  bool FellBack = false; // the asked code page failed and the ANSI code page was used
  TFileStamp Stamp;
};
// Reads and decodes a whole file as the viewer shows it.
TTextFileContent LoadTextFile(const QString& fileName, int codePage);
