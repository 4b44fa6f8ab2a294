#include "dialogs/TextDecoding.h"

#include "foundation/Cp1252.h"
#include "foundation/LangUtils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>

namespace {
struct TCodePageName {
  int Number;
  const char* Name;
};
// Windows code page numbers and the charset names the converters know them by.
constexpr TCodePageName kCodePages[] = {
  {437, "IBM437"},        {720, "windows-720"},   {737, "IBM737"},         {775, "IBM775"},
  {850, "IBM850"},        {852, "IBM852"},        {855, "IBM855"},         {857, "IBM857"},
  {858, "IBM00858"},      {860, "IBM860"},        {861, "IBM861"},         {862, "IBM862"},
  {863, "IBM863"},        {864, "IBM864"},        {865, "IBM865"},         {866, "IBM866"},
  {869, "IBM869"},        {874, "windows-874"},   {932, "Shift_JIS"},      {936, "GBK"},
  {949, "windows-949"},   {950, "Big5"},          {cpUtf16LE, "UTF-16LE"}, {cpUtf16BE, "UTF-16BE"},
  {1250, "windows-1250"}, {1251, "windows-1251"}, {cpAnsi, "windows-1252"}, {1253, "windows-1253"},
  {1254, "windows-1254"}, {1255, "windows-1255"}, {1256, "windows-1256"}, {1257, "windows-1257"},
  {1258, "windows-1258"}, {10000, "macintosh"},   {cpUtf32LE, "UTF-32LE"}, {cpUtf32BE, "UTF-32BE"},
  {20866, "KOI8-R"},      {21866, "KOI8-U"},      {28591, "ISO-8859-1"},   {28592, "ISO-8859-2"},
  {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},   {28596, "ISO-8859-6"},
  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"},   {28603, "ISO-8859-13"},
  {28605, "ISO-8859-15"}, {50220, "ISO-2022-JP"}, {51932, "EUC-JP"},       {51949, "EUC-KR"},
  {54936, "GB18030"},     {cpUtf8, "UTF-8"},
};

// Encodings Qt decodes itself, without a system converter.
bool BuiltIn(int cp, QStringConverter::Encoding& enc)
{
  switch (cp) {
  case cpUtf8: enc = QStringConverter::Utf8; return true;
  case cpUtf16LE: enc = QStringConverter::Utf16LE; return true;
  case cpUtf16BE: enc = QStringConverter::Utf16BE; return true;
  case cpUtf32LE: enc = QStringConverter::Utf32LE; return true;
  case cpUtf32BE: enc = QStringConverter::Utf32BE; return true;
  case 28591: enc = QStringConverter::Latin1; return true;
  default: return false;
  }
}

bool Starts(QByteArrayView b, const char* mark, int n)
{
  return b.size() >= n && memcmp(b.constData(), mark, n) == 0;
}

struct TByteOrderMark {
  const char* Bytes;
  int Length;
  int CodePage;
};
// The UTF-32 marks begin like the UTF-16 ones, so they come first.
constexpr TByteOrderMark kMarks[] = {
  {"\xFF\xFE\x00\x00", 4, cpUtf32LE}, {"\x00\x00\xFE\xFF", 4, cpUtf32BE}, {"\xEF\xBB\xBF", 3, cpUtf8},
  {"\xFF\xFE", 2, cpUtf16LE},         {"\xFE\xFF", 2, cpUtf16BE},
};

// The length of the mark of `codePage` that `b` starts with, else 0.
int MarkLength(QByteArrayView b, int codePage)
{
  for (const TByteOrderMark& m : kMarks)
    if (m.CodePage == codePage)
      return Starts(b, m.Bytes, m.Length) ? m.Length : 0;
  return 0;
}

// UTF-16 text without a mark: most characters of a log are ASCII, so one byte of each pair is
// zero, always on the same side. Stray zero bytes in an 8-bit file do not make that pattern.
int Utf16WithoutMark(const QByteArray& b)
{
  if (b.size() < 2 || b.size() % 2 != 0)
    return 0;
  qsizetype zeroEven = 0, zeroOdd = 0;
  for (qsizetype i = 0; i < b.size(); i += 2) {
    zeroEven += b.at(i) == '\0';
    zeroOdd += b.at(i + 1) == '\0';
  }
  const qsizetype units = b.size() / 2;
  if (zeroOdd * 4 >= units && zeroEven * 10 <= zeroOdd)
    return cpUtf16LE;
  if (zeroEven * 4 >= units && zeroOdd * 10 <= zeroEven)
    return cpUtf16BE;
  return 0;
}

// Code pages of more than one byte a character whose pieces this system cannot tell apart.
bool MultiByte(int cp)
{
  switch (cp) {
  case 932:
  case 936:
  case 949:
  case 950:
  case 50220:
  case 51932:
  case 51949:
  case 54936:
    return true;
  default:
    return false;
  }
}

// Where a piece of `bytes` that should end at `end` may end without cutting a character apart.
qsizetype PieceEnd(QByteArrayView bytes, qsizetype from, qsizetype end, int cp)
{
  if (end >= bytes.size())
    return bytes.size();
  qsizetype e = end;
  switch (cp) {
  case cpUtf8:
    // Back to the first byte of the character that the end would cut.
    while (e > from && (uchar(bytes.at(e)) & 0xC0) == 0x80)
      --e;
    break;
  case cpUtf16LE:
  case cpUtf16BE: {
    e -= (e - from) % 2;
    // Not between the two halves of a surrogate pair.
    const qsizetype hi = cp == cpUtf16LE ? e - 1 : e - 2;
    if (e - from >= 2 && (uchar(bytes.at(hi)) & 0xFC) == 0xD8)
      e -= 2;
    break;
  }
  case cpUtf32LE:
  case cpUtf32BE:
    e -= (e - from) % 4;
    break;
  default:
    if (MultiByte(cp))
      return bytes.size();
  }
  return e > from ? e : bytes.size();
}

// The text of a piece that starts and ends with whole characters; false when it is not valid in
// the code page or this system has no decoder for it.
bool DecodePiece(QByteArrayView bytes, int codePage, QString& text)
{
  text.clear();
  if (codePage == cpAnsi) {
    text = Cp1252ToString(bytes.toByteArray());
    return true;
  }
  // Each piece is decoded on its own, and a mark at its start is text: the file's own mark is
  // not part of any piece.
  const auto flags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
  QStringConverter::Encoding enc;
  QStringDecoder decoder;
  if (BuiltIn(codePage, enc)) {
    decoder = QStringDecoder(enc, flags);
  } else {
    const QString name = CodePageName(codePage);
    if (name.isEmpty())
      return false;
    decoder = QStringDecoder(name.toLatin1().constData(), flags);
  }
  if (!decoder.isValid())
    return false;
  QString s = decoder(bytes);
  if (decoder.hasError())
    return false;
  text = std::move(s);
  return true;
}

constexpr qsizetype kPiece = 1 << 20;

// Whether all of `bytes` decode in the code page, looked at a piece at a time so that no second
// copy of a large file is made.
bool Decodes(QByteArrayView bytes, int codePage)
{
  // Every byte has a character in code page 1252.
  if (codePage == cpAnsi)
    return true;
  QString piece;
  for (qsizetype pos = 0; pos < bytes.size();) {
    const qsizetype end = PieceEnd(bytes, pos, pos + kPiece, codePage);
    if (!DecodePiece(bytes.sliced(pos, end - pos), codePage, piece))
      return false;
    pos = end;
  }
  return !CodePageName(codePage).isEmpty();
}
} // namespace

