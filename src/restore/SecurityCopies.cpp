#include "restore/SecurityCopies.h"

namespace {

// The suffix as a mask over one component: its text stands for itself, "#" for a number and a
// placeholder for any text; after the first of them the rest of the component may be anything,
// as the number or the date is followed by whatever the writer appends.
QString ComponentMask(const QString& suffix)
{
  QString mask;
  for (const QChar c : suffix) {
    if (c == QLatin1Char('#'))
      return mask + QStringLiteral("[0-9]*");
    if (c == QLatin1Char('%'))
      return mask + QLatin1Char('*');
    if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
      mask += QLatin1Char('[') + c + QLatin1Char(']');
    else
      mask += c;
  }
  return mask;
}

} // namespace

TSecuritySuffix::TSecuritySuffix(const QString& suffix)
{
  // A dot typed in front is the one that separates the suffix anyway; a suffix with a dot inside
  // would span two components and is taken as none.
  QString s = suffix;
  while (s.startsWith(QLatin1Char('.')))
    s.remove(0, 1);
  FValid = !s.isEmpty() && !s.contains(QLatin1Char('.'));
  FMask = TWildcardMask(ComponentMask(s));
}

qsizetype TSecuritySuffix::LastMatch(const QString& name) const
{
  if (!FValid)
    return -1;
  // Components end at dots; the first is the name itself, never a suffix.
  qsizetype end = name.size();
  for (qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot > 0; dot = name.lastIndexOf(QLatin1Char('.'), dot - 1)) {
    if (FMask.Matches(QStringView(name).mid(dot + 1, end - dot - 1)))
      return dot;
    end = dot;
  }
  return -1;
}

QString TSecuritySuffix::Remove(const QString& name) const
{
  const qsizetype dot = LastMatch(name);
  if (dot < 0)
    return name;
  const qsizetype next = name.indexOf(QLatin1Char('.'), dot + 1);
  return next < 0 ? name.left(dot) : name.left(dot) + name.mid(next);
}
