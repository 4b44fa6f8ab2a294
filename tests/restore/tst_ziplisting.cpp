// The zip page's listing (one archive, archives per directory), the newest-version selection
// and the selection tree, on hand-built archives whose every field can be set.

#include "TestSupport.h"
#include "engine/PathUtils.h"
#include "restore/FileTransferList.h"
#include "restore/RestoreRun.h"
#include "restore/ZipListing.h"
#include "restore/ZipSelectionTree.h"
#include "tst_zipfixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// The one correct password: the fixtures encrypt with it, and the scripted answers in the rows use
// it as the right reply.
const QString kPwd = QStringLiteral("Secret");
// Packed DOS timestamps one hour apart. The newest-version rules make a member stamped kEleven win
// over a same-named member stamped kTen.
constexpr quint32 kTen = 0x5A215000;    // 2025-01-01 10:00
constexpr quint32 kEleven = 0x5A215800; // 2025-01-01 11:00

// Answers of a user, in order; records what was asked and shown.
class TScript : public TRestoreQuestions, public TRestoreMonitor {
public:
  // Consumed from the front, one per question. A "<cancel>" entry is never taken off, so every
  // later question is cancelled too.
  QStringList Passwords; // "<cancel>" cancels; none left: cancel
  // Each prompt is recorded before the answer is chosen, so a cancelled question still counts
  // toward the expected prompt number.
  QStringList Prompts;
  // Kept in step with Prompts: one flag per question, telling whether a skip choice was offered.
  QList<bool> SkipOffered;
  // One entry per FileLabel call, which the listing makes per archive ("File: ...") or per
  // directory ("Directory: ...").
  QStringList Labels;
  // Only the last text is compared, as the final found-count after loading.
  QStringList Counts;
  // Runs after the label is appended, so it sees Labels already including the current one;
  // stopEndsLoading uses it to call Stop in the middle of a load.
  std::function<void()> OnLabel;

  // Every confirmation is answered yes, so no question halts a load or a restore run.
  bool Confirm(TQuestion, const QString&) override { return true; }
  TPasswordAnswer AskPassword(const QString& prompt, bool offerSkip, QString& password) override
  {
    Prompts << prompt;
    SkipOffered << offerSkip;
    if (Passwords.isEmpty() || Passwords.first() == QLatin1String("<cancel>"))
      return paCancel;
    password = Passwords.takeFirst();
    return paOk;
  }
  void FileLabel(const QString& text) override
  {
    Labels << text;
    if (OnLabel)
      OnLabel();
  }
  void Progress(int) override {}
  void CountText(const QString& text) override { Counts << text; }
  // Per-file errors are checked through the run's TRestoreReport instead of here.
  void FileError(const QString&) override {}
};

// Short tag for each entry kind in a rendered line; ftFile splits into "file" for an archive
// member and "plain" for a file outside any archive.
QString KindName(const TFileTransferInfo& i)
{
  switch (i.FType) {
  case ftRoot:
    return QStringLiteral("root");
  case ftZipName:
    return QStringLiteral("zip");
  case ftDir:
    return QStringLiteral("dir");
  case ftFile:
    return i.FromZip ? QStringLiteral("file") : QStringLiteral("plain");
  case ftEmpty:
    return QStringLiteral("empty");
  case ftSubRoot:
    return QStringLiteral("subroot");
  case ftError:
    return QStringLiteral("error");
  default:
    return QStringLiteral("other");
  }
}

// One line per entry: kind, text, destination, and "x" when selected; paths below `base` are
// shown relative to it, a NUL as "\0".
QStringList Render(const TFileTransferList& list, const QString& base)
{
  QStringList lines;
  for (int i = 0; i < list.Count(); ++i) {
    const TFileTransferInfo& info = list.Item(i);
    QString text = list.Text(i);
    // The base prefix is removed wherever it occurs in the text. A NUL is spelled out so a name
    // like "nul\0.txt" stays a comparable, printable line.
    text.replace(base + QLatin1Char('/'), QString()).replace(QChar(0), QStringLiteral("\\0"));
    // For example, a member top.txt in the archive root renders as "file|top.txt|top.txt|x".
    QString line = KindName(info) + QLatin1Char('|') + text + QLatin1Char('|') + info.FDest;
    if (info.IsSelected)
      line += QStringLiteral("|x");
    lines << line;
  }
  return lines;
}

// A deflated member whose time is fixed unless a test passes kTen or kEleven, so members compare
// on time only where a test means them to.
TFixMember Member(const QByteArray& name, const QByteArray& content, quint32 time = 0x5A210000)
{
  TFixMember m = FixDeflated(name, content);
  m.DosTime = time;
  return m;
}

// A stored member without content. The default attribute is the one the listing treats as a
// folder: the "attr" row drops out of the listing, while "also-zero" with 0x20 stays a file.
TFixMember Folder(const QByteArray& name, quint32 extAttr = 0x10)
{
  TFixMember m = FixStored(name, {});
  m.ExtAttr = extAttr;
  return m;
}

// Encrypts the content and also replaces the stored name with the serial, zero-padded to eight
// digits. Serial 1 becomes "00000001.dat", so the real name can only be read with the password.
TFixMember Encrypted(const QByteArray& name, const QByteArray& content, TEncryption& enc, int serial)
{
  TFixMember m = FixAes(name, content, enc);
  FixEncryptName(m, enc, QByteArray::number(serial).rightJustified(8, '0') + ".dat");
  return m;
}

} // namespace

