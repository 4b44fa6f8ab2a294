#pragma once
// Windows code page 1252, the ANSI code page of the Western Windows installations the suite's
// files come from. Qt without a system codec cannot be relied on for it, so it lives here.
// The other ANSI code pages of Windows are needed only to encode passwords of files made on
// such a system; they come from the C library's iconv.

#include <QByteArray>
#include <QString>

QString Cp1252ToString(const QByteArray& bytes);
// Encodes `text`; returns false (and leaves `out` empty) when a character has no code.
bool StringToCp1252(const QString& text, QByteArray& out);

// The ANSI code page that passwords of files made on Windows are taken to be in, unless the
// user names another.
inline constexpr int DefaultLegacyCodePage = 1252;
// Whether `codePage` is one of the ANSI code pages of Windows (874, 932, 936, 949, 950,
// 1250-1258) and can be encoded here.
bool IsKnownCodePage(int codePage);
// Encodes `text` in the ANSI code page `codePage`; returns false (and leaves `out` empty) when
// a character has no code or the code page is not known. Nothing of the text stays behind in
// freed memory: it may be a password.
bool StringToCodePage(const QString& text, int codePage, QByteArray& out);
