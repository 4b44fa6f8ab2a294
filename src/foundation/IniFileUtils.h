#pragma once
// Settings files of the suite: classic ini files read completely into memory, changed there
// and written back as a whole, always as UTF-16LE with a byte-order mark and CRLF line ends,
// in the exact layout the Windows programs of the suite write, so that a file passed back and
// forth does not change when nothing in it changed.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// In-memory ini content: sections in file order (a name may occur twice; lookups use the
// first), lines in file order. Section and key names compare without regard to case.
class TMemIniFile {
public:
  TMemIniFile() = default;
  virtual ~TMemIniFile() = default;

  void SetText(const QString& text);
  // The file text with CRLF line ends: each section is its header, its lines and a blank line.
  QString Text() const;

  QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
  void WriteString(const QString& section, const QString& key, const QString& value);
  // Decimal, or hexadecimal with a "0x" or "$" prefix; anything else gives the default.
  int ReadInteger(const QString& section, const QString& key, int def) const;
  void WriteInteger(const QString& section, const QString& key, int value);
  qint64 ReadInt64(const QString& section, const QString& key, qint64 def) const;
  void WriteInt64(const QString& section, const QString& key, qint64 value);
  // An integer that is not 0 is true; a value that is no integer gives the default.
  bool ReadBool(const QString& section, const QString& key, bool def) const;
  void WriteBool(const QString& section, const QString& key, bool value);

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  QStringList ReadSections() const;
  QStringList ReadSection(const QString& section) const;       // key names
  QStringList ReadSectionValues(const QString& section) const; // "key=value" lines
  void EraseSection(const QString& section);
  // Removes the keys but keeps the section in its place in the file.
  void EraseSectionValues(const QString& section);
  void DeleteKey(const QString& section, const QString& key);
  void Clear();

protected:
  struct TSection {
    QString Name;
    QStringList Lines;
  };
  const TSection* Find(const QString& section) const;
  TSection* Find(const QString& section);
  TSection& FindOrAdd(const QString& section);
  static int IndexOfKey(const QStringList& lines, const QString& key);

  QStringList FPreamble; // comment lines before the first section
  QList<TSection> FSections;
};

// Decodes the bytes of an ini file of any encoding: by its byte-order mark, else as UTF-16 when
// its zero bytes sit mostly on one side of the byte pairs, else as UTF-8 when that is valid,
// else as the Windows ANSI code page 1252. Zero characters are dropped. `damage` receives why
// the bytes could not be decoded cleanly (missing bytes, invalid characters, zero bytes), and
// stays empty for a clean file.
QString DecodeIniBytes(const QByteArray& bytes, QString* damage = nullptr);

// Keeps the bytes of a damaged settings file beside it as "<file>.damaged-<date>" (with "-2",
// "-3"… when that name holds other bytes) and returns the copy's path; empty, with the cause in
// `error`, when no copy could be made. A copy with the same bytes is reused.
QString KeepDamagedCopy(const QString& fileName, const QDate& date, QString* error = nullptr);

class TUnicodeIniFile : public TMemIniFile {
public:
  // A missing file gives an empty object. Nothing is ever written.
  static std::unique_ptr<TUnicodeIniFile> CreateForRead(const QString& fileName);
  // Loads the file the same way; it is saved as UTF-16LE by Close(). With clearEntries all
  // sections are dropped first. "Encoding" in section "Unicode" is added when missing.
  static std::unique_ptr<TUnicodeIniFile> CreateForWrite(const QString& fileName, bool clearEntries = false);
  // Saves if it was created for writing and not yet closed; a failure is only logged here,
  // so callers that can show it call Close() themselves.
  ~TUnicodeIniFile() override;

  // Writes a key of the "Unicode" section ("Program", "Version").
  void WriteProgramInfo(const QString& key, const QString& value);

  // Writes the file atomically (a temporary file renamed over the old one). Returns an empty
  // string on success, else the message, which names the file and the cause. An existing
  // file that could not be read is never replaced, nor a damaged one of which no copy is kept.
  QString Close();

  const QString& FileName() const { return FFileName; }
  bool ReadOnly() const { return FReadOnly; }
  // Why an existing file could not be read, empty when it was read or did not exist.
  const QString& LoadError() const { return FLoadError; }
  // Why the file could not be decoded cleanly, empty when it could. Such a file is replaced
  // only once a copy of it is kept beside it (KeepDamagedCopy).
  const QString& Damage() const { return FDamage; }

private:
  explicit TUnicodeIniFile(const QString& fileName);
  void Load();

  QString FFileName;
  QString FLoadError;
  QString FDamage;
  bool FReadOnly = true;
  bool FClosed = false;
};

// Reads one value from a named ini file, opening and closing the file for it.
int ReadIniInteger(const QString& fileName, const QString& section, const QString& key, int def);
bool ReadIniBool(const QString& fileName, const QString& section, const QString& key, bool def);