class TestZipListing : public QObject {
  Q_OBJECT
private slots:
  // Called before every test function and every data row, so each row works in a fresh, empty
  // directory.
  void init();
  void singleArchive_data();
  void singleArchive();
  void perDirectory();
  void passwordForNames_data();
  void passwordForNames();
  void noMatchingArchive();
  void stopEndsLoading();
  void newestVersions_data();
  void newestVersions();
  void treeCountsAndMarks_data();
  void treeCountsAndMarks();
  void folderLimit_data();
  void folderLimit();
  void restoreSelected();
  void archiveChanged_data();
  void archiveChanged();
  void linkInDestinationNotFollowed();
  void encryptedMembers_data();
  void encryptedMembers();

private:
  // Creates the parent folders. Returns an empty string on a failed write, which callers check
  // with QVERIFY.
  QString Write(const QString& rel, const QByteArray& data);
  // Loads `archive` as the page does and restores what is selected into `dest`.
  TRestoreReport Restore(const QString& archive, bool perDirectory, const QString& dest, TScript& script,
                         const std::function<void(TFileTransferList&, TZipSelectionTree&)>& choose = {},
                         const std::function<void()>& beforeRun = {}, QStringList* log = nullptr);
  // Replaced on each init; the previous temporary directory is removed when its owner is
  // destroyed.
  std::unique_ptr<QTemporaryDir> FTemp;
  QString FDir;
};

void TestZipListing::init()
{
  FTemp = std::make_unique<QTemporaryDir>();
  QVERIFY(FTemp->isValid());
  FDir = FTemp->path();
}

QString TestZipListing::Write(const QString& rel, const QByteArray& data)
{
  const QString path = FDir + QLatin1Char('/') + rel;
  QDir().mkpath(QFileInfo(path).path());
  if (!WriteAll(path, data))
    return QString();
  return path;
}

void TestZipListing::singleArchive_data()
{
  // The members are built into a.zip in this order, so a listed entry's DirIndex indexes this
  // list.
  QTest::addColumn<QList<TFixMember>>("members");
  QTest::addColumn<QStringList>("expected");

  // The root line's %1 is filled with the test directory before comparing; the zip line follows
  // it.
  const QStringList head = {QStringLiteral("root|a.zip|%1"), QStringLiteral("zip|./|")};
  // Folder entries like "docs/" add no line of their own. "Docs" differs from "docs" by case and
  // comes later in the archive, so it gets its own folder line, as does each run of members.
  QTest::newRow("folders not grouped are listed per run, folder members left out")
    << QList<TFixMember>{Member("top.txt", "t"), Folder("docs/"), Member("docs/one.txt", "1"),
                         Member("pics/p.jpg", "p"), Member("Docs/two.txt", "2")}
    << head + QStringList{
                "dir|./||x",         "file|top.txt|top.txt|x",  "dir|./docs|docs|x", "file|one.txt|docs/one.txt|x",
                "dir|./pics|pics|x", "file|p.jpg|pics/p.jpg|x", "dir|./Docs|Docs|x", "file|two.txt|Docs/two.txt|x"};
  // Expected: "win\dir\" (trailing separator) and "attr" (folder attribute) are folders without
  // files and vanish. The two zero-length members without either mark are files, and only the root
  // folder line remains.
  QTest::newRow("zero-length members are files, folders by separator or attribute")
    << QList<TFixMember>{Folder("win\\dir\\", 0x20), Folder("attr", 0x10), Member("zero.txt", ""),
                         Folder("also-zero", 0x20)}
    << head + QStringList{"dir|./||x", "file|zero.txt|zero.txt|x", "file|also-zero|also-zero|x"};
  // Refused names become unselected error entries with no destination, placed before the folder
  // lines. The UNC name is shown with forward slashes, and ok.txt is still listed.
  QTest::newRow("names that leave the destination are error entries")
    << QList<TFixMember>{Member("../evil.txt", "e"),    Member("/abs.txt", "a"),
                         Member("C:/win.txt", "w"),     Member("\\\\server\\share\\s.txt", "s"),
                         Member("a/../../up.txt", "u"), Member(QByteArray("nul\0.txt", 8), "n"),
                         Member("ok.txt", "ok")}
    << head + QStringList{"error|Illegal file name in archive: a.zip:../evil.txt|",
                          "error|Illegal file name in archive: a.zip:/abs.txt|",
                          "error|Illegal file name in archive: a.zip:C:/win.txt|",
                          "error|Illegal file name in archive: a.zip://server/share/s.txt|",
                          "error|Illegal file name in archive: a.zip:a/../../up.txt|",
                          "error|Illegal file name in archive: a.zip:nul\\0.txt|",
                          "dir|./||x",
                          "file|ok.txt|ok.txt|x"};
}