QList<TCodePage> AvailableCodePages()
{
  QList<TCodePage> list;
  for (const TCodePageName& c : kCodePages) {
    QStringConverter::Encoding enc;
    if (c.Number == cpAnsi || BuiltIn(c.Number, enc) || QStringDecoder(c.Name).isValid())
      list.append(TCodePage{c.Number, QString::fromLatin1(c.Name)});
  }
  std::sort(list.begin(), list.end(), [](const TCodePage& a, const TCodePage& b) {
    return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
  });
  return list;
}

QString CodePageName(int codePage)
{
  for (const TCodePageName& c : kCodePages)
    if (c.Number == codePage)
      return QString::fromLatin1(c.Name);
  return QString();
}

int DetectCodePage(const QByteArray& bytes, int* bomLength)
{
  int bom = 0;
  int cp = 0;
  for (const TByteOrderMark& m : kMarks)
    if (Starts(bytes, m.Bytes, m.Length)) {
      cp = m.CodePage;
      bom = m.Length;
      break;
    }
  if (!cp)
    cp = Utf16WithoutMark(bytes);
  if (!cp)
    cp = Decodes(bytes, cpUtf8) ? cpUtf8 : cpAnsi;
  if (bomLength)
    *bomLength = bom;
  return cp;
}

bool DecodeText(const QByteArray& bytes, int codePage, QString& text)
{
  text.clear();
  if (codePage == cpAutomatic)
    codePage = DetectCodePage(bytes);
  if (!Decodes(bytes, codePage))
    return false;
  TTextChunks chunks(bytes, codePage);
  while (!chunks.AtEnd())
    text += chunks.Next(kPiece);
  return true;
}

