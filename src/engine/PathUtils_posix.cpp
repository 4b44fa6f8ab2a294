/*
 * Checks a path against the POSIX name and path limits and returns a message about the first limit
 * it breaks, or an empty string when it breaks none. Each component is measured in encoded bytes
 * against the name limit of the deepest existing folder on its way. The whole path is then
 * measured against PATH_MAX.
 */
#include "engine/PathUtils.h"

#include "foundation/LangUtils.h"

#include <QFile>
#include <QStringList>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr QChar kDelim = QLatin1Char('/');

long NameMax(const QByteArray& folder)
{
  const long limit = pathconf(folder.constData(), _PC_NAME_MAX);
  // pathconf returns -1 when the limit is indeterminate or the call fails, and NAME_MAX is used
  // then.
  return limit > 0 ? limit : NAME_MAX;
}
} // namespace

QString PathLengthError(const QString& path)
{
  const QByteArray encoded = QFile::encodeName(path);
  const bool absolute = IsAbsolutePath(path);
  QByteArray folder = absolute ? QByteArray("/") : QByteArray(".");
  // The first component is checked against the limit of "/" or of the current folder, depending on
  // whether the path is absolute.
  long limit = NameMax(folder);
  bool existing = true;
  for (const QString& component : path.split(kDelim, Qt::SkipEmptyParts)) {
    const QByteArray name = QFile::encodeName(component);
    if (name.size() > limit)
      return SvFormat("The name \"%s\" has %d bytes, but this file system allows at most %d.",
                      {component, qlonglong(name.size()), qlonglong(limit)});
    if (existing) {
      // Components below a missing folder will live on the file system of the last existing one.
      const QByteArray next = (folder == "/" ? folder : folder + '/') + name;
      struct stat st;
      existing = stat(next.constData(), &st) == 0 && S_ISDIR(st.st_mode);
      if (existing) {
        folder = next;
        limit = NameMax(folder);
      }
    }
  }
  // PATH_MAX counts the terminating NUL, so a path of exactly PATH_MAX bytes is already too long.
  // For example, if PATH_MAX is 4096, the longest path allowed is 4095 bytes.
  if (encoded.size() >= PATH_MAX)
    return SvFormat("The path has %d bytes, but at most %d are allowed.",
                    {qlonglong(encoded.size()), qlonglong(PATH_MAX - 1)});
  return QString();
}