void TestZipListing::singleArchive()
{
  QFETCH(QList<TFixMember>, members);
  QFETCH(QStringList, expected);
  const QString zip = Write(QStringLiteral("a.zip"), BuildZip(members));
  QVERIFY(!zip.isEmpty());
  TScript script;
  TZipListing listing(script, script);
  TFileTransferList list;
  // The name may be a mask; the first match is loaded.
  const TZipListingResult r = listing.Load(FDir + QStringLiteral("/a*.zip"), false, list);
  QVERIFY(r.Failure.isEmpty());
  QVERIFY(!r.Cancelled);
  // Fills the root line's placeholder with the test directory.
  expected[0] = expected[0].arg(FDir);
  QStringList got = Render(list, FDir);
  // The root line is compared by its source instead of its destination, because the expectation
  // puts the test directory there.
  got[0] = got[0].section(QLatin1Char('|'), 0, 1) + QLatin1Char('|') + list.Item(0).FSource;
  QCOMPARE(got, expected);
  // The zip entry carries the full path of the archive the mask matched.
  QCOMPARE(list.Item(1).FSource, zip);
  // One archive loaded gives exactly one label.
  QCOMPARE(script.Labels, QStringList{QStringLiteral("File: a.zip")});
  QCOMPARE(script.Counts.last(), ZipFoundText(r.Files));
  // No names are encrypted, so no password is asked for.
  QVERIFY(script.Prompts.isEmpty());
  // The member's index in the archive and its sizes are what the restore extracts by.
  for (int i = 0; i < list.Count(); ++i)
    if (list.Item(i).IsFileLike()) {
      // DirIndex is the member's position in the built archive, so it indexes the members list
      // directly.
      const TFixMember& m = members[list.Item(i).DirIndex];
      QCOMPARE(QString::fromUtf8(m.Name), list.Item(i).FSource);
      QCOMPARE(list.Item(i).USize, qint64(m.USize));
    }
}

// Builds a tree under root: two matching archives, a non-matching file, an empty folder, a folder
// whose archive has only a folder member, and a deeper archive.
void TestZipListing::perDirectory()
{
  const QByteArray hold = BuildZip({Member("keep.txt", "k")});
  QVERIFY(!Write(QStringLiteral("root/backup1.zip"),
                 BuildZip({Member("report.doc", "old", kTen), Member("a.txt", "a"), Member("zero.txt", "")}))
             .isEmpty());
  QVERIFY(!Write(QStringLiteral("root/backup2.zip"),
                 BuildZip({Member("REPORT.doc", "new", kEleven), Member("sub/inner.txt", "i")}))
             .isEmpty());
  // Does not match "backup*.zip", so it must not appear.
  QVERIFY(!Write(QStringLiteral("root/other.txt"), "x").isEmpty());
  // A folder with no archive is still listed, as an "empty" entry.
  QVERIFY(QDir().mkpath(FDir + QStringLiteral("/root/a-empty")));
  // Holds only a folder member, so the archive is listed as an "empty" entry with its directory as
  // the destination.
  QVERIFY(!Write(QStringLiteral("root/b-sub/backup.zip"), BuildZip({Folder("only/")})).isEmpty());
  QVERIFY(!Write(QStringLiteral("root/b-sub/deeper/backup9.zip"), hold).isEmpty());

  TScript script;
  TZipListing listing(script, script);
  TFileTransferList list;
  const QString root = FDir + QStringLiteral("/root");
  // With per-directory loading on, the mask's file part is matched in the root and in every folder
  // below it.
  const TZipListingResult r = listing.Load(root + QStringLiteral("/backup*.zip"), true, list);
  QVERIFY(r.Failure.isEmpty());
  QStringList got = Render(list, root);
  // Only the root line's kind is compared; its text is the absolute path.
  got[0] = got[0].section(QLatin1Char('|'), 0, 0);
  // report.doc in backup1 is left unselected because REPORT.doc in backup2 has the same name
  // ignoring case and the later time. The expectation has no line for backup2's sub/inner.txt.
  const QStringList expected = {
    "root",
    "dir|./||x",
    "zip|backup1.zip|",
    "file|report.doc|report.doc",
    "file|a.txt|a.txt|x",
    "file|zero.txt|zero.txt|x",
    "zip|backup2.zip|",
    "file|REPORT.doc|REPORT.doc|x",
    "empty|./a-empty|a-empty|x",
    "empty|./b-sub|b-sub|x",
    "empty|b-sub/backup.zip|b-sub",
    "dir|./b-sub/deeper|b-sub/deeper|x",
    "zip|b-sub/deeper/backup9.zip|b-sub/deeper",
    "file|keep.txt|b-sub/deeper/keep.txt|x",
  };
  QCOMPARE(got, expected);
  // Five listed files: report.doc, a.txt, zero.txt, REPORT.doc and keep.txt. The deselected older
  // version is counted too.
  QCOMPARE(r.Files, 5);
  QVERIFY(script.Labels.contains(QStringLiteral("Directory: ") + root + QStringLiteral("/b-sub/deeper")));
  QCOMPARE(script.Counts.last(), QStringLiteral("Found: 5 files"));
}

void TestZipListing::passwordForNames_data()
{
  // The scripted answers, the number of prompts expected, and whether the listing loads.
  QTest::addColumn<QStringList>("answers");
  QTest::addColumn<int>("prompts");
  QTest::addColumn<bool>("loaded");

  QTest::newRow("right at once") << QStringList{kPwd} << 1 << true;
  QTest::newRow("wrong twice, then right") << QStringList{"no", "nope", kPwd} << 3 << true;
  QTest::newRow("cancelled at first") << QStringList{"<cancel>"} << 1 << false;
  QTest::newRow("wrong, then cancelled") << QStringList{"no", "<cancel>"} << 2 << false;
}

