/*
 * Tests that TFileAssociation sets, queries and removes the program's file association inside a
 * temporary home folder, and that TMimeAppsList edits the text of a "mimeapps.list" line by line.
 * init gives each test a fresh QTemporaryDir as home, a stub executable and another program's
 * desktop entry. Each test builds its association through Assoc(), which points into that home.
 * Set and Remove return a TAssocOutcome whose Errors and Notes lists are compared, and the list
 * file is read back with ReadAll to check what was kept. Where desktop-file-validate, xdg-mime or
 * update-mime-database are on the PATH, the results are also checked with those tools.
 */
#include "TestSupport.h"
#include "restore/FileAssociation.h"
#include "restore/MimeAppsList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The file associations of the restore program, in a home folder of the test's own: the line
// editing of the user's "mimeapps.list", and setting, querying and taking back the association.
class TestFileAssociation : public QObject {
  Q_OBJECT
private slots:
  void init();
  void mimeAppsEdits_data();
  void mimeAppsEdits();
  void setQueryRemove();
  void setAndRemoveKeepWhatOthersWrote();
  void foreignEntryOfTheSameNameIsLeftAlone();
  void desktopListThatStillDecidesIsNamed();
  void problemsAreReportedAndNothingIsLost();

private:
  // Resolves a path relative to the current test's home, so it can only be used after init has
  // created FHome.
  QString Home(const QString& rel) const { return FHome->filePath(rel); }
  // A new association is built on each call from the stub program and an icon path in the home;
  // init does not write the icon file.
  TFileAssociation Assoc() const { return TFileAssociation(Home("bin/SvRestore"), Home("bin/icons/SvRestore.svg")); }
  // init replaces this for each test, and destroying the old QTemporaryDir removes the previous
  // test's folder.
  std::unique_ptr<QTemporaryDir> FHome;
};

