#pragma once
// Security copies: older versions that the backup keeps beside a file under a name suffix, by
// default "bak-#" ("report.docx.bak-3"; some writers put it before the extension,
// "report.bak-3.docx"). "#" stands for the number of the version, and a placeholder between "%"
// characters (a date) for any text.
//
// The suffix is a pattern over one whole dot-separated component after the first, so
// "my.bak-files.txt" is no security copy of anything, and removing the suffix from
// "my.bak-files.txt.bak-2" takes the last matching component and gives "my.bak-files.txt".

#include "filters/WildcardMatch.h"

#include <QString>

class TSecuritySuffix {
public:
  explicit TSecuritySuffix(const QString& suffix);

  // Whether a component of `name` after the first is the suffix.
  bool IsSecurityCopy(const QString& name) const { return LastMatch(name) >= 0; }
  // `name` without its last component that is the suffix (and the dot before it); unchanged when
  // it has none.
  QString Remove(const QString& name) const;

private:
  // Where the dot before the last matching component is, -1 when none matches.
  qsizetype LastMatch(const QString& name) const;

  TWildcardMask FMask;
  bool FValid = false;
};
