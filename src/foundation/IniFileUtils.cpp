#include "foundation/IniFileUtils.h"

#include "foundation/Cp1252.h"
#include "foundation/LangUtils.h"
#include "foundation/SaveFile.h"

#include <QDate>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace {
const QString kUnicode = QStringLiteral("Unicode");
const QString kEncoding = QStringLiteral("Encoding");

bool IsHexDigits(QStringView s)
{
  if (s.isEmpty() || s.size() > 16)
    return false;
  for (const QChar c : s)
    if (!isxdigit(c.unicode()) || c.unicode() > 0x7F)
      return false;
  return true;
}

// Decimal with an optional sign, or hexadecimal after "0x" or "$" (two's complement, as the
// Windows programs write negative numbers in hexadecimal).
bool ParseIniNumber(const QString& raw, qint64& value)
{
  const QString s = raw.trimmed();
  QStringView hex;
  if (s.size() > 2 && s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    hex = QStringView(s).mid(2);
  else if (s.size() > 1 && s.startsWith(QLatin1Char('$')))
    hex = QStringView(s).mid(1);
  if (!hex.isNull()) {
    if (!IsHexDigits(hex))
      return false;
    value = static_cast<qint64>(hex.toULongLong(nullptr, 16));
    return true;
  }
  bool ok = false;
  value = s.toLongLong(&ok, 10);
  return ok;
}

// A line break inside a value would start a new line of the file and could forge sections.
QString OneLine(const QString& value)
{
  if (!value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
    return value;
  QString v = value;
  v.replace(QLatin1String("\r\n"), QLatin1String(" "));
  v.replace(QLatin1Char('\r'), QLatin1Char(' '));
  v.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return v;
}

// Where the zero bytes of a file without byte-order mark sit. Text in UTF-16 has a zero in the
// high byte of every ASCII character, so one side (odd positions for little-endian) holds
// nearly all of them; a stray zero in single-byte text is no such pattern.
// Zeros on both sides in like numbers are no UTF-16 of either order (a byte lost in the middle
// of the text looks like that); the file is then read as single-byte text without its zeros.
struct TZeroPattern {
  qsizetype Size = 0;
  qsizetype Even = 0;
  qsizetype Odd = 0;
  bool Utf16() const
  {
    const qsizetype most = std::max(Even, Odd), least = std::min(Even, Odd);
    return most > 0 && 8 * most >= Size && most >= 2 * least;
  }
  bool LittleEndian() const { return Odd >= Even; }
};

TZeroPattern CountZeros(QByteArrayView b)
{
  TZeroPattern z;
  z.Size = b.size();
  for (qsizetype i = 0; i < b.size(); ++i)
    if (b[i] == '\0')
      ++(i % 2 ? z.Odd : z.Even);
  return z;
}

// A byte lost (or added) inside UTF-16 text moves the zero bytes of every later ASCII
// character to the other side. Characters whose low byte is zero (U+0100, U+4E00) put single
// zeros there too, but between the keys and line ends of an ini file, never a run of their own.
bool ZerosChangeSide(QByteArrayView b, bool littleEndian)
{
  const int highSide = littleEndian ? 1 : 0;
  qsizetype same = 0, other = 0;
  for (qsizetype i = b.size() - 1; i >= 0; --i) {
    if (b[i] != '\0')
      continue;
    ++(i % 2 == highSide ? same : other);
    if (other >= 4 && other >= 8 * same)
      return true;
  }
  return false;
}

QString DecodeUtf16(QByteArrayView b, bool littleEndian, QString* damage)
{
  QStringDecoder decoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                         QStringConverter::Flag::Stateless);
  QString text = decoder(b);
  if (damage && damage->isEmpty()) {
    if (b.size() % 2 != 0 || ZerosChangeSide(b, littleEndian))
      *damage = svTr("bytes of the UTF-16 text are missing");
    else if (decoder.hasError())
      *damage = svTr("the UTF-16 text holds invalid characters");
  }
  return text;
}

// Single-byte text: UTF-8 when valid, else code page 1252.
QString DecodeSingleByte(QByteArrayView b)
{
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString s = utf8(b);
  return utf8.hasError() ? Cp1252ToString(b.toByteArray()) : s;
}
} // namespace

// ---------------------------------------------------------------- TMemIniFile

void TMemIniFile::SetText(const QString& text)
{
  Clear();
  TSection* current = nullptr;
  const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  for (const QString& raw : lines) {
    const QString s = raw.trimmed();
    if (s.isEmpty())
      continue;
    if (s.startsWith(QLatin1Char('[')) && s.endsWith(QLatin1Char(']'))) {
      // A section written twice stays two sections, so saving reproduces the file.
      FSections.append(TSection{s.mid(1, s.size() - 2).trimmed(), {}});
      current = &FSections.last();
      continue;
    }
    if (!current) {
      if (s.startsWith(QLatin1Char(';')) || s.startsWith(QLatin1Char('#')))
        FPreamble.append(s);
      continue;
    }
    const int eq = s.indexOf(QLatin1Char('='));
    if (eq <= 0 || s.startsWith(QLatin1Char(';'))) {
      current->Lines.append(s);
      continue;
    }
    // The value is kept to its last character: a folder name may end in a blank. Only a file
    // laid out as "key = value" has blanks after the "=" that are no part of the value.
    qsizetype indent = 0;
    while (raw.at(indent).isSpace())
      ++indent;
    const QStringView line = QStringView(raw).mid(indent);
    const QStringView key = line.left(eq);
    QStringView value = line.mid(eq + 1);
    if (key.back().isSpace())
      while (!value.isEmpty() && value.front().isSpace())
        value = value.mid(1);
    current->Lines.append(key.trimmed().toString() + QLatin1Char('=') + value.toString());
  }
}

