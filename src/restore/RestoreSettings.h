#pragma once
// The settings of SvRestore in its settings file: the keys of section "Config", the filename
// filter and the histories of the folder, archive and destination boxes. Reading never fails:
// a missing or unreadable key gives its default, a value out of range is brought back into it.

#include "filters/TextFilter.h"
#include "foundation/Cp1252.h"
#include "foundation/HistoryList.h"

#include <QDate>
#include <QString>

class TMemIniFile;

// Source modes of the directory page, in the numbering of the settings file.
enum TRestoreMode { rmFiles = 0, rmDirs = 1, rmSched = 2 };
// Treatment of security copies: ignore them, leave them out, or restore the latest version up
// to a chosen day.
enum TBakMode { bmIgnore = 0, bmExclude = 1, bmInclude = 2 };

inline const QString kConfigSection = QStringLiteral("Config");
inline const QString kSourceHistorySection = QStringLiteral("Source");
inline const QString kZipHistorySection = QStringLiteral("ZipArchives");
inline const QString kTargetHistorySection = QStringLiteral("Destination");
inline const QString kFilterDialogSection = QStringLiteral("FileFilter");
inline const QString kDirDialogSection = QStringLiteral("DirDialog");
inline const QString kDefaultBakSuffix = QStringLiteral("bak-#");

// Entries a history box shows in its drop-down (what an addition keeps), and how many are read.
inline constexpr int kRestoreHistoryCount = 8;
inline constexpr int kRestoreHistoryReadLimit = 50;
// Range of the time tolerance of "Only older", in seconds.
inline constexpr int kMinDeltaTime = 1;
inline constexpr int kMaxDeltaTime = 7200;

struct TRestoreSettings {
  QString Split = QStringLiteral("800\u2030"); // width of the zip page's file list, as stored
  QString Source;
  QString Target;
  int RMode = rmDirs;
  bool ReadProtected = true; // overwrite write-protected files
  bool ArchiveBit = false;   // reset the archive bit
  bool GzUnpack = false;
  bool ZipUnpack = false;
  bool CreationTime = false;
  bool SubDirs = true;
  bool EmptyDirs = false;
  int DeltaTime = 2;
  bool DstIgnore = false;
  int BakMode = bmIgnore;
  QString BakSuffix = kDefaultBakSuffix;
  QDate BakDate;
  QDate RestoreDate;
  QString SubDirMask = QStringLiteral("*.*");
  QString DriveId;
  TTextFilter FileFilter{true, true};
  bool ZipDirMode = false;
  QString LastZipArchive;
  // The Windows code page that passwords of files made on Windows are tried in after UTF-8
  // (Cp1252.h); no window sets it, the settings file does.
  int PasswordCodePage = DefaultLegacyCodePage;

  THistoryList SourceHistory{kRestoreHistoryCount, hkPath};
  THistoryList ZipHistory{kRestoreHistoryCount, hkPath};
  THistoryList TargetHistory{kRestoreHistoryCount, hkPath};
};

// The settings of a first start: the destination is the user's documents folder, both dates
// are today.
TRestoreSettings DefaultRestoreSettings(const QString& userPath, const QDate& today);

// Reads what the file holds over the defaults in `s`. Returns why the stored filename filter
// could not be used (it is then switched off), else an empty text.
QString ReadRestoreSettings(const TMemIniFile& ini, TRestoreSettings& s);
// Writes every key of section "Config" and the three histories; other keys and sections of the
// file are left as they are.
void WriteRestoreSettings(TMemIniFile& ini, const TRestoreSettings& s);

// Dates are stored as whole day numbers counted from 30 December 1899.
int DayNumber(const QDate& date);
QDate DateFromDayNumber(int day);

// The width of the zip page's file list for a stored "Split" on a centre panel `panelWidth`
// pixels wide: per mille when the text ends in "‰", else pixels. A list narrower than half of
// the panel or wider than four fifths becomes 80 % of it.
int SplitListWidth(const QString& split, int panelWidth);
// The stored form of a list width: per mille of the panel followed by "‰".
QString SplitText(int listWidth, int panelWidth);
