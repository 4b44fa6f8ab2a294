#include "TextDecoding.h"

#include "Cp1252.h"
#include "LangUtils.h"

#include <QFile>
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

bool Starts(const QByteArray& b, const char* mark, int n)
{
  return b.size() >= n && memcmp(b.constData(), mark, n) == 0;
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
  // The UTF-32 marks begin like the UTF-16 ones, so they are tested first.
  if (Starts(bytes, "\xFF\xFE\x00\x00", 4)) {
    cp = cpUtf32LE;
    bom = 4;
  } else if (Starts(bytes, "\x00\x00\xFE\xFF", 4)) {
    cp = cpUtf32BE;
    bom = 4;
  } else if (Starts(bytes, "\xEF\xBB\xBF", 3)) {
    cp = cpUtf8;
    bom = 3;
  } else if (Starts(bytes, "\xFF\xFE", 2)) {
    cp = cpUtf16LE;
    bom = 2;
  } else if (Starts(bytes, "\xFE\xFF", 2)) {
    cp = cpUtf16BE;
    bom = 2;
  } else if (const int utf16 = Utf16WithoutMark(bytes)) {
    cp = utf16;
  } else {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8(bytes); // the decoder runs only when its result is taken
    cp = utf8.hasError() ? cpAnsi : cpUtf8;
  }
  if (bomLength)
    *bomLength = bom;
  return cp;
}

bool DecodeText(const QByteArray& bytes, int codePage, QString& text)
{
  text.clear();
  if (codePage == cpAutomatic)
    codePage = DetectCodePage(bytes);
  if (codePage == cpAnsi) {
    text = Cp1252ToString(bytes);
    return true;
  }
  QStringConverter::Encoding enc;
  QStringDecoder decoder;
  if (BuiltIn(codePage, enc)) {
    decoder = QStringDecoder(enc, QStringConverter::Flag::Stateless);
  } else {
    const QString name = CodePageName(codePage);
    if (name.isEmpty())
      return false;
    decoder = QStringDecoder(name.toLatin1().constData(), QStringConverter::Flag::Stateless);
  }
  if (!decoder.isValid())
    return false;
  QString s = decoder(bytes);
  if (decoder.hasError())
    return false;
  text = std::move(s);
  return true;
}

TTextFileContent LoadTextFile(const QString& fileName, int codePage)
{
  TTextFileContent r;
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) {
    r.Error = f.errorString();
    return r;
  }
  if (f.size() > kMaxTextFileSize) {
    r.Error = svTr("The file is too large to be shown.");
    return r;
  }
  const QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    r.Error = f.errorString();
    return r;
  }
  r.CodePage = codePage == cpAutomatic ? DetectCodePage(bytes) : codePage;
  if (!DecodeText(bytes, r.CodePage, r.Text)) {
    r.FellBack = true;
    r.CodePage = cpAnsi;
    DecodeText(bytes, cpAnsi, r.Text);
  }
  r.Text.remove(QChar(u'\0'));
  // One line end, so that text positions are those of the text area.
  r.Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  r.Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  r.Ok = true;
  return r;
}