QString TMemIniFile::Text() const
{
  QString t;
  for (const QString& l : FPreamble)
    t += l + QLatin1String("\r\n");
  for (const TSection& s : FSections) {
    t += QLatin1Char('[') + s.Name + QLatin1String("]\r\n");
    for (const QString& l : s.Lines)
      t += l + QLatin1String("\r\n");
    t += QLatin1String("\r\n");
  }
  return t;
}

const TMemIniFile::TSection* TMemIniFile::Find(const QString& section) const
{
  for (const TSection& s : FSections)
    if (s.Name.compare(section, Qt::CaseInsensitive) == 0)
      return &s;
  return nullptr;
}

TMemIniFile::TSection* TMemIniFile::Find(const QString& section)
{
  return const_cast<TSection*>(std::as_const(*this).Find(section));
}

TMemIniFile::TSection& TMemIniFile::FindOrAdd(const QString& section)
{
  if (TSection* s = Find(section))
    return *s;
  FSections.append(TSection{section, {}});
  return FSections.last();
}

int TMemIniFile::IndexOfKey(const QStringList& lines, const QString& key)
{
  for (int i = 0; i < lines.size(); ++i) {
    const QString& l = lines.at(i);
    const int eq = l.indexOf(QLatin1Char('='));
    if (eq == key.size() && l.startsWith(key, Qt::CaseInsensitive))
      return i;
  }
  return -1;
}

QString TMemIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
  const TSection* s = Find(section);
  if (!s)
    return def;
  const int i = IndexOfKey(s->Lines, key);
  return i < 0 ? def : s->Lines.at(i).mid(key.size() + 1);
}

void TMemIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
  TSection& s = FindOrAdd(section);
  const QString line = key + QLatin1Char('=') + OneLine(value);
  const int i = IndexOfKey(s.Lines, key);
  if (i < 0)
    s.Lines.append(line);
  else
    s.Lines[i] = line;
}

int TMemIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
  qint64 v = 0;
  if (!ParseIniNumber(ReadString(section, key), v))
    return def;
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    // Hexadecimal 32-bit values such as 0xFFFFFFFF stand for negative numbers.
    if (v > std::numeric_limits<int>::max() && v <= 0xFFFFFFFFLL)
      return static_cast<int>(static_cast<quint32>(v));
    return def;
  }
  return static_cast<int>(v);
}

void TMemIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
  WriteString(section, key, QString::number(value));
}

qint64 TMemIniFile::ReadInt64(const QString& section, const QString& key, qint64 def) const
{
  qint64 v = 0;
  return ParseIniNumber(ReadString(section, key), v) ? v : def;
}

void TMemIniFile::WriteInt64(const QString& section, const QString& key, qint64 value)
{
  WriteString(section, key, QString::number(value));
}

bool TMemIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TMemIniFile::SectionExists(const QString& section) const
{
  return Find(section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString& section, const QString& key) const
{
  const TSection* s = Find(section);
  return s && IndexOfKey(s->Lines, key) >= 0;
}

QStringList TMemIniFile::ReadSections() const
{
  QStringList r;
  for (const TSection& s : FSections)
    r.append(s.Name);
  return r;
}

QStringList TMemIniFile::ReadSection(const QString& section) const
{
  QStringList r;
  if (const TSection* s = Find(section))
    for (const QString& l : s->Lines) {
      const int eq = l.indexOf(QLatin1Char('='));
      if (eq > 0)
        r.append(l.left(eq));
    }
  return r;
}

QStringList TMemIniFile::ReadSectionValues(const QString& section) const
{
  const TSection* s = Find(section);
  return s ? s->Lines : QStringList();
}

void TMemIniFile::EraseSection(const QString& section)
{
  for (int i = 0; i < FSections.size(); ++i)
    if (FSections.at(i).Name.compare(section, Qt::CaseInsensitive) == 0) {
      FSections.removeAt(i);
      return;
    }
}

void TMemIniFile::EraseSectionValues(const QString& section)
{
  if (TSection* s = Find(section))
    s->Lines.clear();
}

void TMemIniFile::DeleteKey(const QString& section, const QString& key)
{
  if (TSection* s = Find(section)) {
    const int i = IndexOfKey(s->Lines, key);
    if (i >= 0)
      s->Lines.removeAt(i);
  }
}

void TMemIniFile::Clear()
{
  FPreamble.clear();
  FSections.clear();
}

// ---------------------------------------------------------------- decoding

QString DecodeIniBytes(const QByteArray& bytes, QString* damage)
{
  const auto starts = [&](const char* bom, int n) { return bytes.size() >= n && memcmp(bytes.constData(), bom, n) == 0; };
  QString text;
  if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)) {
    text = DecodeUtf16(QByteArrayView(bytes).sliced(2), bytes.at(0) == '\xFF', damage);
  } else if (starts("\xEF\xBB\xBF", 3)) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text = utf8(QByteArrayView(bytes).sliced(3));
    if (damage && utf8.hasError())
      *damage = svTr("the UTF-8 text holds invalid characters");
  } else if (const TZeroPattern zeros = CountZeros(bytes); zeros.Utf16()) {
    text = DecodeUtf16(bytes, zeros.LittleEndian(), damage);
  } else {
    text = DecodeSingleByte(bytes);
  }
  // A zero character ends the value in the programs that read the file on Windows and cannot be
  // part of a path; it is dropped, and the file counts as damaged so that its bytes are kept.
  if (text.contains(QChar(0))) {
    text.remove(QChar(0));
    if (damage && damage->isEmpty())
      *damage = svTr("the file holds zero bytes");
  }
  return text;
}