void TestZipListing::passwordForNames()
{
  QFETCH(QStringList, answers);
  QFETCH(int, prompts);
  QFETCH(bool, loaded);
  TEncryption enc(kPwd, kmAes256);
  // Both member names are encrypted, so reading the directory itself needs the password.
  Write(QStringLiteral("enc.zip"),
        BuildZip({Encrypted("report.docx", "r", enc, 1), Encrypted("dir/photo.jpg", "p", enc, 2)}));
  TScript script;
  script.Passwords = answers;
  TZipListing listing(script, script);
  TFileTransferList list;
  const TZipListingResult r = listing.Load(FDir + QStringLiteral("/enc.zip"), false, list);
  // One prompt per attempt, including the one answered by cancelling.
  QCOMPARE(script.Prompts.size(), prompts);
  // The first prompt explains the need for a password; each retry after a wrong answer uses the
  // second wording.
  QCOMPARE(script.Prompts.first(), QStringLiteral("The zip archive \"enc.zip\" \r\nhas encrypted filenames and\r\n"
                                                  "requires a password to read the directory!"));
  for (int i = 1; i < prompts; ++i)
    QCOMPARE(script.Prompts[i], QStringLiteral("The password entered for\r\nenc.zip\r\nis invalid! Please try again!"));
  // Reading the archive directory never offers to skip, unlike extracting a single member.
  QVERIFY(!script.SkipOffered.contains(true));
  // A cancel leaves the list empty and is reported apart from a load failure.
  QCOMPARE(r.PasswordCancelled, !loaded);
  if (!loaded) {
    QCOMPARE(list.Count(), 0);
    return;
  }
  // The accepted password is returned so that a later run can reuse it; Restore hands it on
  // through the options.
  QCOMPARE(r.Password, kPwd);
  QCOMPARE(r.KeyMode, 3);
  // The first two lines (root and zip) are skipped; the rest show the decrypted names.
  QCOMPARE(Render(list, FDir).mid(2), (QStringList{"dir|./||x", "file|report.docx|report.docx|x", "dir|./dir|dir|x",
                                                   "file|photo.jpg|dir/photo.jpg|x"}));
  // Index 3 is report.docx: root, zip and root folder come first.
  QVERIFY(list.Item(3).Encrypted);
}

void TestZipListing::noMatchingArchive()
{
  TScript script;
  TZipListing listing(script, script);
  TFileTransferList list;
  // A stale entry: the failed Load must clear the list even though it finds no archive.
  list.AddError(QStringLiteral("left from before"));
  const TZipListingResult r = listing.Load(FDir + QStringLiteral("/backup*.zip"), false, list);
  // The failure text names the directory that was searched.
  QCOMPARE(r.Failure, QStringLiteral("No matching zip archive found in\r\n") + FDir);
  QCOMPARE(list.Count(), 0);

  // A damaged archive is listed with its error and no members.
  Write(QStringLiteral("backup1.zip"), "not a zip archive at all");
  const TZipListingResult damaged = listing.Load(FDir + QStringLiteral("/backup*.zip"), false, list);
  QVERIFY(damaged.Failure.isEmpty());
  // Three entries: root, the zip line, and the error at index 2.
  QCOMPARE(list.Count(), 3);
  QCOMPARE(list.Type(2), ftError);
  QVERIFY2(list.Text(2).contains(QStringLiteral("backup1.zip")), qPrintable(list.Text(2)));
}

void TestZipListing::stopEndsLoading()
{
  // The same archive is written into three sibling folders, so the per-directory load has three
  // labels to emit.
  const QByteArray zip = BuildZip({Member("f.txt", "f")});
  for (const char* rel : {"r/one/backup.zip", "r/two/backup.zip", "r/three/backup.zip"})
    QVERIFY(!Write(QString::fromLatin1(rel), zip).isEmpty());
  TScript script;
  TZipListing listing(script, script);
  // Stops when the second label is shown, so the third directory is never reached.
  script.OnLabel = [&] {
    if (script.Labels.size() == 2)
      listing.Stop();
  };
  TFileTransferList list;
  // No backup.zip lies in r itself; the mask only matches in the sub-folders.
  const TZipListingResult r = listing.Load(FDir + QStringLiteral("/r/backup.zip"), true, list);
  QVERIFY(r.Cancelled);
  QCOMPARE(script.Labels.size(), 2);
  // A stopped load reports no files, even for archives read before the stop.
  QCOMPARE(r.Files, 0);
}

void TestZipListing::newestVersions_data()
{
  QTest::addColumn<QStringList>("entries"); // "/" a folder entry, else name@hour
  QTest::addColumn<QString>("selected");    // one character per entry, "x" selected

  // "x.xx": the folder, the older report.doc off, a.txt on, and the later REPORT.DOC on.
  QTest::newRow("later one wins, names case-insensitive")
    << QStringList{"/", "report.doc@10", "a.txt@9", "REPORT.DOC@11"} << "x.xx";
  // All three tie on time and name ignoring case; only the first stays selected.
  QTest::newRow("equal times keep the first") << QStringList{"/", "a@10", "a@10", "A@10"} << "xx..";
  // Each "/" starts a new folder. The second folder's a@9 beats its a@8 and does not compete with
  // the first folder's a@10.
  QTest::newRow("each folder on its own") << QStringList{"/", "a@10", "/", "a@9", "a@8"} << "xxxx.";
  // b@12 beats b@8. The second b@12 only ties the kept one, and a tie keeps the first, so it goes
  // off.
  QTest::newRow("earlier first, later deselected before") << QStringList{"/", "b@12", "b@8", "b@12"} << "xx..";
}

