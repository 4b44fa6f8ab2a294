/*
 * Builds the line index of a TTextStore from a file's bytes in one pass, and decodes lines, ranges
 * and the whole text from it on demand. The constructor first turns texts in other code pages into
 * UTF-8 piece by piece. It then compacts the bytes in place, dropping the byte-order mark and NULs
 * and making each line end one "\n", while it records every line start and the widest line. Later
 * calls find a line's bytes through FStarts and decode just that slice with DecodeChecked.
 */
#include "dialogs/TextStore.h"

#include <algorithm>

namespace {
// Pieces in which the text is turned into UTF-8; the same size as the decoding pieces.
constexpr qsizetype kPiece = 1 << 20;
constexpr qsizetype kTabColumns = 8;
} // namespace

// FStarts always begins with 0 for the first line, so LineCount is never below one.
TTextStore::TTextStore() : FStarts{0} {}

TTextStore::TTextStore(QByteArray bytes, int codePage) : FCodePage(codePage)
{
  // After this conversion the store keeps UTF-8, and FCodePage says so for every later decode.
  if (!AsciiLineEnds(codePage)) {
    // The pieces come without NULs and with "\n" line ends already.
    TTextChunks chunks(std::move(bytes), codePage);
    QByteArray utf8;
    while (!chunks.AtEnd())
      utf8 += chunks.Next(kPiece).toUtf8();
    bytes = std::move(utf8);
    FCodePage = cpUtf8;
  }
  // In place: the text only gets shorter, so no second copy of a large file is made.
  const qsizetype n = bytes.size();
  char* d = bytes.data();
  qsizetype w = 0;
  qsizetype lineStart = 0;
  qsizetype tabs = 0;
  FStarts.push_back(0);
  // w never passes r, so writing d[w] only overwrites bytes already read. Reading starts after the
  // byte-order mark.
  for (qsizetype r = ByteOrderMarkLength(bytes, FCodePage); r < n; ++r) {
    char c = d[r];
    if (c == '\0')
      continue;
    // A lone CR becomes "\n" too; for CR LF, r jumps to the LF, so the pair writes one line end.
    if (c == '\r') {
      // NULs go before line ends are looked at: "\r\0\n" is one line end.
      qsizetype next = r + 1;
      while (next < n && d[next] == '\0')
        ++next;
      if (next < n && d[next] == '\n')
        r = next;
      c = '\n';
    }
    d[w++] = c;
    if (c == '\t') {
      ++tabs;
    } else if (c == '\n') {
      // The width of the line just ended is its bytes before the "\n" plus 7 for each tab, so a
      // tab counts as 8 columns. Example: "a\tb" gives 3 + 1 * 7 = 10. It counts bytes, not
      // characters, so multi-byte text only overstates it.
      FWidest = std::max(FWidest, w - 1 - lineStart + tabs * (kTabColumns - 1));
      lineStart = w;
      tabs = 0;
      FStarts.push_back(static_cast<quint32>(w));
    }
  }
  // The last line has no "\n" after it, so its width is taken here.
  FWidest = std::max(FWidest, w - lineStart + tabs * (kTabColumns - 1));
  bytes.truncate(w);
  FBytes = std::move(bytes);
}

TTextStore TTextStore::FromText(const QString& text)
{
  return TTextStore(text.toUtf8(), cpUtf8);
}

qsizetype TTextStore::LineByte(qsizetype line) const
{
  if (line <= 0)
    return 0;
  // A line past the last one starts at the end of the bytes.
  return line < LineCount() ? qsizetype(FStarts[line]) : FBytes.size();
}

qsizetype TTextStore::LineAtByte(qsizetype byte) const
{
  const auto it =
    std::upper_bound(FStarts.begin(), FStarts.end(), quint32(std::clamp<qsizetype>(byte, 0, FBytes.size())));
  return (it - FStarts.begin()) - 1;
}

QByteArrayView TTextStore::LineBytes(qsizetype line) const
{
  const qsizetype start = LineByte(line);
  // Every line but the last ends one byte before the next line's start, which leaves out its "\n".
  const qsizetype end = line + 1 < LineCount() ? LineByte(line + 1) - 1 : FBytes.size();
  return QByteArrayView(FBytes).sliced(start, end - start);
}

