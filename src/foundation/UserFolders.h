#pragma once
// The user's home folder, login name and the folders the desktop keeps for the user.
// Qt takes "/" for a missing HOME and joins a home of "/" into "//Documents", which the suite
// reads as a network path; these rules ask the account instead and never produce a leading "//".

#include <QString>
#include <QStringList>
#include <QStringView>

enum class TUserFolder {
  ufConfig,     // configuration of the user's programs
  ufData,       // data of the user's programs
  ufDocuments,  // the user's documents
  ufDesktop,    // the desktop
  ufPublicShare // files shared with other users
};

// HOME, or the account's home folder when HOME is unset or empty; without a trailing "/"
// (the root stays "/"). Empty when neither is known.
QString HomeFolder();
// USER, LOGNAME or USERNAME, else the account's name; empty when neither is known.
QString LoginName();
// `relative` below the home folder, joined by one "/" also below a home of "/"; the home
// folder itself for an empty `relative`. Empty when the home folder is not known.
QString BelowHome(QStringView relative);
// The folder by the XDG rules: the configuration and data folders from XDG_CONFIG_HOME and
// XDG_DATA_HOME when they hold an absolute path, the others from "user-dirs.dirs" in the
// configuration folder; otherwise their defaults below the home folder. Without a trailing "/".
// Empty when it lies below a home folder that is not known.
QString UserFolder(TUserFolder folder);
// The system's configuration folders from XDG_CONFIG_DIRS, most important first; entries that
// are no absolute path are left out, and "/etc/xdg" stands for an unset or empty list.
QStringList SystemConfigFolders();
// The system's data folders from XDG_DATA_DIRS in the same way; "/usr/local/share" and
// "/usr/share" stand for an unset or empty list.
QStringList SystemDataFolders();