void TestZipListing::newestVersions()
{
  QFETCH(QStringList, entries);
  QFETCH(QString, selected);
  TFileTransferList list;
  // Entry 0 is the root; the comparison loop starts after it.
  list.AddItem(QStringLiteral("r"), ftRoot, FDir, FDir, TFileTime(), 0);
  for (const QString& e : entries) {
    if (e == QLatin1String("/")) {
      // A selected folder entry, which begins a new group for the version comparison.
      list.AddAndSelectItem(QStringLiteral("./"), ftDir, FDir, QString(), TFileTime(), 0);
      continue;
    }
    const QString name = e.section(QLatin1Char('@'), 0, 0);
    // Selected beforehand, as the listing adds every member.
    list.AddItem(name, ftZipFile, name, name, TFileTime::FromUnix(e.section(QLatin1Char('@'), 1).toInt() * 3600), 0, 0,
                 1, 1, false, false, false, true);
  }
  SelectNewestVersions(list);
  QString got;
  for (int i = 1; i < list.Count(); ++i)
    got += list.IsSelected(i) ? QLatin1Char('x') : QLatin1Char('.');
  QCOMPARE(got, selected);
}

void TestZipListing::treeCountsAndMarks_data()
{
  // The listing: root; folder "" with f1; docs with d1, d2; docs/sub with s1; pics (no files);
  // docs again with d3 (members not grouped in the archive).
  QTest::addColumn<QStringList>("steps"); // file:NAME, node:PATH, all:0|1
  QTest::addColumn<bool>("emptyDirs");
  // One digit per node, from Mark. In these rows, 1 is fully selected, 2 partly selected and 0 not
  // selected.
  QTest::addColumn<QString>("marks"); // root docs docs/sub pics
  QTest::addColumn<int>("selected");

  // All five files start selected: f1, d1, d2, s1 and d3.
  QTest::newRow("loaded") << QStringList{} << false << "1111" << 5;
  QTest::newRow("one file of the merged folder") << QStringList{"file:d3"} << false << "2211" << 4;
  // docs' own three files are off, but s1 below keeps docs and the root partly selected.
  QTest::newRow("all files of docs off, sub still on")
    << QStringList{"file:d1", "file:d2", "file:d3"} << false << "2211" << 2;
  // With empty folders not restored, a folder whose only file is off is unmarked.
  QTest::newRow("leaf folder off by its last file") << QStringList{"file:s1"} << false << "2201" << 4;
  QTest::newRow("leaf folder kept when empty folders are restored") << QStringList{"file:s1"} << true << "2221" << 4;
  // docs and its sub-folder go off together, leaving only f1 selected; pics has no files and stays
  // marked.
  QTest::newRow("node toggles its whole branch") << QStringList{"node:docs"} << false << "2001" << 1;
  // Toggling a partly selected node selects its whole branch.
  QTest::newRow("partial node toggles to all") << QStringList{"file:d1", "node:docs"} << false << "1111" << 5;
  QTest::newRow("everything off, root off") << QStringList{"node:docs", "node:pics", "file:f1"} << false << "0000" << 0;
  QTest::newRow("root off with empty folders restored")
    << QStringList{"node:docs", "node:pics", "file:f1"} << true << "2000" << 0;
  // After deselecting everything, turning on s1 marks sub fully and docs and the root partly.
  QTest::newRow("deselect all, then one file") << QStringList{"all:0", "file:s1"} << false << "2210" << 1;
  QTest::newRow("select all after a node") << QStringList{"node:docs", "all:1"} << false << "1111" << 5;
}

