#pragma once
// Placeholders in paths and texts: names between two "%" characters, compared without regard
// to case. The tables list them by kind, in the order the placeholder dialog offers them;
// the folder and system placeholders are expanded here, the device ones by the device backup
// run, the others by the main backup program when it runs.

#include "foundation/LangUtils.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <span>

// The dialog page (kind of text) a placeholder is chosen for.
enum TPhType { ptTime, ptPath, ptMail, ptPreEx, ptPostEx, ptBuLog, ptOtherLog, ptPortable };

enum TPhTable { phDate, phTime, phFolder, phSystem, phMail, phPostEx, phBuLog, phPortable };

struct TPlaceholderEntry {
  const char* Name;    // with its "%" characters, lower case
  const char* Meaning; // untranslated text shown in the dialog; null when not offered there
  int MaxCycle = 0;    // alternating placeholders: the largest cycle length for their "?"
};

std::span<const TPlaceholderEntry> PlaceholderTable(TPhTable table);
// The programs run before a backup get the placeholders of those run after it without the
// last two (log file and status).
std::span<const TPlaceholderEntry> PreExPlaceholders();
// The other logs offer the first seven log placeholders.
std::span<const TPlaceholderEntry> OtherLogPlaceholders();

// The value of a placeholder. An empty value means that this computer has none, and
// Missing says why.
struct TPhValue {
  QString Value;
  QString Missing;
};
// Keyed by the lower-case placeholder with its "%" characters.
using TPhValues = QHash<QString, TPhValue>;

struct TPhExpansion {
  QString Text;        // the expanded text; only meaningful when Ok()
  QString Placeholder; // the placeholder that could not be expanded, as written
  QString Error;       // translated message naming it and the cause
  bool Ok() const { return Error.isEmpty(); }
};

// Replaces every placeholder of `values` in one pass: a value is never searched for further
// placeholders. Those in `later` are kept for a later step that replaces them. A placeholder of
// the tables that is in neither, or one whose value is empty, is an error naming it: it would
// otherwise end up as a wrong folder. Text between "%" characters that is no placeholder of the
// tables ("my%20file%20name.ini", "50%off%sale") stays as it is.
TPhExpansion ExpandPlaceholders(const QString& text, const TPhValues& values, const QStringList& later = {});

// The folder and system placeholders of this computer (XDG folders, user and host name),
// each folder without a trailing separator.
TPhValues PathPlaceholderValues();
TPhExpansion ExpandPathPlaceholders(const QString& text, const QStringList& later = {});

// The leading part of a path up to the separator before its first placeholder ("D:\Backup\"
// of "D:\Backup\%device%"); empty when the first part holds one, the path itself when it has
// no "%". "/" and "\" both separate.
QString PathBeforePlaceholders(const QString& path);
