#!/usr/bin/env bash
# Builds the two tiny Windows executables in tests/data/pe/ with Debian's mingw-w64 binutils
# (packages binutils-mingw-w64-x86-64 and binutils-mingw-w64-i686). The files are committed;
# run this only to change them. The programs never run: the entry point is a bare "ret".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/tests/data/pe"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# 64-bit: every string present, one with trailing blanks, non-ASCII text (UTF-8 source,
# converted to UTF-16 by windres), and a German table before the US English one so that
# the English table has to be preferred.
cat >"$work/x64.rc" <<'RC'
#pragma code_page(65001)
1 VERSIONINFO
FILEVERSION 6,2,1,45
PRODUCTVERSION 6,2,0,0
FILEOS 0x40004
FILETYPE 0x1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040704B0"
    BEGIN
      VALUE "CompanyName", "Falsche Tabelle"
      VALUE "FileDescription", "Datensicherung"
      VALUE "FileVersion", "9.9.9.9"
      VALUE "InternalName", "Falsch"
      VALUE "LegalCopyright", "Falsch"
      VALUE "Comments", "Falsch"
    END
    BLOCK "040904B0"
    BEGIN
      VALUE "CompanyName", "Savora Software"
      VALUE "FileDescription", "Savorix backup program   "
      VALUE "FileVersion", "6.2.1.45"
      VALUE "InternalName", "Savorix"
      VALUE "LegalCopyright", "© 2024 Savora Software"
      VALUE "Comments", "Société générale – Zürich"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x407, 1200, 0x409, 1200
  END
END
RC

# 32-bit: one German table only, and no "FileVersion" string, so the number comes from the
# fixed file information.
cat >"$work/x86.rc" <<'RC'
#pragma code_page(65001)
1 VERSIONINFO
FILEVERSION 5,10,3,123
PRODUCTVERSION 5,10,0,0
FILEOS 0x40004
FILETYPE 0x1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040704E4"
    BEGIN
      VALUE "CompanyName", "Savora Software  "
      VALUE "FileDescription", "Sicherungsprogramm"
      VALUE "InternalName", "Savorix"
      VALUE "LegalCopyright", "(c) 2019 Savora"
      VALUE "Comments", "Größe ändern"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x407, 1252
  END
END
RC

build() { # prefix rc-file output entry-symbol
  local p="$1" rc="$2" exe="$3" entry="$4"
  printf '.text\n.globl %s\n%s:\n  ret\n' "$entry" "$entry" >"$work/$p-start.s"
  "$p-as" -o "$work/$p-start.o" "$work/$p-start.s"
  "$p-windres" --preprocessor=cpp -i "$rc" -o "$work/$p-res.o"
  "$p-ld" --entry="$entry" --subsystem=console -s --no-insert-timestamp \
    -o "$exe" "$work/$p-start.o" "$work/$p-res.o"
}
build x86_64-w64-mingw32 "$work/x64.rc" "$out/savorix64.exe" start
build i686-w64-mingw32 "$work/x86.rc" "$out/savorix32.exe" _start
ls -l "$out"/*.exe