void TestZipListing::treeCountsAndMarks()
{
  QFETCH(QStringList, steps);
  QFETCH(bool, emptyDirs);
  QFETCH(QString, marks);
  QFETCH(int, selected);

  TFileTransferList list;
  const auto dir = [&](const QString& p) {
    // A selected folder entry, shown as "./" plus its path.
    list.AddAndSelectItem(QStringLiteral("./") + p, ftDir, p, p, TFileTime(), 0);
  };
  const auto file = [&](const QString& folder, const QString& name) {
    const QString path = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    // Every file has size 10, so SelectedSize must be ten times SelectedCount.
    list.AddItem(name, ftZipFile, path, path, TFileTime(), 0, list.Count(), 10, 10, false, false, false, true);
  };
  list.AddItem(QStringLiteral("a.zip"), ftRoot, FDir, FDir, TFileTime(), 0);
  list.AddItem(QStringLiteral("./"), ftZipName, FDir + QStringLiteral("/a.zip"), QString(), TFileTime(), 0);
  dir({});
  file({}, QStringLiteral("f1"));
  dir(QStringLiteral("docs"));
  file(QStringLiteral("docs"), QStringLiteral("d1"));
  file(QStringLiteral("docs"), QStringLiteral("d2"));
  dir(QStringLiteral("docs/sub"));
  file(QStringLiteral("docs/sub"), QStringLiteral("s1"));
  dir(QStringLiteral("pics"));
  // Differs only in case from "docs", so its run joins the docs node rather than adding a fifth
  // one.
  dir(QStringLiteral("DOCS"));
  file(QStringLiteral("DOCS"), QStringLiteral("d3"));

  TZipSelectionTree tree(list, emptyDirs);
  // Four nodes: the root, docs (shared with DOCS), docs/sub and pics.
  QCOMPARE(tree.NodeCount(), 4);
  // Finds the node by its path; gives -1 when none matches, which the QVERIFY below catches.
  const auto node = [&](const QString& path) {
    for (int n = 0; n < tree.NodeCount(); ++n)
      if (tree.Path(n) == path)
        return n;
    return -1;
  };
  const QList<int> nodes = {0, node(QStringLiteral("docs")), node(QStringLiteral("docs/sub")),
                            node(QStringLiteral("pics"))};
  QVERIFY(!nodes.contains(-1));
  // "1+4" is f1 in the root folder plus the four files below: d1, d2, d3 and s1. Likewise docs
  // shows "3+1": d1, d2, d3 and s1 in sub.
  QCOMPARE(tree.Text(nodes[0]), QStringLiteral("a.zip (1+4)"));
  QCOMPARE(tree.Text(nodes[1]), QStringLiteral("docs (3+1)"));
  QCOMPARE(tree.Text(nodes[2]), QStringLiteral("sub (1)"));
  QCOMPARE(tree.Text(nodes[3]), QStringLiteral("pics (0)"));
  // The merged node holds d3 from the DOCS run as well.
  QCOMPARE(tree.Files(nodes[1]).size(), size_t(3));

  for (const QString& step : steps) {
    const QString arg = step.section(QLatin1Char(':'), 1);
    if (step.startsWith(QLatin1String("file:"))) {
      int index = -1;
      // The last entry with that name wins; the names here are unique.
      for (int i = 0; i < list.Count(); ++i)
        if (list.Item(i).FName == arg)
          index = i;
      QVERIFY(index >= 0);
      tree.ToggleFile(index);
    } else if (step.startsWith(QLatin1String("node:"))) {
      // Toggling a node returns false when refused; here all nodes are within the limit.
      QVERIFY(tree.ToggleNode(node(arg)));
    } else {
      tree.SelectAll(arg == QLatin1String("1"));
    }
  }
  QString got;
  for (int n : nodes)
    got += QString::number(tree.Mark(n));
  QCOMPARE(got, marks);
  QCOMPARE(tree.SelectedCount(), selected);
  // Checks the size total against the ten bytes given to every file.
  QCOMPARE(tree.SelectedSize(), qint64(selected * 10));
  // A folder entry is restored exactly when its node is marked.
  for (int i = 0; i < list.Count(); ++i)
    if (list.Type(i) == ftDir)
      QCOMPARE(list.IsSelected(i), tree.Mark(tree.NodeOf(i)) != TZipSelectionTree::mkNone);
}

void TestZipListing::folderLimit_data()
{
  QTest::addColumn<int>("folders");
  QTest::addColumn<bool>("counts");
  // The first row sits exactly at the limit, the second one folder past it.
  QTest::newRow("at the limit") << TZipSelectionTree::kMaxCountedFolders << true;
  QTest::newRow("one above") << TZipSelectionTree::kMaxCountedFolders + 1 << false;
}

void TestZipListing::folderLimit()
{
  QFETCH(int, folders);
  QFETCH(bool, counts);
  TFileTransferList list;
  list.AddItem(QStringLiteral("r"), ftRoot, FDir, FDir, TFileTime(), 0);
  // The root folder entry counts as one of the folders, so the loop below adds folders - 1 more.
  list.AddAndSelectItem(QStringLiteral("./"), ftDir, QString(), QString(), TFileTime(), 0);
  for (int i = 1; i < folders; ++i) {
    const QString p = QStringLiteral("top/f%1").arg(i);
    // Each folder sits under "top", which has no entry of its own but gets a node.
    list.AddAndSelectItem(QStringLiteral("./") + p, ftDir, p, p, TFileTime(), 0);
    // One selected file per folder.
    list.AddItem(QStringLiteral("x"), ftZipFile, p + QStringLiteral("/x"), p + QStringLiteral("/x"), TFileTime(), 0, i,
                 1, 1, false, false, false, true);
  }
  TZipSelectionTree tree(list, false);
  // "top" is the root's first child, and its first child is the folder with the lowest index.
  const int top = tree.Children(0).front();
  const int leaf = tree.Children(top).front();
  QCOMPARE(tree.ShowCounts(), counts);
  // With counts on, top has no files of its own and folders - 1 below it.
  QCOMPARE(tree.Text(top), counts ? QStringLiteral("top (0+%1)").arg(folders - 1) : QStringLiteral("top"));
  // A node with sub-folders is refused above the limit and changes nothing; a leaf always works.
  QCOMPARE(tree.ToggleNode(top), counts);
  QCOMPARE(tree.Mark(top), counts ? TZipSelectionTree::mkNone : TZipSelectionTree::mkAll);
  QCOMPARE(tree.SelectedCount(), counts ? 0 : folders - 1);
  // SelectAll applies above the limit too, so the leaf toggle starts from everything selected.
  tree.SelectAll(true);
  QVERIFY(tree.ToggleNode(leaf));
  QCOMPARE(tree.Mark(leaf), TZipSelectionTree::mkNone);
  QCOMPARE(tree.Mark(top), TZipSelectionTree::mkPart);
  // Only the leaf's single file goes off, leaving top partly selected.
  QCOMPARE(tree.SelectedCount(), folders - 2);
}

