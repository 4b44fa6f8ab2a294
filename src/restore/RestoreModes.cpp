/*
 * Pure mappings from the directory page's state to its view, the accepted source mode, and each
 * page's caption and help topic; nothing is stored between calls.
 */
#include "restore/RestoreModes.h"

#include "foundation/LangUtils.h"
#include "foundation/SvUtils.h"
#include "restore/RestoreSettings.h"

TRestoreView RestoreView(const TRestoreViewInput& in)
{
  TRestoreView v;
  // Any mode other than files or schedule falls to the directory sub-page.
  v.SubPage = in.Mode == rmFiles || in.Mode == rmSched ? in.Mode : rmDirs;
  v.FileButtons = v.SubPage == rmFiles;
  v.Uncompress = !in.FolderInZip;
  // Creation time needs the uncompress panel and is never offered on the zip page.
  v.CreationTime = !in.ZipPage && v.Uncompress;
  switch (v.SubPage) {
  case rmFiles:
    // A checked "zip files" lets archives be chosen as files, to be unpacked.
    v.ZipAsFolders = !in.ZipUnpack;
    break;
  case rmSched:
    v.ZipAsFolders = false;
    break;
  default:
    v.ZipAsFolders = true;
    break;
  }
  v.SubdirControls = !in.TypedInZip;
  v.BakSuffix = in.BakMode == bmExclude || in.BakMode == bmInclude;
  v.BakDate = in.BakMode == bmInclude;
  return v;
}

int AcceptedMode(int requested, bool folderInZip)
{
  // Schedule with a folder inside a zip gives rmDirs; rmFiles passes either way.
  if (requested == rmSched && folderInZip)
    return rmDirs;
  return requested == rmFiles || requested == rmSched ? requested : rmDirs;
}

QString RestoreCaption(bool zipPage, const QString& fullVersion)
{
  const QString title = zipPage ? svTr("Restore files from zip archive") : svTr("Restore files from backup");
  return title + BitnessText() + QStringLiteral(" (") + VersionText(fullVersion, 3) + QLatin1Char(')');
}

QString RestoreHelpTopic(bool zipPage)
{
  return zipPage ? QStringLiteral("sv-restore.html#zip") : QStringLiteral("sv-restore.html#svrest");
}
