// The text viewer on a restore log: jumping between sections and errors, searching, deleting
// text and the file, a missing file, its view settings, and printed pages.

#include "ModalSteps.h"
#include "TestSupport.h"
#include "dialogs/TextSearch.h"
#include "dialogs/ui/ShowMemo.h"
#include "dialogs/ui/TextView.h"
#include "foundation/IniFileUtils.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
// Returns the first top-level widget that is a TShowTextDialog, or nullptr if there is none; the
// tests call ShowTextFile and then find its window this way.
TShowTextDialog* Viewer()
{
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* v = qobject_cast<TShowTextDialog*>(w))
      return v;
  return nullptr;
}

} // namespace

// Each test gets a fresh copy of the restore log from init. Cleanup deletes any viewer still open,
// so no window carries over from one test to the next.
class TestShowMemo : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void sectionsAndErrors();
  void search();
  void deleteSelectedText();
  void deleteAfterTheLogGrew();
  void largeLogKeepsTheWindowResponsive();
  void deleteFile();
  void errorTextIsNeverSaved();
  void missingFile();
  void viewSettings();
  void printedPages();
  void fileDialogFilter();

private:
  TTextViewRequest Request() const
  {
    TTextViewRequest r;
    r.Title = QStringLiteral("SvRestore");
    r.FileName = FLog;
    r.PrevSectionHint = QStringLiteral("Previous section");
    r.NextSectionHint = QStringLiteral("Next section");
    r.SectionMarker = QStringLiteral("SvRestore");
    r.PrevErrorHint = QStringLiteral("Previous error");
    r.NextErrorHint = QStringLiteral("Next error");
    r.ErrorMarker = QStringLiteral("  *** ");
    r.Filter = QStringLiteral("Log files|*.log|all|*.*");
    r.Line = 1;
    return r;
  }
  // The viewer reads its file in the background; the tests look at it once that is done.
  TShowTextDialog* Open(const TTextViewRequest& r)
  {
    ShowTextFile(nullptr, r);
    TShowTextDialog* v = Viewer();
    // A timeout does not end the test here: it only warns and still returns the viewer. A null
    // viewer skips the wait entirely.
    if (v && !QTest::qWaitFor([v] { return !v->IsLoading(); }, 20000))
      qWarning("the viewer did not finish loading");
    return v;
  }
  // Caret().Line counts from zero, so one is added to match the numbers shown in lbLine, as in "
  // Line: 1 of 21".
  int CaretLine(TShowTextDialog* v) { return int(Child<TTextView>(v, "edText")->Caret().Line) + 1; }
  QString Selected(TShowTextDialog* v) { return Child<TTextView>(v, "edText")->SelectedText(); }
  void Press(TShowTextDialog* v, const char* button) { Child<QToolButton>(v, button)->click(); }

  // The directory lives as long as the test object, so every test shares it, and files made by one
  // test (folder.log, SvRestore.ini, out.pdf) stay for the later ones.
  QTemporaryDir FDir;
  QString FLog;
};

