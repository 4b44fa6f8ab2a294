/*
 * Holds the text of a "mimeapps.list" as lines and changes only the key lines it edits, so
 * comments, other sections and line order survive. ForEachLine() walks the lines of one section,
 * wherever its headers occur. Keys() finds the lines of a type in it; Entries() reads the last of
 * them; Prepend() and Remove() rewrite them. Text() joins the lines back with '\n'.
 */
#include "restore/MimeAppsList.h"

namespace {
bool IsComment(const QString& trimmed)
{
  return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'));
}

// The name of a section header line, or a null string for any other line.
QString SectionName(const QString& trimmed)
{
  // "[Default Applications]" gives "Default Applications"; "[]" gives an empty but non-null name,
  // which is a section named "".
  if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')))
    return trimmed.mid(1, trimmed.size() - 2);
  return QString();
}

QStringList SplitValues(const QString& value)
{
  QStringList values;
  // "a.desktop; ;b.desktop;" gives "a.desktop" and "b.desktop": parts that are blank after
  // trimming are dropped.
  for (const QString& v : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString t = v.trimmed();
    if (!t.isEmpty())
      values.append(t);
  }
  return values;
}
} // namespace

TMimeAppsList::TMimeAppsList(const QString& text)
{
  if (text.isEmpty())
    return;
  // The final newline would leave an empty last line, so it is dropped; the '\r' of CRLF lines is
  // chopped, so Text() writes LF endings only.
  FLines = text.split(QLatin1Char('\n'));
  if (FLines.last().isEmpty())
    FLines.removeLast();
  for (QString& line : FLines)
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
}

QString TMimeAppsList::Text() const
{
  QString text;
  for (const QString& line : FLines) {
    text += line;
    text += QLatin1Char('\n');
  }
  return text;
}

QList<TMimeAppsList::TKeyLine> TMimeAppsList::Keys(const QString& section, const QString& type) const
{
  QList<TKeyLine> keys;
  ForEachLine(section, [&](qsizetype i, const QString& trimmed) {
    const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
    // A key needs a non-empty name before '='; the name is compared after trimming and
    // case-sensitively.
    if (!IsComment(trimmed) && SectionName(trimmed).isNull() && eq > 0 && trimmed.left(eq).trimmed() == type)
      keys.append({i, SplitValues(trimmed.mid(eq + 1))});
  });
  return keys;
}

qsizetype TMimeAppsList::EndOfSection(const QString& section) const
{
  qsizetype end = -1;
  ForEachLine(section, [&](qsizetype i, const QString& trimmed) {
    if (!trimmed.isEmpty())
      end = i + 1;
  });
  return end;
}

void TMimeAppsList::ForEachLine(const QString& section,
                                const std::function<void(qsizetype, const QString&)>& line) const
{
  bool inSection = false;
  for (qsizetype i = 0; i < FLines.size(); ++i) {
    const QString trimmed = FLines[i].trimmed();
    const QString name = SectionName(trimmed);
    // A section may appear more than once, and every occurrence is visited.
    if (!name.isNull())
      inSection = name == section;
    if (inSection)
      line(i, trimmed);
  }
}

QString TMimeAppsList::KeyLine(const QString& type, const QStringList& values)
{
  return type + QLatin1Char('=') + values.join(QLatin1Char(';')) + QLatin1Char(';');
}

QStringList TMimeAppsList::Entries(const QString& section, const QString& type) const
{
  const QList<TKeyLine> keys = Keys(section, type);
  // When a type has several lines in the section, the last one is read; it is also the one
  // Prepend() edits.
  return keys.isEmpty() ? QStringList() : keys.last().Values;
}

bool TMimeAppsList::Prepend(const QString& section, const QString& type, const QString& id)
{
  QList<TKeyLine> keys = Keys(section, type);
  if (keys.isEmpty()) {
    // A new key goes after the section's last non-blank line. A missing section is appended after
    // a blank separator line, with the key after its header.
    qsizetype at = EndOfSection(section);
    if (at < 0) {
      if (!FLines.isEmpty() && !FLines.last().trimmed().isEmpty())
        FLines.append(QString());
      FLines.append(QLatin1Char('[') + section + QLatin1Char(']'));
      at = FLines.size();
    }
    FLines.insert(at, KeyLine(type, {id}));
    return true;
  }
  const TKeyLine& last = keys.last();
  // When the id is already first and listed once, nothing changes and false is returned, so
  // EditChoices() writes nothing.
  if (last.Values.value(0) == id && last.Values.count(id) == 1)
    return false;
  QStringList values = last.Values;
  // Duplicates collapse: "b;a;b" with id "b" becomes "b;a;".
  values.removeAll(id);
  values.prepend(id);
  FLines[last.Line] = KeyLine(type, values);
  return true;
}

bool TMimeAppsList::Remove(const QString& section, const QString& type, const QString& id)
{
  const QList<TKeyLine> keys = Keys(section, type);
  bool changed = false;
  // From the end, so that the line numbers of the keys before stay right.
  for (auto it = keys.crbegin(); it != keys.crend(); ++it) {
    if (!it->Values.contains(id))
      continue;
    QStringList values = it->Values;
    values.removeAll(id);
    // A key left without values is deleted rather than written as "type=;".
    if (values.isEmpty())
      FLines.removeAt(it->Line);
    else
      FLines[it->Line] = KeyLine(type, values);
    changed = true;
  }
  return changed;
}
