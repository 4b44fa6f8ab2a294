// POSIX back end of the user's folders: the environment first, then the password database.

#include "foundation/UserFolders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {
// Larger entries come only from a broken name service; give up rather than grow further.
constexpr size_t kMaxAccountBuffer = size_t(1) << 20;

struct TAccount {
  QString Home;
  QString Name;
};

// The password database's entry of this process's user. getpwuid_r, because a run thread may
// expand a path while another thread asks too.
TAccount Account()
{
  const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? size_t(hint) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  int rc;
  while ((rc = getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found)) == ERANGE
         && buf.size() < kMaxAccountBuffer)
    buf.resize(buf.size() * 2);
  if (rc != 0 || !found)
    return {};
  return {QFile::decodeName(entry.pw_dir), QFile::decodeName(entry.pw_name)};
}

// An XDG base folder: the variable counts only when it holds an absolute path.
QString BaseFolder(const char* variable, QStringView fallback)
{
  const QString dir = qEnvironmentVariable(variable);
  return QDir::isAbsolutePath(dir) ? QDir::cleanPath(dir) : BelowHome(fallback);
}

// The value of `key` in "user-dirs.dirs": "$HOME/..." or an absolute path, in double quotes.
// Empty when the file or the key is missing or the value is neither.
QString FromUserDirs(QLatin1String key)
{
  const QString configHome = UserFolder(TUserFolder::ufConfig);
  if (configHome.isEmpty())
    return QString();
  QFile file(configHome + QStringLiteral("/user-dirs.dirs"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return QString();
  const QString assignment = key + QLatin1Char('=');
  const QLatin1String home("$HOME");
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (!line.startsWith(assignment))
      continue;
    QStringView value = QStringView(line).mid(assignment.size());
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
      value = value.mid(1, value.size() - 2);
    if (value.startsWith(home) && (value.size() == home.size() || value.at(home.size()) == QLatin1Char('/')))
      return BelowHome(value.mid(home.size()));
    return value.startsWith(QLatin1Char('/')) ? QDir::cleanPath(value.toString()) : QString();
  }
  return QString();
}

QString UserDirsFolder(QLatin1String key, QStringView fallback)
{
  const QString dir = FromUserDirs(key);
  return dir.isEmpty() ? BelowHome(fallback) : dir;
}
} // namespace

QString HomeFolder()
{
  QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty())
    home = Account().Home;
  return home.isEmpty() ? QString() : QDir::cleanPath(home);
}

QString LoginName()
{
  for (const char* variable : {"USER", "LOGNAME", "USERNAME"}) {
    const QString name = qEnvironmentVariable(variable);
    if (!name.isEmpty())
      return name;
  }
  return Account().Name;
}

QString BelowHome(QStringView relative)
{
  const QString home = HomeFolder();
  if (home.isEmpty())
    return QString();
  QString path = home;
  path += QLatin1Char('/');
  path += relative;
  // cleanPath leaves one "/" after a home of "/", where plain concatenation gives "//".
  return QDir::cleanPath(path);
}

QString UserFolder(TUserFolder folder)
{
  switch (folder) {
  case TUserFolder::ufConfig:
    return BaseFolder("XDG_CONFIG_HOME", u".config");
  case TUserFolder::ufData:
    return BaseFolder("XDG_DATA_HOME", u".local/share");
  case TUserFolder::ufDocuments:
    return UserDirsFolder(QLatin1String("XDG_DOCUMENTS_DIR"), u"Documents");
  case TUserFolder::ufDesktop:
    return UserDirsFolder(QLatin1String("XDG_DESKTOP_DIR"), u"Desktop");
  case TUserFolder::ufPublicShare:
    return UserDirsFolder(QLatin1String("XDG_PUBLICSHARE_DIR"), u"Public");
  }
  return QString();
}

namespace {
QStringList SearchList(const char* variable, const QStringList& fallback)
{
  QStringList dirs;
  for (const QString& d : qEnvironmentVariable(variable).split(QLatin1Char(':'), Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(d))
      dirs.append(QDir::cleanPath(d));
  return dirs.isEmpty() ? fallback : dirs;
}
} // namespace

QStringList SystemConfigFolders()
{
  return SearchList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
}

QStringList SystemDataFolders()
{
  return SearchList("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}