QString DecodeChecked(QByteArrayView bytes, int codePage)
{
  QString text;
  DecodePiece(bytes, codePage, text);
  return text;
}

int ByteOrderMarkLength(QByteArrayView bytes, int codePage)
{
  return MarkLength(bytes, codePage);
}

bool AsciiLineEnds(int codePage)
{
  switch (codePage) {
  case cpUtf16LE:
  case cpUtf16BE:
  case cpUtf32LE:
  case cpUtf32BE:
    return false;
  default:
    return true;
  }
}

TFileStamp FileStampOf(const QString& fileName)
{
  const QFileInfo fi(fileName);
  if (!fi.exists())
    return {};
  return {fi.size(), fi.lastModified().toMSecsSinceEpoch()};
}

TTextFileBytes ReadTextFile(const QString& fileName, int codePage)
{
  TTextFileBytes r;
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) {
    r.Error = f.errorString();
    return r;
  }
  // Taken before reading: should the file grow meanwhile, the stamp is older than the text and a
  // later save finds the file changed instead of writing over what was added.
  const TFileStamp stamp = FileStampOf(fileName);
  if (f.size() > kMaxTextFileSize) {
    r.Error = svTr("The file is too large to be shown.");
    return r;
  }
  r.Bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    r.Error = f.errorString();
    r.Bytes.clear();
    return r;
  }
  if (r.Bytes.size() == stamp.Size)
    r.Stamp = stamp;
  r.CodePage = codePage == cpAutomatic ? DetectCodePage(r.Bytes) : codePage;
  if (!Decodes(r.Bytes, r.CodePage)) {
    r.FellBack = true;
    r.CodePage = cpAnsi;
  }
  r.Ok = true;
  return r;
}

struct TTextChunks::TState {
  QByteArray Bytes;
  int CodePage = 0;
  qsizetype Pos = 0;
  bool PendingCr = false; // a piece ended with "\r"; the next one tells whether "\n" follows
};

TTextChunks::TTextChunks(QByteArray bytes, int codePage) : FState(std::make_unique<TState>())
{
  // The file's own byte-order mark is no text.
  const int bom = MarkLength(bytes, codePage);
  FState->Bytes = std::move(bytes);
  FState->CodePage = codePage;
  FState->Pos = bom;
}

TTextChunks::~TTextChunks() = default;

bool TTextChunks::AtEnd() const
{
  return FState->Pos >= FState->Bytes.size() && !FState->PendingCr;
}

QString TTextChunks::Next(qsizetype maxBytes)
{
  TState& s = *FState;
  const QByteArrayView all(s.Bytes);
  QString text;
  if (s.Pos < all.size()) {
    const qsizetype end = PieceEnd(all, s.Pos, s.Pos + qMax<qsizetype>(maxBytes, 4), s.CodePage);
    DecodePiece(all.sliced(s.Pos, end - s.Pos), s.CodePage, text);
    s.Pos = end;
  }
  text.remove(QChar(u'\0'));
  if (s.PendingCr) {
    if (!text.startsWith(QLatin1Char('\n')))
      text.prepend(QLatin1Char('\n'));
    s.PendingCr = false;
  }
  if (text.endsWith(QLatin1Char('\r')) && s.Pos < all.size()) {
    text.chop(1);
    s.PendingCr = true;
  }
  // One line end, so that text positions are those of the text area.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (s.Pos >= all.size() && !s.PendingCr) {
    s.Bytes.clear(); // done with them: a large file's bytes go as soon as its text is there
    s.Bytes.squeeze();
    s.Pos = 0;
  }
  return text;
}

TTextSave SaveTextIfUnchanged(const QString& fileName, const TFileStamp& stamp, QByteArrayView utf8,
                              TFileStamp* newStamp, QString* error)
{
  if (stamp.Size < 0 || FileStampOf(fileName) != stamp)
    return tsChanged;
  QSaveFile f(fileName);
  const char bom[] = "\xEF\xBB\xBF";
  if (!f.open(QIODevice::WriteOnly) || f.write(bom, 3) != 3 || f.write(utf8.data(), utf8.size()) != utf8.size()) {
    if (error)
      *error = f.errorString();
    f.cancelWriting();
    return tsFailed;
  }
  // A run may have written to it while the new file was made.
  if (FileStampOf(fileName) != stamp) {
    f.cancelWriting();
    return tsChanged;
  }
  if (!f.commit()) {
    if (error)
      *error = f.errorString();
    return tsFailed;
  }
  if (newStamp)
    *newStamp = FileStampOf(fileName);
  return tsSaved;
}
