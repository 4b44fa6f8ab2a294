#pragma once
// The user's choice of programs per file type ("mimeapps.list" of the freedesktop rules), edited
// line by line: comments, blank lines, the order of keys and every section we do not touch stay
// as the user or other programs wrote them.

#include <QString>
#include <QStringList>
#include <functional>

inline const QString kDefaultApplications = QStringLiteral("Default Applications");
inline const QString kAddedAssociations = QStringLiteral("Added Associations");
inline const QString kRemovedAssociations = QStringLiteral("Removed Associations");

class TMimeAppsList {
public:
  explicit TMimeAppsList(const QString& text = QString());
  // The text with a line break after every line.
  QString Text() const;

  // The desktop entries listed for `type` in `section`, in their order. A key given twice counts
  // as its last line, as the desktop's readers take it.
  QStringList Entries(const QString& section, const QString& type) const;
  // Puts `id` at the head of the list of `type` in `section`; the entries already there follow,
  // and `id` is never listed twice. A missing key or section is added at its end. Returns true
  // when the text changed.
  bool Prepend(const QString& section, const QString& type, const QString& id);
  // Takes `id` out of the list of `type` in `section`; a key left without entries goes. Returns
  // true when the text changed.
  bool Remove(const QString& section, const QString& type, const QString& id);

private:
  struct TKeyLine {
    qsizetype Line = -1;
    QStringList Values;
  };
  // The key lines of `type` in every part of the file that belongs to `section`.
  QList<TKeyLine> Keys(const QString& section, const QString& type) const;
  // Where a new key of `section` goes: after its last entry; -1 when the section is missing.
  qsizetype EndOfSection(const QString& section) const;
  // Calls `line` with the number and trimmed text of each line in the parts of the file that
  // belong to `section`, its header lines included.
  void ForEachLine(const QString& section, const std::function<void(qsizetype, const QString&)>& line) const;
  static QString KeyLine(const QString& type, const QStringList& values);

  QStringList FLines;
};