TRestoreReport TestZipListing::Restore(const QString& archive, bool perDirectory, const QString& dest, TScript& script,
                                       const std::function<void(TFileTransferList&, TZipSelectionTree&)>& choose,
                                       const std::function<void()>& beforeRun, QStringList* log)
{
  TZipListing listing(script, script);
  TFileTransferList list;
  const TZipListingResult loaded = listing.Load(archive, perDirectory, list);
  // A failed or cancelled load yields a default report, which the callers' comparisons then fail
  // against.
  if (!loaded.Failure.isEmpty() || loaded.Cancelled)
    return {};
  // The tree is built without restoring empty folders, and the choose callback edits the list's
  // selection through it.
  TZipSelectionTree tree(list, false);
  if (choose)
    choose(list, tree);
  // Runs between loading and restoring, so a test can change the archive after it was listed.
  if (beforeRun)
    beforeRun();
  TRestoreRunOptions o;
  o.ZipListing = &list;
  o.Destination = dest;
  // The password accepted while reading names is handed on. For unencrypted names it is empty, and
  // the run asks for itself.
  o.Selection.Password = loaded.Password;
  // The script again answers questions and records progress.
  TRestoreRun run(o, script, script);
  const TRestoreReport report = run.Execute();
  if (log)
    *log = run.Log();
  return report;
}

void TestZipListing::restoreSelected()
{
  const QString zip =
    Write(QStringLiteral("a.zip"),
          BuildZip({Member("top.txt", "top"), Member("docs/one.txt", "one"), Member("docs/two.txt", "two"),
                    Member("../evil.txt", "evil"), Member("empty.txt", ""), Member("pics/p.jpg", "p"),
                    Member("docs/three.txt", "3")}));
  // Two levels that do not exist yet, so the run must create them.
  const QString dest = FDir + QStringLiteral("/out/dest");
  TScript script;
  QStringList log;
  const TRestoreReport r = Restore(
    zip, false, dest, script,
    [](TFileTransferList& list, TZipSelectionTree& tree) {
      // Deselects the single file docs/two.txt.
      for (int i = 0; i < list.Count(); ++i)
        if (list.Item(i).FSource == QLatin1String("docs/two.txt"))
          tree.ToggleFile(i);
      // Turns off the pics node, found from the folder that holds pics/p.jpg.
      tree.ToggleNode(tree.NodeOf(list.IndexOfSourceFile(QStringLiteral("pics/p.jpg"))));
    },
    {}, &log);
  // The refused member is reported, not passed over.
  QCOMPARE(r.Kind, TRestoreReport::rkDetail);
  // Four restored: top.txt, docs/one.txt, empty.txt and docs/three.txt.
  QCOMPARE(r.Restored, 4);
  QCOMPARE(r.Errors, 1);
  QCOMPARE(r.ErrorList, (QStringList{QStringLiteral("Error restoring file: ") + zip,
                                     QStringLiteral("   Illegal file name in archive: ") + zip +
                                       QStringLiteral(":../evil.txt")}));
  // The destination was asked for and made; an unselected folder is not left behind.
  QCOMPARE(script.Prompts.size(), 0);
  // pics is absent because its node was off. three.txt lands in docs with one.txt, though the
  // archive lists it in a separate run.
  QCOMPARE(TreeContents(FDir + QStringLiteral("/out")),
           (QStringList{"dest/", "dest/docs/", "dest/docs/one.txt=one", "dest/docs/three.txt=3",
                        "dest/empty.txt=", "dest/top.txt=top"}));
  QVERIFY(!QFileInfo::exists(FDir + QStringLiteral("/out/evil.txt")));
  QVERIFY(!QFileInfo::exists(FDir + QStringLiteral("/evil.txt")));
  QVERIFY(log.contains(QStringLiteral("Restore files from zip archive: ") + zip));
  // The log names the member's archive path and its destination folder.
  QVERIFY(log.contains(QStringLiteral("  ->  Restore: docs/one.txt to ") + dest + QStringLiteral("/docs")));

  // Everything again: the existing files stay (overwrite "Never") and are reported so.
  const TRestoreReport again = Restore(zip, false, dest, script);
  // Two restored: two.txt and p.jpg, which were skipped the first time. The four files from the
  // first run are not overwritten.
  QCOMPARE(again.Restored, 2);
  QCOMPARE(again.NotOverwritten, 4);
}

void TestZipListing::archiveChanged_data()
{
  QTest::addColumn<QList<TFixMember>>("after");
  QTest::addColumn<QStringList>("tree");
  QTest::addColumn<int>("errors");

  // Each row restores a.txt and dir/b.txt as loaded from the original archive, after the archive
  // is replaced by "after".
  const TFixMember a = Member("a.txt", "aaa"), b = Member("dir/b.txt", "bbb");
  QTest::newRow("unchanged") << QList<TFixMember>{a, b} << QStringList{"a.txt=aaa", "dir/", "dir/b.txt=bbb"} << 0;
  // a.txt moves from index 0 to 2 and is still restored by name.
  QTest::newRow("reordered: found by name")
    << QList<TFixMember>{Member("new.txt", "n"), b, a} << QStringList{"a.txt=aaa", "dir/", "dir/b.txt=bbb"} << 0;
  // b sits at a.txt's old index; the name check keeps the wrong member from being extracted.
  QTest::newRow("other member at the index: found by name")
    << QList<TFixMember>{b, a} << QStringList{"a.txt=aaa", "dir/", "dir/b.txt=bbb"} << 0;
  // x.txt takes a.txt's index and a.txt is gone: one error, while dir/b.txt is still restored.
  QTest::newRow("member gone") << QList<TFixMember>{Member("x.txt", "x"), b} << QStringList{"dir/", "dir/b.txt=bbb"}
                               << 1;
}

