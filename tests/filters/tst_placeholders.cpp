/*
 * Tests placeholder expansion. ExpandPlaceholders is tested with a given value table;
 * ExpandPathPlaceholders takes its values from HOME, USER, the XDG variables and the
 * user-dirs.dirs file; PathBeforePlaceholders is tested with plain strings. A result carries the
 * expanded text on success, or the failing placeholder and an error text. homeWithoutUsableHome
 * changes the environment under a TEnvironmentGuard, which puts the variables back when the test
 * ends.
 */
#include "TestSupport.h"
#include "filters/PlaceHolders.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>
#include <vector>

namespace {
// Puts the variables back as they were when the test ends, also when it fails halfway.
class TEnvironmentGuard {
public:
  // Records each variable's value and whether it was set at all, since an unset variable and an
  // empty one differ and both must come back as they were.
  explicit TEnvironmentGuard(std::initializer_list<const char*> names)
  {
    for (const char* n : names)
      FSaved.push_back({n, qgetenv(n), qEnvironmentVariableIsSet(n)});
  }
  // A variable that was unset is removed again rather than set to an empty value.
  ~TEnvironmentGuard()
  {
    for (const TSaved& v : FSaved)
      v.Set ? qputenv(v.Name, v.Value) : qunsetenv(v.Name);
  }
  // A copy would restore the same variables a second time.
  TEnvironmentGuard(const TEnvironmentGuard&) = delete;
  TEnvironmentGuard& operator=(const TEnvironmentGuard&) = delete;

private:
  // Name points to the caller's string, which must outlive the guard; string literals do.
  struct TSaved {
    const char* Name;
    QByteArray Value;
    bool Set;
  };
  std::vector<TSaved> FSaved;
};
} // namespace

class TestPlaceholders : public QObject {
  Q_OBJECT
private slots:
  void expand_data();
  void expand();
  void systemValuesFromXdgFolders();
  void homeWithoutUsableHome_data();
  void homeWithoutUsableHome();
  void pathBeforePlaceholders_data();
  void pathBeforePlaceholders();
};

// Only names in the value table or in the known placeholder tables count. Unknown ones such as
// "%TEMP%", "%20file%" or "%%" stay as written, and so do pairs enclosing a "/" or a space. After
// an unknown "%b%" its second "%" can start the next name, so "a%b%desktop%" becomes
// "a%b/home/u/Desktop". A value is not expanded again. Known names that are not path placeholders,
// or that have no value, fail and are named.
void TestPlaceholders::expand_data()
{
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("later");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<QString>("failing"); // placeholder named by the error, empty for success
  const QStringList none;
  QTest::newRow("case ignored") << "%PERSPATH%/Backup" << none << "/home/u/Docs/Backup" << "";
  QTest::newRow("every occurrence") << "%perspath%:%PersPath%" << none << "/home/u/Docs:/home/u/Docs" << "";
  QTest::newRow("adjacent") << "%desktop%%username%" << none << "/home/u/Desktopu" << "";
  QTest::newRow("value not expanded again") << "%computername%/x" << none << "host%desktop%/x" << "";
  QTest::newRow("no placeholder") << "/data/backup" << none << "/data/backup" << "";
  QTest::newRow("lone percent") << "/data/100%" << none << "/data/100%" << "";
  QTest::newRow("percent pair around a path is no placeholder") << "/a/50%/b/%desktop%" << none
                                                                 << "/a/50%/b//home/u/Desktop" << "";
  QTest::newRow("percent pair with a space is no placeholder") << "50% and 20%" << none << "50% and 20%" << "";
  QTest::newRow("left for a later step") << "%perspath%/%Device%" << QStringList{"%device%"}
                                         << "/home/u/Docs/%Device%" << "";
  QTest::newRow("name outside the tables stays") << "%perspath%/%TEMP%/x" << none << "/home/u/Docs/%TEMP%/x" << "";
  QTest::newRow("escaped blanks in a file name") << "/d/my%20file%20name.ini" << none << "/d/my%20file%20name.ini"
                                                 << "";
  QTest::newRow("percent signs in a name") << "50%off%sale" << none << "50%off%sale" << "";
  QTest::newRow("kept name, then a placeholder") << "a%b%desktop%" << none << "a%b/home/u/Desktop" << "";
  QTest::newRow("two percent signs") << "/a/%%/b" << none << "/a/%%/b" << "";
  QTest::newRow("alternating with letters is no placeholder") << "/b/%w#x%" << none << "/b/%w#x%" << "";
  QTest::newRow("without a value is an error") << "%favorites%/x" << none << "" << "%favorites%";
  QTest::newRow("date placeholder is not a path one") << "/b/%date%" << none << "" << "%date%";
  QTest::newRow("device placeholder here is an error") << "/b/%DEVICE%/x" << none << "" << "%DEVICE%";
  QTest::newRow("alternating placeholder is known") << "/b/%w#12%" << none << "" << "%w#12%";
}

