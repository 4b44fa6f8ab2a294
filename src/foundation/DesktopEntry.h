#pragma once
// Values of freedesktop desktop entries (".desktop" files) written by the suite: the file
// associations of the restore program, and desktop shortcuts that start a program.

#include <QString>
#include <QStringList>

// A value of string type as it stands in the file: "\" and line breaks escaped.
QString DesktopStringValue(const QString& text);
// One argument of an "Exec" line, e.g. the program's path: quoted when it holds a character the
// launcher would read otherwise (blank, quote, "$", ";", …), "%" doubled, and escaped as a
// string value. A path with blanks thus reaches the program as one argument.
QString DesktopExecArgument(const QString& argument);
// The "Exec" value: the arguments as above, then the field codes (e.g. "%F") unchanged.
QString DesktopExecLine(const QStringList& arguments, const QString& fieldCodes);