void TestZipListing::archiveChanged()
{
  QFETCH(QList<TFixMember>, after);
  QFETCH(QStringList, tree);
  QFETCH(int, errors);
  const QString zip = Write(QStringLiteral("a.zip"), BuildZip({Member("a.txt", "aaa"), Member("dir/b.txt", "bbb")}));
  TScript script;
  const TRestoreReport r =
    Restore(zip, false, FDir + QStringLiteral("/dest"), script, {}, [&] { QVERIFY(WriteAll(zip, BuildZip(after))); });
  QCOMPARE(TreeContents(FDir + QStringLiteral("/dest")), tree);
  QCOMPARE(r.Errors, errors);
  if (errors)
    QCOMPARE(r.ErrorList, (QStringList{QStringLiteral("Error restoring file: ") + zip + QStringLiteral(":a.txt"),
                                       QStringLiteral("   Archive changed since it was loaded - please reload")}));
}

void TestZipListing::linkInDestinationNotFollowed()
{
  const QString zip = Write(QStringLiteral("a.zip"), BuildZip({Member("docs/one.txt", "one"), Member("top.txt", "t")}));
  const QString dest = FDir + QStringLiteral("/dest");
  const QString outside = FDir + QStringLiteral("/outside");
  QVERIFY(QDir().mkpath(dest) && QDir().mkpath(outside));
  // dest/docs is a link to a folder outside the destination.
  QVERIFY(QFile::link(outside, dest + QStringLiteral("/docs")));
  TScript script;
  const TRestoreReport r = Restore(zip, false, dest, script);
  // Nothing was written through the link; docs/one.txt fails instead, and only top.txt is
  // restored.
  QCOMPARE(TreeEntries(outside), QStringList());
  QCOMPARE(r.Restored, 1);
  QCOMPARE(r.Errors, 1);
  // The link is left as it was, not replaced by a real folder.
  QVERIFY(QFileInfo(dest + QStringLiteral("/docs")).isSymLink());
}

void TestZipListing::encryptedMembers_data()
{
  QTest::addColumn<QStringList>("answers");
  QTest::addColumn<bool>("legacy");
  QTest::addColumn<int>("prompts");
  QTest::addColumn<int>("restored");
  QTest::addColumn<QString>("error"); // what the error list's detail line says, or empty

  // One right answer covers both members of the archive.
  QTest::newRow("asked once for both") << QStringList{kPwd} << false << 1 << 2 << QString();
  QTest::newRow("wrong, then right") << QStringList{"no", kPwd} << false << 2 << 2 << QString();
  // Cancelling stops the whole run, so neither member is restored and Stopped is set.
  QTest::newRow("cancel ends the run") << QStringList{"<cancel>"} << false << 1 << 0 << QString();
  // Traditional encryption is reported as unsupported without any password prompt.
  QTest::newRow("legacy encryption is refused, never asked")
    << QStringList{} << true << 0 << 0 << QStringLiteral("Unsupported file format");
}

void TestZipListing::encryptedMembers()
{
  QFETCH(QStringList, answers);
  QFETCH(bool, legacy);
  QFETCH(int, prompts);
  QFETCH(int, restored);
  QFETCH(QString, error);
  TEncryption enc(kPwd, kmAes256);
  // Only the contents are encrypted; the names stay readable, so the listing asks nothing and the
  // run asks at extraction.
  QList<TFixMember> members{FixAes("one.txt", "first", enc), FixAes("two.txt", "second", enc)};
  if (legacy) {
    TFixMember m = FixStored("old.txt", "0123456789ab");
    m.Flags = 1; // traditional encryption: no AES container
    members = {m};
  }
  const QString zip = Write(QStringLiteral("enc.zip"), BuildZip(members));
  TScript script;
  script.Passwords = answers;
  const TRestoreReport r = Restore(zip, false, FDir + QStringLiteral("/dest"), script);
  QCOMPARE(script.Prompts.size(), prompts);
  if (prompts > 0) {
    // The prompt names the first member as archive:member, shortened to 50 characters.
    QCOMPARE(script.Prompts.first(), QStringLiteral("To restore encrypted file:\r\n") +
                                       ShortenPath(zip + QStringLiteral(":one.txt"), 50) +
                                       QStringLiteral("\r\nrequires a password!"));
    // Unlike the prompt for encrypted names, a member prompt offers to skip.
    QVERIFY(script.SkipOffered.first());
  }
  QCOMPARE(r.Restored, restored);
  if (restored)
    QCOMPARE(TreeContents(FDir + QStringLiteral("/dest")), (QStringList{"one.txt=first", "two.txt=second"}));
  // An error is reported as a header line plus one detail line, or not at all.
  QCOMPARE(r.ErrorList.size(), error.isEmpty() ? 0 : 2);
  // value(1) is empty when there is no second line, and every string contains the empty string, so
  // rows without an error pass this check.
  QVERIFY2(r.ErrorList.value(1).contains(error), qPrintable(r.ErrorList.join(QLatin1Char('\n'))));
  // Stopped is set exactly when the script answered with a cancel.
  QCOMPARE(r.Stopped, answers.contains(QStringLiteral("<cancel>")));
}

QTEST_GUILESS_MAIN(TestZipListing)
#include "tst_ziplisting.moc"