void TestShowMemo::init()
{
  FLog = FDir.filePath("SvRestore.log");
  // QFile::copy does not replace an existing file, so the copy left by the previous test is
  // removed first.
  QFile::remove(FLog);
  QVERIFY(QFile::copy(DataPath("dialogs/restore.log"), FLog));
  // Owner read and write are set so the tests that delete text or the file can change the copy,
  // whatever the data file's own permissions are.
  QFile::setPermissions(FLog, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestShowMemo::cleanup()
{
  // Runs before the viewer is deleted. When no viewer is open, Viewer() gives nullptr and the
  // delete does nothing.
  CancelModalSteps();
  delete Viewer();
}

void TestShowMemo::sectionsAndErrors()
{
  TShowTextDialog* v = Open(Request());
  QVERIFY(v && v->isVisible());
  // The title is the request's Title followed by the file name in square brackets.
  QCOMPARE(v->windowTitle(), "SvRestore [" + FLog + "]");
  const auto* line = Child<QLabel>(v, "lbLine");
  const auto* message = Child<QLabel>(v, "lbMessage");
  QCOMPARE(line->text(), QStringLiteral(" Line: 1 of 21"));

  // The log's sections begin on lines 1, 9 and 17; its errors are on lines 5, 13 and 15.
  for (int expected : {1, 9, 17}) {
    Press(v, "btNextSection");
    QCOMPARE(CaretLine(v), expected);
    QCOMPARE(Selected(v), QStringLiteral("SvRestore"));
    QVERIFY(message->text().isEmpty());
  }
  Press(v, "btNextSection");
  QCOMPARE(CaretLine(v), 21);
  QCOMPARE(message->text(), QStringLiteral("No further sections!"));
  QCOMPARE(line->text(), QStringLiteral(" Line: 21 of 21"));

  for (int expected : {15, 13, 5}) {
    Press(v, "btPrevError");
    QCOMPARE(CaretLine(v), expected);
    QCOMPARE(Selected(v), QStringLiteral("  *** "));
    QVERIFY(message->text().isEmpty());
  }
  Press(v, "btPrevError");
  QCOMPARE(CaretLine(v), 1);
  QCOMPARE(message->text(), QStringLiteral("No further errors!"));
  // A successful find clears the message left by the failed one.
  Press(v, "btNextError");
  QCOMPARE(CaretLine(v), 5);
  QVERIFY(message->text().isEmpty());
  QCOMPARE(Child<QToolButton>(v, "btNextError")->toolTip(), QStringLiteral("Next error"));
}

void TestShowMemo::search()
{
  TTextViewRequest r = Request();
  r.Line = 0; // the last line
  TShowTextDialog* v = Open(r);
  QCOMPARE(CaretLine(v), 21);
  // Ctrl+F on the text opens a TFindDialog as a child of the viewer, which is why findChild on the
  // viewer finds it.
  QTest::keyClick(Child<TTextView>(v, "edText"), Qt::Key_F, Qt::ControlModifier);
  auto* find = v->findChild<TFindDialog*>();
  QVERIFY(find && find->isVisible());
  QVERIFY(find->rbUp->isChecked()); // from the end of a log, searching goes up
  find->edFind->setText(QStringLiteral("crc"));
  find->btFindNext->click();
  QCOMPARE(CaretLine(v), 15);
  QCOMPARE(Selected(v), QStringLiteral("CRC"));

  // F3 repeats upwards and finds nothing more; Shift+F3 goes the other way.
  QString notFound;
  // The not-found box is modal; the handler records its text and closes it so that the key click
  // can return.
  OnNextModal([&](QWidget* dlg) {
    notFound = MessageText(dlg);
    dlg->close();
  });
  QTest::keyClick(find, Qt::Key_F3);
  QCOMPARE(notFound, QStringLiteral("\"crc\" not found!"));
  QCOMPARE(CaretLine(v), 15);

  find->cbMatchCase->setChecked(true);
  find->edFind->setText(QStringLiteral("Restore"));
  QTest::keyClick(find, Qt::Key_F3, Qt::ShiftModifier);
  QCOMPARE(CaretLine(v), 17);
  QCOMPARE(Selected(v), QStringLiteral("Restore"));
}

void TestShowMemo::deleteSelectedText()
{
  TShowTextDialog* v = Open(Request());
  auto* edit = Child<TTextView>(v, "edText");
  // Select lines 2 to 8 (the rest of the first run).
  edit->Select({1, 0}, {8, 0});
  QString question;
  OnNextModal([&](QWidget* dlg) {
    question = MessageText(dlg);
    Click(dlg, "&Yes");
  });
  // Delete first asks; the text and file change only after the "&Yes" click in the handler.
  QTest::keyClick(edit, Qt::Key_Delete);
  QCOMPARE(question, QStringLiteral("Delete selected text?"));

  const QByteArray bytes = ReadAll(FLog);
  // The saved file must begin with these three bytes; mid(3) skips them before the rest is decoded
  // as UTF-8.
  QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
  const QString saved = QString::fromUtf8(bytes.mid(3));
  QVERIFY(saved.startsWith(QStringLiteral("SvRestore 64 bit (6.0.1.1)\nSvRestore 64 bit (6.0.1.1)\n  ==> Start: 13.12")));
  // Non-ASCII text keeps its form through the save.
  QVERIFY(saved.contains(QStringLiteral("Grüße ***.jpg")));
  // 21 lines minus the 7 deleted leaves 14, and the shown text equals what was written.
  QCOMPARE(edit->Store().LineCount(), 14);
  QCOMPARE(edit->Store().Text(), saved);
  // The caret sits where the deleted range began.
  QCOMPARE(edit->Caret(), TTextPos({1, 0}));

  // Answering no keeps everything.
  edit->SelectAll();
  // With a selection, btDelete deletes text, not the file; answering No leaves the file byte for
  // byte as saved.
  OnNextModal([&](QWidget* dlg) { Click(dlg, "&No"); });
  Press(v, "btDelete");
  QCOMPARE(QString::fromUtf8(ReadAll(FLog).mid(3)), saved);
}

void TestShowMemo::deleteAfterTheLogGrew()
{
  // A run appends to its log while the log is shown: deleting lines from the text read before
  // must not write over the lines appended since.
  TShowTextDialog* v = Open(Request());
  auto* edit = Child<TTextView>(v, "edText");
  // before is the file as the viewer read it; the append below makes the file differ from the
  // shown text.
  const QByteArray before = ReadAll(FLog);
  edit->Select({1, 0}, {8, 0});
  {
    QFile log(FLog);
    QVERIFY(log.open(QIODevice::Append));
    log.write("  *** appended by the run\n");
  }
  QString said;
  OnNextModal([&](QWidget* dlg) {
    // The inner handler is registered inside the outer one, so it catches the second box: the one
    // that appears after Yes.
    OnNextModal([&](QWidget* info) {
      said = MessageText(info);
      info->close();
    });
    Click(dlg, "&Yes");
  });
  QTest::keyClick(edit, Qt::Key_Delete);
  // The file is the old bytes plus the appended line, so nothing was deleted and nothing was
  // overwritten.
  QCOMPARE(ReadAll(FLog), before + "  *** appended by the run\n");
  QVERIFY2(said.contains("was changed since it was shown"), qPrintable(said));
  // Read again: the appended line is shown, and deleting now works on what the file holds.
  QVERIFY(QTest::qWaitFor([v] { return !v->IsLoading(); }, 20000));
  QVERIFY(edit->Store().Text().contains("appended by the run"));
  // The same selection now applies to the re-read text, and the save keeps the appended line at
  // the end.
  edit->Select({1, 0}, {8, 0});
  OnNextModal([&](QWidget* dlg) { Click(dlg, "&Yes"); });
  QTest::keyClick(edit, Qt::Key_Delete);
  const QString saved = QString::fromUtf8(ReadAll(FLog).mid(3));
  QVERIFY(saved.endsWith("  *** appended by the run\n"));
  QCOMPARE(edit->Store().Text(), saved);
}

void TestShowMemo::largeLogKeepsTheWindowResponsive()
{
  // Some megabytes of log: the window's events go on while it is read and shown, and in the end
  // all of it is there, the caret on its last line.
  QByteArray log;
  // Each line ends in "\r\n". The final line break leaves an empty line after the last entry, so
  // the store holds lines + 1 lines, and Line = 0 puts the caret on that last, empty line.
  const int lines = 120000;
  for (int i = 0; i < lines; ++i)
    log += "2026-12-13 11:00:00  /home/anna/Documents/report-" + QByteArray::number(i) + ".docx.gze  restored\r\n";
  QVERIFY(WriteAll(FLog, log));
  int ticks = 0;
  QTimer tick;
  // A zero-interval timer fires whenever the event loop runs; more than three ticks during loading
  // show the loop was not blocked.
  connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(0);
  TTextViewRequest r = Request();
  r.Line = 0;
  ShowTextFile(nullptr, r);
  TShowTextDialog* v = Viewer();
  // Right after ShowTextFile returns, the viewer must still be loading, so the read happens after
  // the call has returned.
  QVERIFY(v && v->IsLoading());
  const int ticksAtStart = ticks;
  QVERIFY(QTest::qWaitFor([v] { return !v->IsLoading(); }, 60000));
  QVERIFY2(ticks - ticksAtStart > 3, "the event loop ran while the log was loading");
  auto* edit = Child<TTextView>(v, "edText");
  QCOMPARE(edit->Store().LineCount(), lines + 1);
  // Line() is zero-based, and the compared text has no "\r", so line ends are removed from the
  // stored lines.
  QCOMPARE(edit->Store().Line(lines - 1),
           QStringLiteral("2026-12-13 11:00:00  /home/anna/Documents/report-%1.docx.gze  restored").arg(lines - 1));
  QCOMPARE(CaretLine(v), lines + 1);
}

void TestShowMemo::deleteFile()
{
  TTextViewRequest r = Request();
  // A modal viewer keeps ShowTextFile from returning until it closes, so every step runs in the
  // handler that receives the viewer itself.
  r.Modal = true;
  QString question;
  bool closed = false;
  OnNextModal([&](QWidget* viewer) {
    // A modal viewer also loads in the background, so the wait happens inside the handler.
    QVERIFY(QTest::qWaitFor([viewer] { return !static_cast<TShowTextDialog*>(viewer)->IsLoading(); }, 20000));
    OnNextModal([&](QWidget* dlg) {
      question = MessageText(dlg);
      Click(dlg, "&Yes");
    });
    Child<QToolButton>(viewer, "btDelete")->click(); // nothing selected: the file
    // Read right after the click: deleting the file must close the viewer within that click.
    closed = !viewer->isVisible();
  });
  ShowTextFile(nullptr, r);
  QCOMPARE(question, "Delete file \"" + FLog + "\"?");
  QVERIFY(!QFileInfo::exists(FLog));
  QVERIFY(closed); // a modal viewer closes with its file
  // Once ShowTextFile has returned, no top-level viewer remains.
  QVERIFY(!Viewer()); // and is freed
}

void TestShowMemo::errorTextIsNeverSaved()
{
  // A folder exists but cannot be read as a file: the viewer shows an error line instead.
  const QString folder = FDir.filePath("folder.log");
  QVERIFY(QDir().mkpath(folder));
  TTextViewRequest r = Request();
  r.FileName = folder;
  TShowTextDialog* v = Open(r);
  auto* edit = Child<TTextView>(v, "edText");
  // Instead of file content, the store holds an error line naming the folder.
  QVERIFY(edit->Store().Text().startsWith("*** Error loading file: \"" + folder + "\""));
  edit->SelectAll();
  // The step would answer Yes to any box. Since it has not run after the 400 ms wait, Delete on
  // the error text asked nothing and the folder stays.
  auto step = OnNextModal([](QWidget* dlg) { Click(dlg, "&Yes"); }, 300);
  Press(v, "btDelete");
  QTest::qWait(400);
  QVERIFY(!step->Ran);
  QVERIFY(QFileInfo(folder).isDir());
}

void TestShowMemo::missingFile()
{
  TTextViewRequest r = Request();
  r.FileName = FDir.filePath("never.log");
  QString error;
  // For a missing file a message box appears; closing it lets ShowTextFile return.
  OnNextModal([&](QWidget* dlg) {
    error = MessageText(dlg);
    dlg->close();
  });
  ShowTextFile(nullptr, r);
  QCOMPARE(error, "File: \"" + r.FileName + "\" not found!");
  // Either no viewer was made, or it was never shown.
  QVERIFY(!Viewer() || !Viewer()->isVisible());
}

void TestShowMemo::viewSettings()
{
  const QString ini = FDir.filePath("SvRestore.ini");
  {
    // The key in "Config" must survive the viewer writing its own "View" keys to the same file.
    auto f = TUnicodeIniFile::CreateForWrite(ini);
    f->WriteString("Config", "Top", "10");
    QVERIFY(f->Close().isEmpty());
  }
  TTextViewRequest r = Request();
  r.IniName = ini;
  TShowTextDialog* v = Open(r);
  v->resize(720, 410);
  v->move(60, 40);
  QFont font = Child<TTextView>(v, "edText")->font();
  font.setPointSize(13);
  font.setBold(true);
  Child<TTextView>(v, "edText")->setFont(font);
  // Deleting the viewer writes its size, font size and font style to the IniName file.
  delete v;

  const auto read = TUnicodeIniFile::CreateForRead(ini);
  QCOMPARE(read->ReadInteger("View", "Width", 0), 720);
  QCOMPARE(read->ReadInteger("View", "Height", 0), 410);
  QCOMPARE(read->ReadInteger("View", "FontSize", 0), 13);
  QCOMPARE(read->ReadInteger("View", "FontStyle", 0), int(fsBold));
  QCOMPARE(read->ReadString("Config", "Top"), QStringLiteral("10"));

  // A new viewer with the same IniName takes its size, position and font from that file.
  v = Open(r);
  QCOMPARE(v->size(), QSize(720, 410));
  QCOMPARE(v->pos(), QPoint(60, 40));
  QCOMPARE(Child<TTextView>(v, "edText")->font().pointSize(), 13);
  QVERIFY(Child<TTextView>(v, "edText")->font().bold());
}

void TestShowMemo::printedPages()
{
  TShowTextDialog* v = Open(Request());
  QStringList lines;
  for (int i = 0; i < 150; ++i)
    lines << QStringLiteral("line %1").arg(i);
  lines << QString(400, u'x'); // broken into continuation lines, not cut off
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(QPageSize::A4));
  const QString pdf = FDir.filePath("out.pdf");
  printer.setOutputFileName(pdf);
  // PrintLines writes the lines through the printer, here to a PDF file.
  QVERIFY(v->PrintLines(printer, lines));
  const QByteArray bytes = ReadAll(pdf);
  QVERIFY(bytes.startsWith("%PDF"));

  // perPage is how many one-character lines LayoutPrintPages puts on its first page with this
  // geometry, using a predicate that accepts every line.
  TPrintGeometry g;
  g.PaperHeight = 2970;
  g.LineHeight = PrintFontHeight(10);
  const int perPage = static_cast<int>(LayoutPrintPages(QStringList(200, QStringLiteral("x")), g,
                                                        [](const QString&) { return true; }).first().Lines.size());
  QVERIFY(perPage > 10 && perPage < 150);
  // Counts "/Type /Page" entries not followed by "s", so the "/Pages" tree node is not counted.
  const int pages = static_cast<int>(QString::fromLatin1(bytes).count(QRegularExpression("/Type\\s*/Page[^s]")));
  // 150 short lines plus 3 lines for the long one make 153. Dividing with rounding up, for example
  // with perPage 60: (153 + 59) / 60 = 3 pages.
  QCOMPARE(pages, (150 + 3 + perPage - 1) / perPage);
}

void TestShowMemo::fileDialogFilter()
{
  // Label and pattern pairs separated by "|" become "label (patterns)" joined by ";;". "*.*"
  // becomes "*", and ";" between patterns becomes a space.
  QCOMPARE(FileDialogFilter("Log files|*.log|all|*.*"), QStringLiteral("Log files (*.log);;all (*)"));
  QCOMPARE(FileDialogFilter("Text|*.txt;*.log"), QStringLiteral("Text (*.txt *.log)"));
}

QTEST_MAIN(TestShowMemo)
#include "tst_showmemo.moc"
