#include "IniFileUtils.h"

#include "Cp1252.h"
#include "LangUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QDebug>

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

bool HasUtf16Zeros(const QByteArray& b)
{
  // ASCII text in UTF-16 has a zero in every other byte; any zero byte already rules out
  // the single-byte encodings for an ini file.
  return b.contains('\0');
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
    if (eq > 0 && !s.startsWith(QLatin1Char(';')))
      current->Lines.append(s.left(eq).trimmed() + QLatin1Char('=') + s.mid(eq + 1).trimmed());
    else
      current->Lines.append(s);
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

QString DecodeIniBytes(const QByteArray& bytes)
{
  const auto starts = [&](const char* bom, int n) { return bytes.size() >= n && memcmp(bytes.constData(), bom, n) == 0; };
  if (starts("\xFF\xFE", 2))
    return QStringDecoder(QStringConverter::Utf16LE, QStringConverter::Flag::Default)(bytes.mid(2));
  if (starts("\xFE\xFF", 2))
    return QStringDecoder(QStringConverter::Utf16BE, QStringConverter::Flag::Default)(bytes.mid(2));
  if (starts("\xEF\xBB\xBF", 3))
    return QString::fromUtf8(bytes.mid(3));
  if (HasUtf16Zeros(bytes)) {
    // Without a mark, the side of the zero in "[" or the first ASCII letter tells the order.
    const bool le = bytes.size() >= 2 && bytes.at(0) != '\0' && bytes.at(1) == '\0';
    return QStringDecoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE)(bytes);
  }
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString s = utf8(bytes);
  if (!utf8.hasError())
    return s;
  return Cp1252ToString(bytes);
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
  SetText(DecodeIniBytes(bytes));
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
  QByteArray data("\xFF\xFE", 2);
  const QString text = Text();
  data.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  QSaveFile f(FFileName);
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
    return SvFormat("Error writing to \"%s\"", {FFileName}) + QLatin1Char('\n') + f.errorString();
  return QString();
}

int ReadIniInteger(const QString& fileName, const QString& section, const QString& key, int def)
{
  return TUnicodeIniFile::CreateForRead(fileName)->ReadInteger(section, key, def);
}

bool ReadIniBool(const QString& fileName, const QString& section, const QString& key, bool def)
{
  return TUnicodeIniFile::CreateForRead(fileName)->ReadBool(section, key, def);
}