// Each entry pairs a value with an error text; an empty value with a text, as for %favorites%,
// makes any use an error that carries that text.
void TestPlaceholders::expand()
{
  QFETCH(QString, text);
  QFETCH(QStringList, later);
  QFETCH(QString, expected);
  QFETCH(QString, failing);
  const TPhValues values = {
      {"%perspath%", {"/home/u/Docs", ""}},
      {"%desktop%", {"/home/u/Desktop", ""}},
      {"%username%", {"u", ""}},
      {"%computername%", {"host%desktop%", ""}},
      {"%favorites%", {"", "no such folder here"}},
  };
  const TPhExpansion r = ExpandPlaceholders(text, values, later);
  QCOMPARE(r.Placeholder, failing);
  QCOMPARE(r.Ok(), failing.isEmpty());
  if (r.Ok()) {
    QCOMPARE(r.Text, expected);
  } else {
    QVERIFY2(r.Error.contains(failing), qPrintable(r.Error));
    if (failing == QLatin1String("%favorites%"))
      QVERIFY2(r.Error.contains("no such folder here"), qPrintable(r.Error));
  }
}

// Builds a home with a user-dirs.dirs that maps the documents and desktop folders to German names,
// one of them with a trailing slash. %perspath% and %desktop% must follow that file, with the
// slash dropped; %profile% gives the home, %appdata% and %localappdata% the XDG config and data
// homes, and %username% and %user% give USER.
void TestPlaceholders::systemValuesFromXdgFolders()
{
  QTemporaryDir home;
  QVERIFY(home.isValid());
  const QString docs = home.filePath("Dokumente");
  const QString desk = home.filePath("Schreibtisch");
  QVERIFY(QDir().mkpath(docs) && QDir().mkpath(desk));
  QVERIFY(WriteAll(home.filePath("config/user-dirs.dirs"),
                   "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente/\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"));
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
  qputenv("USER", "tester");

  // Names are matched without regard to case.
  TPhExpansion r = ExpandPathPlaceholders(QStringLiteral("%PersPath%/a|%DESKTOP%|%profile%|%appdata%|%localappdata%|%username%|%user%"));
  QVERIFY2(r.Ok(), qPrintable(r.Error));
  QCOMPARE(r.Text, QStringList({docs + "/a", desk, home.path(), home.filePath("config"), home.filePath("data"),
                                "tester", "tester"})
                       .join('|'));

  // %favorites% has no counterpart here, so the expansion fails and names it.
  r = ExpandPathPlaceholders(QStringLiteral("%favorites%/x"));
  QCOMPARE(r.Placeholder, QStringLiteral("%favorites%"));
  QVERIFY(!r.Error.isEmpty());
}