void TestFileAssociation::init()
{
  // A home of its own for each test; the system's lists and entries stay out of it.
  FHome = std::make_unique<QTemporaryDir>();
  UseHomeFolder(FHome->path());
  QVERIFY(WriteAll(Home("bin/SvRestore"), "#!/bin/sh\n"));
  // Owner read, write and execute make the stub a runnable program, which the Exec line checked in
  // setQueryRemove names.
  QVERIFY(QFile::setPermissions(Home("bin/SvRestore"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  // Another program installed on the system, the default of ".gz" files.
  QVERIFY(WriteAll(Home("usr/share/applications/org.other.Archiver.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Archiver\nExec=/bin/true %F\n"));
}

// Each row holds a text before the edit, whether to Prepend or Remove "me.desktop" for
// application/gzip in the section, the expected text after, and what the call must return, true
// only when the text changed.
void TestFileAssociation::mimeAppsEdits_data()
{
  QTest::addColumn<QString>("before");
  QTest::addColumn<bool>("prepend"); // else remove
  QTest::addColumn<QString>("section");
  QTest::addColumn<QString>("after");
  QTest::addColumn<bool>("changed");
  // Rows whose "changed" is false also expect the text to come back exactly as it went in.
  const QString d = "[Default Applications]\n";
  QTest::newRow("empty file: section and key made")
    << "" << true << kDefaultApplications << d + "application/gzip=me.desktop;\n"
    << true;
  QTest::newRow("missing section goes at the end after a blank line")
    << "# mine\n[Added Associations]\ntext/plain=x.desktop;\n"
    << true << kDefaultApplications
    << "# mine\n[Added Associations]\ntext/plain=x.desktop;\n\n" + d + "application/gzip=me.desktop;\n"
    << true;
  QTest::newRow("missing key goes after the section's last key, before its blank lines and the next section")
    << d + "text/plain=x.desktop;\n# note\n\n[Other]\na=b\n"
    << true << kDefaultApplications
    << d + "text/plain=x.desktop;\n# note\napplication/gzip=me.desktop;\n\n[Other]\na=b\n"
    << true;
  // Example: "application/gzip=other.desktop;" becomes "me.desktop;other.desktop;", with ours at
  // the head and the others kept in their order.
  QTest::newRow("the other default follows ours")
    << d + "application/gzip=other.desktop;\n"
    << true << kDefaultApplications << d + "application/gzip=me.desktop;other.desktop;\n"
    << true;
  // Because me.desktop already heads the value, Prepend returns false and the text stays byte for
  // byte the same.
  QTest::newRow("set twice: no duplicate, nothing written")
    << d + "application/gzip=me.desktop;other.desktop;\n"
    << true << kDefaultApplications << d + "application/gzip=me.desktop;other.desktop;\n"
    << false;
  QTest::newRow("ours further down moves to the head")
    << d + "application/gzip=other.desktop;me.desktop;\n"
    << true << kDefaultApplications << d + "application/gzip=me.desktop;other.desktop;\n"
    << true;
  QTest::newRow("blanks around the = and a value without its last ;")
    << d + "application/gzip = other.desktop\n"
    << true << kDefaultApplications << d + "application/gzip=me.desktop;other.desktop;\n"
    << true;
  // Only the last line of a repeated key is edited; the earlier "a.desktop" line stays as it was.
  QTest::newRow("a key given twice: the last one counts")
    << d + "application/gzip=a.desktop;\napplication/gzip=b.desktop;\n"
    << true << kDefaultApplications << d + "application/gzip=a.desktop;\napplication/gzip=me.desktop;b.desktop;\n"
    << true;
  // Every CRLF becomes a LF, even on the line that is not touched.
  QTest::newRow("line ends of Windows become line feeds")
    << "[Default Applications]\r\ntext/plain=x.desktop;\r\n"
    << true << kDefaultApplications << d + "text/plain=x.desktop;\napplication/gzip=me.desktop;\n"
    << true;
  QTest::newRow("remove keeps the other default")
    << d + "application/gzip=me.desktop;other.desktop;\n"
    << false << kDefaultApplications << d + "application/gzip=other.desktop;\n"
    << true;
  QTest::newRow("remove of the only entry removes the key, comments stay")
    << d + "# keep\napplication/gzip=me.desktop;\ntext/plain=x.desktop;\n"
    << false << kDefaultApplications << d + "# keep\ntext/plain=x.desktop;\n"
    << true;
  // Remove acts only on the named section and on exact types. The gzip line under [Added
  // Associations] and application/zip are left alone, so the call reports no change.
  QTest::newRow("remove leaves other sections and types")
    << "[Added Associations]\napplication/gzip=me.desktop;\n" + d + "application/zip=me.desktop;\n"
    << false << kDefaultApplications
    << "[Added Associations]\napplication/gzip=me.desktop;\n" + d + "application/zip=me.desktop;\n"
    << false;
  // The [Default Applications] header appears twice. Both gzip lines lose me.desktop: the first
  // then has no value and is dropped, and the second keeps a.desktop.
  QTest::newRow("remove from every line of the key")
    << d + "application/gzip=me.desktop;\n[X]\n" + d + "application/gzip=a.desktop;me.desktop;\n"
    << false << kDefaultApplications << d + "[X]\n" + d + "application/gzip=a.desktop;\n"
    << true;
  QTest::newRow("a comment that looks like the key is no key")
    << d + "#application/gzip=me.desktop;\n"
    << false << kDefaultApplications << d + "#application/gzip=me.desktop;\n"
    << false;
}

void TestFileAssociation::mimeAppsEdits()
{
  QFETCH(QString, before);
  QFETCH(bool, prepend);
  QFETCH(QString, section);
  QFETCH(QString, after);
  QFETCH(bool, changed);
  // The list is built from text alone, with no file involved, so Text() returns the edited text
  // directly.
  TMimeAppsList list(before);
  const bool did = prepend ? list.Prepend(section, "application/gzip", "me.desktop")
                           : list.Remove(section, "application/gzip", "me.desktop");
  QCOMPARE(list.Text(), after);
  QCOMPARE(did, changed);
}

void TestFileAssociation::setQueryRemove()
{
  const TFileAssociation assoc = Assoc();
  // A fresh home has no association yet.
  QVERIFY(!assoc.IsSet());
  const TAssocOutcome set = assoc.Set();
  QCOMPARE(set.Errors, QStringList());
  // No notes are expected: there is no foreign entry file and no desktop-specific list that
  // decides instead.
  QCOMPARE(set.Notes, QStringList());
  QVERIFY(assoc.IsSet());
  // Each type that MimeTypes returns must resolve through DefaultFor to the program's desktop id.
  for (const QString& type : TFileAssociation::MimeTypes())
    QCOMPARE(assoc.DefaultFor(type).DesktopId, QString("SvRestore.desktop"));
  QCOMPARE(assoc.EntryFile(), Home(".local/share/applications/SvRestore.desktop"));
  const QString entry = QString::fromUtf8(ReadAll(assoc.EntryFile()));
  // The newlines on both sides require the Exec line to be a whole line: the full program path
  // followed by " %F".
  QVERIFY2(entry.contains("\nExec=" + Home("bin/SvRestore") + " %F\n"), qPrintable(entry));
  QVERIFY(QFileInfo(Home(".local/share/mime/packages/savora-tools.xml")).size() > 0);

  // What the desktop's own tools make of it.
  if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
    const TToolResult v = RunTool("desktop-file-validate", {assoc.EntryFile()});
    // The tool must exit with 0 and print nothing, not even warnings.
    QVERIFY2(v.ExitCode == 0 && v.Out.isEmpty(), v.Out.constData());
  }
  if (!QStandardPaths::findExecutable("xdg-mime").isEmpty()) {
    for (const QString& type : TFileAssociation::MimeTypes()) {
      const TToolResult q = RunTool("xdg-mime", {"query", "default", type});
      QCOMPARE(q.Out.trimmed(), QByteArray("SvRestore.desktop"));
    }
  }
  if (!QStandardPaths::findExecutable("update-mime-database").isEmpty()) {
    // The database was brought up to date: it knows the suite's types by their names.
    const QString globs = QString::fromUtf8(ReadAll(Home(".local/share/mime/globs2")));
    // globs2 holds "type:pattern" lines, so finding the suite's two types shows the database was
    // rebuilt from the package.
    QVERIFY2(globs.contains("application/x-savora-gze:*.gze") && globs.contains("application/x-savora-enc:*.enc"),
             qPrintable(globs));
  }

  const TAssocOutcome removed = assoc.Remove();
  QCOMPARE(removed.Errors, QStringList());
  QVERIFY(!assoc.IsSet());
  // Remove deletes both files it wrote and leaves no mention of SvRestore in the choices file.
  QVERIFY(!QFileInfo::exists(assoc.EntryFile()));
  QVERIFY(!QFileInfo::exists(assoc.MimePackageFile()));
  QVERIFY(!ReadAll(assoc.ChoicesFile()).contains("SvRestore"));
  if (!QStandardPaths::findExecutable("xdg-mime").isEmpty())
    QCOMPARE(RunTool("xdg-mime", {"query", "default", "application/gzip"}).Out.trimmed(), QByteArray());
}

void TestFileAssociation::setAndRemoveKeepWhatOthersWrote()
{
  // The user's own text: a comment, another program as the gzip default, a text/plain default,
  // Added Associations, and a Removed Associations entry for one of the suite's own types.
  const QString original = "# my choices\n[Default Applications]\napplication/gzip=org.other.Archiver.desktop;\n"
                           "text/plain=editor.desktop;\n\n[Added Associations]\ntext/plain=editor.desktop;\n\n"
                           "[Removed Associations]\napplication/x-savora-enc=SvRestore.desktop;\n";
  QVERIFY(WriteAll(Home(".config/mimeapps.list"), original.toUtf8()));
  const TFileAssociation assoc = Assoc();
  QCOMPARE(assoc.Set().Errors, QStringList());
  const QByteArray once = ReadAll(assoc.ChoicesFile());
  // Worked result: SvRestore.desktop is put before the Archiver for gzip, the two suite types
  // follow text/plain before the blank line, all three types are added under Added Associations,
  // and the removal of ours is dropped, leaving the bare header.
  QCOMPARE(QString::fromUtf8(once),
           "# my choices\n[Default Applications]\napplication/gzip=SvRestore.desktop;org.other.Archiver.desktop;\n"
           "text/plain=editor.desktop;\napplication/x-savora-gze=SvRestore.desktop;\n"
           "application/x-savora-enc=SvRestore.desktop;\n\n[Added Associations]\ntext/plain=editor.desktop;\n"
           "application/gzip=SvRestore.desktop;\napplication/x-savora-gze=SvRestore.desktop;\n"
           "application/x-savora-enc=SvRestore.desktop;\n\n[Removed Associations]\n");
  QCOMPARE(assoc.Set().Errors, QStringList());
  // A second Set changes no byte.
  QCOMPARE(ReadAll(assoc.ChoicesFile()), once);

  // Taking it back: the other program is the default again, and everything else is as before
  // but the entry the user had removed, which "Set" took back on purpose.
  QCOMPARE(assoc.Remove().Errors, QStringList());
  // The expected text is the original minus the Removed Associations line, because Remove does not
  // put that entry back.
  QCOMPARE(QString::fromUtf8(ReadAll(assoc.ChoicesFile())),
           QString(original).remove("application/x-savora-enc=SvRestore.desktop;\n"));
  QCOMPARE(assoc.DefaultFor("application/gzip").DesktopId, QString("org.other.Archiver.desktop"));

  // A default the user chose after ours stays when ours is taken back.
  QCOMPARE(assoc.Set().Errors, QStringList());
  QString text = QString::fromUtf8(ReadAll(assoc.ChoicesFile()));
  // The first of the type's lines is the one among the defaults.
  const QString ours = "application/x-savora-gze=SvRestore.desktop;";
  // indexOf finds the first occurrence, which lies in Default Applications because that section
  // comes first. Replacing only that line stands in for the user choosing the Archiver after us.
  text.replace(text.indexOf(ours), ours.size(), "application/x-savora-gze=org.other.Archiver.desktop;");
  QVERIFY(WriteAll(assoc.ChoicesFile(), text.toUtf8()));
  QCOMPARE(assoc.Remove().Errors, QStringList());
  // Remove takes out only our id, so the user's later choice stays the default.
  QCOMPARE(assoc.DefaultFor("application/x-savora-gze").DesktopId, QString("org.other.Archiver.desktop"));
}

void TestFileAssociation::foreignEntryOfTheSameNameIsLeftAlone()
{
  // A menu editor keeps the user's changes to an entry as a copy under its name.
  const QByteArray mine = "[Desktop Entry]\nType=Application\nName=My restore\nExec=SvRestore --dark %F\n";
  const TFileAssociation assoc = Assoc();
  // A user's entry is written to the same path the association uses, before Set runs. The checks
  // below require Set to leave it byte for byte, report it in one note naming the path, and Remove
  // to leave it too.
  QVERIFY(WriteAll(assoc.EntryFile(), mine));
  const TAssocOutcome set = assoc.Set();
  QCOMPARE(set.Errors, QStringList());
  QCOMPARE(set.Notes.size(), 1);
  QVERIFY2(set.Notes.first().contains(assoc.EntryFile()), qPrintable(set.Notes.first()));
  QCOMPARE(ReadAll(assoc.EntryFile()), mine);
  QCOMPARE(assoc.Remove().Errors, QStringList());
  QCOMPARE(ReadAll(assoc.EntryFile()), mine);
}

void TestFileAssociation::desktopListThatStillDecidesIsNamed()
{
  // The desktop's own list comes before the common one that we edit.
  qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
  const QString gnomeList = Home(".config/gnome-mimeapps.list");
  QVERIFY(WriteAll(gnomeList, "[Default Applications]\napplication/gzip=org.other.Archiver.desktop;\n"));
  // An empty icon path is passed; Set still succeeds.
  const TFileAssociation assoc(Home("bin/SvRestore"), QString());
  const TAssocOutcome set = assoc.Set();
  QCOMPARE(set.Errors, QStringList());
  QCOMPARE(set.Notes.size(), 1);
  QVERIFY2(set.Notes.first().contains(gnomeList) && set.Notes.first().contains("application/gzip"),
           qPrintable(set.Notes.first()));
  // DefaultFor reports both the winning id and the list file that decides it, here the GNOME list
  // rather than the common one.
  QCOMPARE(assoc.DefaultFor("application/gzip"), (TMimeDefault{"org.other.Archiver.desktop", gnomeList}));
  QCOMPARE(assoc.DefaultFor("application/x-savora-gze").DesktopId, QString("SvRestore.desktop"));
  // The association is not reported as set, because one of its types still resolves to the other
  // program.
  QVERIFY(!assoc.IsSet());
}

void TestFileAssociation::problemsAreReportedAndNothingIsLost()
{
  // A list that is no UTF-8 text is not rewritten; what could be written still is.
  const QByteArray latin1 = "[Default Applications]\n# Fran\xe7ois\napplication/gzip=other.desktop;\n";
  // A lone 0xE7 byte followed by a newline is not valid UTF-8, so the list must be left as it is.
  QVERIFY(WriteAll(Home(".config/mimeapps.list"), latin1));
  const TFileAssociation assoc = Assoc();
  TAssocOutcome set = assoc.Set();
  // Exactly one error, naming the list; the entry file is still written, as checked below.
  QCOMPARE(set.Errors.size(), 1);
  QVERIFY2(set.Errors.first().contains(Home(".config/mimeapps.list")), qPrintable(set.Errors.first()));
  QCOMPARE(ReadAll(Home(".config/mimeapps.list")), latin1);
  QVERIFY(QFileInfo::exists(assoc.EntryFile()));
  // Remove fails on the same list, yet still deletes the entry file.
  QVERIFY(!assoc.Remove().Ok());
  QCOMPARE(ReadAll(Home(".config/mimeapps.list")), latin1);
  QVERIFY(!QFileInfo::exists(assoc.EntryFile()));

  // No home folder: nothing is written below "/".
  for (const TAssocOutcome& o : {TFileAssociation(Home("bin/SvRestore"), QString(), TAssocPlaces{}).Set(),
                                 TFileAssociation(Home("bin/SvRestore"), QString(), TAssocPlaces{}).Remove()})
    QCOMPARE(o.Errors, QStringList{"The user's data and configuration folders are not known (no home folder)."});

  // A configuration folder that cannot be made: the error names it.
  QVERIFY(QFile::remove(Home(".config/mimeapps.list")));
  QVERIFY(QDir(Home(".config")).removeRecursively());
  // A regular file where the folder belongs makes the configuration folder impossible to create,
  // and Set's single error names it.
  QVERIFY(WriteAll(Home(".config"), "a file where the folder should be"));
  set = assoc.Set();
  QCOMPARE(set.Errors.size(), 1);
  QVERIFY2(set.Errors.first().contains(Home(".config")), qPrintable(set.Errors.first()));
}

QTEST_GUILESS_MAIN(TestFileAssociation)
#include "tst_fileassociation.moc"