QString KeepDamagedCopy(const QString& fileName, const QDate& date, QString* error)
{
  QFile original(fileName);
  if (!original.open(QIODevice::ReadOnly)) {
    if (error)
      *error = original.errorString();
    return QString();
  }
  const QByteArray bytes = original.readAll();
  const QString base = fileName + QStringLiteral(".damaged-") + date.toString(Qt::ISODate);
  for (int n = 1; n < 100; ++n) {
    const QString copy = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
    QFile f(copy);
    if (f.exists()) {
      // The same damage seen on another start of the day is kept once.
      if (f.open(QIODevice::ReadOnly) && f.readAll() == bytes)
        return copy;
      continue;
    }
    // NewOnly: a file that appears under the name meanwhile is never written over.
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly) && f.write(bytes) == bytes.size() && f.flush()) {
      f.close();
      return copy;
    }
    if (error)
      *error = f.errorString();
    f.remove();
    return QString();
  }
  if (error)
    *error = svTr("too many copies exist already");
  return QString();
}

// ---------------------------------------------------------------- TUnicodeIniFile

TUnicodeIniFile::TUnicodeIniFile(const QString& fileName)
  : FFileName(fileName)
{
}

void TUnicodeIniFile::Load()
{
  QFile f(FFileName);
  if (!f.exists())
    return;
  if (!f.open(QIODevice::ReadOnly)) {
    FLoadError = f.errorString();
    return;
  }
  const QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    FLoadError = f.errorString();
    return;
  }
  SetText(DecodeIniBytes(bytes, &FDamage));
}

std::unique_ptr<TUnicodeIniFile> TUnicodeIniFile::CreateForRead(const QString& fileName)
{
  std::unique_ptr<TUnicodeIniFile> ini(new TUnicodeIniFile(fileName));
  ini->Load();
  return ini;
}

std::unique_ptr<TUnicodeIniFile> TUnicodeIniFile::CreateForWrite(const QString& fileName, bool clearEntries)
{
  std::unique_ptr<TUnicodeIniFile> ini(new TUnicodeIniFile(fileName));
  ini->Load();
  ini->FReadOnly = false;
  if (clearEntries)
    ini->Clear();
  if (!ini->ValueExists(kUnicode, kEncoding))
    ini->WriteString(kUnicode, kEncoding, QStringLiteral("UTF-16LE"));
  return ini;
}

TUnicodeIniFile::~TUnicodeIniFile()
{
  if (!FReadOnly && !FClosed) {
    const QString error = Close();
    if (!error.isEmpty())
      qWarning().noquote() << error;
  }
}

void TUnicodeIniFile::WriteProgramInfo(const QString& key, const QString& value)
{
  WriteString(kUnicode, key, value);
}

QString TUnicodeIniFile::Close()
{
  if (FReadOnly || FClosed)
    return QString();
  FClosed = true;
  if (!FLoadError.isEmpty())
    return SvFormat("The settings file \"%s\" could not be read (%s), so it was not changed.",
                    {FFileName, FLoadError});
  if (!FDamage.isEmpty()) {
    QString error;
    if (KeepDamagedCopy(FFileName, QDate::currentDate(), &error).isEmpty())
      return SvFormat("The settings file \"%s\" is damaged (%s) and no copy of it could be kept (%s), so it was "
                      "not changed.",
                      {FFileName, FDamage, error});
  }
  QByteArray data("\xFF\xFE", 2);
  const QString text = Text();
  data.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  return SaveWholeFile(FFileName, data);
}

int ReadIniInteger(const QString& fileName, const QString& section, const QString& key, int def)
{
  return TUnicodeIniFile::CreateForRead(fileName)->ReadInteger(section, key, def);
}

bool ReadIniBool(const QString& fileName, const QString& section, const QString& key, bool def)
{
  return TUnicodeIniFile::CreateForRead(fileName)->ReadBool(section, key, def);
}