// With HOME unset or empty, the values come from the account's home; "/" and a home with trailing
// slashes are used as given, after cleaning.
void TestPlaceholders::homeWithoutUsableHome_data()
{
  QTest::addColumn<bool>("unset");
  QTest::addColumn<QByteArray>("home");
  // "~" stands for the home folder of the account, "@" for its name.
  QTest::addColumn<QString>("folders");
  QTest::addColumn<QString>("desktopFolders");
  const QString account = "~|~|~/.config|~/.local/share|@|@";
  const QString accountDesktop = "~/Dokumente|~/Desktop|~/Public";
  QTest::newRow("HOME unset") << true << QByteArray() << account << accountDesktop;
  QTest::newRow("HOME empty") << false << QByteArray("") << account << accountDesktop;
  QTest::newRow("HOME is the root") << false << QByteArray("/") << "/|/|/.config|/.local/share|@|@"
                                    << "/Dokumente|/Desktop|/Public";
  QTest::newRow("HOME with trailing slashes") << false << QByteArray("/srv/u//")
                                              << "/srv/u|/srv/u|/srv/u/.config|/srv/u/.local/share|@|@"
                                              << "/srv/u/Dokumente|/srv/u/Desktop|/srv/u/Public";
}

// The account's name and home are fields 0 and 5 of the getent passwd entry for the current uid;
// each pattern has them put in and is then cleaned, so a home of "/" with "~/.config" gives
// "/.config".
void TestPlaceholders::homeWithoutUsableHome()
{
  QFETCH(bool, unset);
  QFETCH(QByteArray, home);
  QFETCH(QString, folders);
  QFETCH(QString, desktopFolders);
  // The account as the system's own tool reports it: name, password, ids, comment, home, shell.
  const TToolResult entry = RunTool("getent", {"passwd", QString::number(getuid())});
  QVERIFY2(entry.Started && entry.ExitCode == 0, entry.Err.constData());
  const QStringList fields = QString::fromLocal8Bit(entry.Out).trimmed().split(':');
  QCOMPARE(fields.size(), 7);
  auto expected = [&](const QString& pattern) {
    QStringList parts = pattern.split('|');
    for (QString& p : parts)
      p = QDir::cleanPath(QString(p).replace('~', fields[5]).replace('@', fields[0]));
    return parts.join('|');
  };

  // The guard is created before anything changes; USER, LOGNAME and USERNAME are removed so that
  // the name must come from the account entry.
  const TEnvironmentGuard env({"HOME", "USER", "LOGNAME", "USERNAME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"});
  for (const char* name : {"USER", "LOGNAME", "USERNAME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
    qunsetenv(name);
  if (unset)
    qunsetenv("HOME");
  else
    qputenv("HOME", home);

  // %userprofile% gives the same as %profile%, and %apppath% gives the config folder.
  TPhExpansion r = ExpandPathPlaceholders("%profile%|%userprofile%|%apppath%|%localappdata%|%username%|%user%");
  QVERIFY2(r.Ok(), qPrintable(r.Error));
  QCOMPARE(r.Text, expected(folders));

  // The folders of "user-dirs.dirs" below such a home; a folder it does not name has its default.
  QTemporaryDir config;
  QVERIFY(config.isValid());
  // $HOME in the file must stand for the same home the other placeholders use, even when HOME
  // itself is unset or empty.
  QVERIFY(WriteAll(config.filePath("user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  r = ExpandPathPlaceholders("%perspath%|%desktop%|%public%");
  QVERIFY2(r.Ok(), qPrintable(r.Error));
  QCOMPARE(r.Text, expected(desktopFolders));
}

// The path is cut before the first part, between "/" or "\" separators, that holds a placeholder,
// and the separator before that part is kept; if the first part holds one the result is empty, and
// with none the whole path comes back.
void TestPlaceholders::pathBeforePlaceholders_data()
{
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("expected");
  QTest::newRow("Windows path") << "D:\\Backup\\%device%" << "D:\\Backup\\";
  QTest::newRow("deeper parts dropped") << "/media/b/%device%/%date%/x" << "/media/b/";
  QTest::newRow("placeholder inside a part") << "/media/b/pre%date%post/x" << "/media/b/";
  QTest::newRow("first part holds one") << "%perspath%\\Backup" << "";
  QTest::newRow("no placeholder") << "/media/b/x" << "/media/b/x";
}

void TestPlaceholders::pathBeforePlaceholders()
{
  QFETCH(QString, path);
  QFETCH(QString, expected);
  QCOMPARE(PathBeforePlaceholders(path), expected);
}

// GUI-less main, since no widgets are created.
QTEST_GUILESS_MAIN(TestPlaceholders)
#include "tst_placeholders.moc"