QString TTextStore::Line(qsizetype line) const
{
  if (line < 0 || line >= LineCount())
    return QString();
  return DecodeChecked(LineBytes(line), FCodePage);
}

QString TTextStore::Lines(qsizetype first, qsizetype count) const
{
  first = std::max<qsizetype>(first, 0);
  const qsizetype end = std::min(first + count, LineCount());
  if (end <= first)
    return QString();
  const qsizetype from = LineByte(first);
  const qsizetype to = end < LineCount() ? LineByte(end) - 1 : FBytes.size();
  return DecodeChecked(QByteArrayView(FBytes).sliced(from, to - from), FCodePage);
}

QString TTextStore::Text() const
{
  return DecodeChecked(FBytes, FCodePage);
}

TTextPos TTextStore::Clamp(TTextPos pos) const
{
  // LineCount is at least one, so the line range is never empty.
  pos.Line = std::clamp<qsizetype>(pos.Line, 0, LineCount() - 1);
  pos.Column = std::clamp<qsizetype>(pos.Column, 0, Line(pos.Line).size());
  return pos;
}

TTextPos TTextStore::End() const
{
  return {LineCount() - 1, Line(LineCount() - 1).size()};
}

QString TTextStore::Text(TTextPos from, TTextPos to) const
{
  if (to < from)
    std::swap(from, to);
  from = Clamp(from);
  to = Clamp(to);
  const QString lines = Lines(from.Line, to.Line - from.Line + 1);
  // A line end is always "\n" and nothing else decodes to one.
  const qsizetype lastLine = from.Line == to.Line ? 0 : lines.lastIndexOf(u'\n') + 1;
  return lines.sliced(from.Column, lastLine + to.Column - from.Column);
}

void TTextStore::AppendUtf8(QByteArray& out, qsizetype first, qsizetype end) const
{
  qsizetype pos = LineByte(first);
  const qsizetype stop = LineByte(end);
  if (FCodePage == cpUtf8) {
    // UTF-8 bytes are copied as they are.
    out.append(QByteArrayView(FBytes).sliced(pos, stop - pos));
    return;
  }
  // A piece at a time, cut at line starts, which no character spans.
  while (pos < stop) {
    qsizetype next = stop;
    // A piece ends at the start of the line that holds pos + kPiece, but at least one line on, so
    // a line longer than kPiece still moves pos forward.
    if (stop - pos > kPiece)
      next = std::max(LineByte(LineAtByte(pos + kPiece)), LineByte(LineAtByte(pos) + 1));
    out.append(DecodeChecked(QByteArrayView(FBytes).sliced(pos, next - pos), FCodePage).toUtf8());
    pos = next;
  }
}

QByteArray TTextStore::Utf8Without(TTextPos from, TTextPos to) const
{
  if (to < from)
    std::swap(from, to);
  from = Clamp(from);
  to = Clamp(to);
  QByteArray out;
  out.reserve(FBytes.size());
  AppendUtf8(out, 0, from.Line);
  // Keeps the `from` line up to from.Column and joins it to the rest of the `to` line, which drops
  // the range and every line end in between.
  out.append((Line(from.Line).left(from.Column) + Line(to.Line).mid(to.Column)).toUtf8());
  // The last line has no line end, so the "\n" is added only when lines follow.
  if (to.Line + 1 < LineCount()) {
    out.append('\n');
    AppendUtf8(out, to.Line + 1, LineCount());
  }
  return out;
}

TTextFileContent LoadTextFile(const QString& fileName, int codePage)
{
  TTextFileBytes b = ReadTextFile(fileName, codePage);
  TTextFileContent r;
  r.Ok = b.Ok;
  r.Error = b.Error;
  r.CodePage = b.CodePage;
  r.FellBack = b.FellBack;
  r.Stamp = b.Stamp;
  if (b.Ok)
    r.Text = TTextStore(std::move(b.Bytes), b.CodePage).Text();
  return r;
}
