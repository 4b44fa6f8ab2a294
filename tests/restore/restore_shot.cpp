// Shows one of the restore program's small windows with sample content in a language, to look
// at it under a real window system:
//   restore_shot status|details|timecompare|preview-dirs|preview-sched [lang] [interval|open].
// Used for screenshots (tools/screenshot.sh); no test.

#include "dialogs/ui/ShowMessageDlg.h"
#include "dialogs/ui/StatusWindow.h"
#include "foundation/LangUtils.h"
#include "restore/PreviewModel.h"
#include "restore/SelectionScan.h"
#include "restore/ui/PreviewDlg.h"
#include "restore/ui/TimeCompareDlg.h"

#include <QApplication>
#include <QDateTime>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTranslator>

// argv[1] picks the window, argv[2] the language, and argv[3] an extra value. An unknown or
// missing window name returns 2.
int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  const QString lang = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  // Message texts come from the locale folder next to the program's folder. "Units" and "dialogs"
  // are added for texts the shared code uses.
  InitTextDomains(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/locale"),
                  QStringLiteral("SvRestore"));
  for (const char* d : {"Units", "dialogs"})
    AddTextDomain(QString::fromLatin1(d));
  UseLanguage(lang);
  // Qt's own translations load only when a language is given, so Qt's standard texts follow the
  // chosen language.
  QTranslator qtTexts;
  if (!lang.isEmpty() &&
      qtTexts.load(QStringLiteral("qtbase_") + lang, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);

  // Dialogs belong to a program's main window, as in the program.
  QMainWindow main;
  main.setWindowTitle(QStringLiteral("SvRestore"));
  // The preview is centred on the main window, which then has the program's size.
  if (what.startsWith(QStringLiteral("preview")))
    main.setGeometry(60, 40, 980, 660);
  else
    main.setGeometry(520, 380, 560, 340);
  main.show();

  if (what == QStringLiteral("status")) {
    // A scan on a thread of its own, as the program runs it, until the user cancels.
    TStatusWindow w(&main);
    // The last argument comes from argv[3], 50 when it is not given.
    w.ShowStatus(QPoint(120, 120), svTr("Scanning directories"), svTr("Searching for files"), true,
                 argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 50);
    TStatusProgress& state = w.Progress();
    // The loop runs until the status window's progress state is stopped. The found count grows by
    // 7 each pass, and progress cycles from 0 to kStatusProgressMax.
    QThread* scan = QThread::create([&state] {
      const QString root = QStringLiteral("/media/anna/Backup drive/Savorix schedules/Documents weekly/");
      for (int i = 1; !state.Stopped(); ++i) {
        // The texts a selection scan writes (TSelectionScan).
        state.SetStatus(
          SvFormat("Scan for files in \"%s\"",
                   {root + QStringLiteral("2026-01-%1 full backup/Projects/Customer reports").arg(1 + i % 28)}));
        state.SetInfo(FoundText(i * 7));
        state.SetProgress(i % (kStatusProgressMax + 1));
        QThread::msleep(20);
      }
    });
    QObject::connect(scan, &QThread::finished, &app, [&] { w.CloseStatus(); });
    scan->start();
    // After the event loop ends, the state is stopped before the wait. The thread's loop ends only
    // on Stopped(), so waiting first would never return. The thread is deleted only after it has
    // finished, since it refers to `state` inside `w`.
    const int rc = QApplication::exec();
    w.Progress().Stop();
    scan->wait();
    delete scan;
    return rc;
  }
  if (what == QStringLiteral("details")) {
    // The timer is armed before the box is shown. After 500 ms it clicks btDetails in whichever
    // modal window is active, if it has one.
    if (argc > 3 && QByteArray(argv[3]) == "open")
      QTimer::singleShot(500, [] {
        if (QWidget* box = QApplication::activeModalWidget())
          if (auto* more = box->findChild<QPushButton*>(QStringLiteral("btDetails")))
            more->click();
      });
    DetailInfoDialog(
      QPoint(120, 120), QStringLiteral("SvRestore"), QStringLiteral("12 files copied - 2 errors"), iiError,
      {QStringLiteral("/home/anna/Restore/Projects/2026/report.docx"), QStringLiteral("   Decryption failed"),
       QStringLiteral("Error restoring directory: Projects/2026"), QStringLiteral("   Timestamp could not be set")});
    return 0;
  }
  if (what == QStringLiteral("timecompare")) {
    int tolerance = 2;
    bool ignoreHour = true;
    TTimeCompareDialog dlg(&main);
    // Returns 0 when Execute reports acceptance, 1 otherwise.
    return dlg.Execute(QPoint(120, 120), tolerance, ignoreHour) ? 0 : 1;
  }
  if (what == QStringLiteral("preview-dirs") || what == QStringLiteral("preview-sched")) {
    // A whole directory with security copies included up to a day (newest first, empty folders
    // hidden), or files from scheduled runs grouped by folder.
    const bool sched = what == QStringLiteral("preview-sched");
    const QDate upTo(2026, 3, 9);
    // Each file's time is this noon minus HoursBefore hours; for example, 26 hours gives 10:00 on
    // the previous day.
    const qint64 noon = QDateTime(upTo, QTime(12, 0)).toSecsSinceEpoch();
    struct TSample {
      QString Folder;
      QString Name;
      int HoursBefore;
      qint64 Size;
    };
    const std::vector<TSample> samples =
      sched ? std::vector<TSample>{{"", "docs/report.docx", 2, 88120},     {"", "docs/offer.pdf", 26, 154330},
                                   {"", "mail/inbox.mbox", 4, 52428800},   {"", "docs/letter.odt", 50, 17004},
                                   {"", "C/Users/anna/notes.txt", 6, 734}, {"", "C/Users/anna/todo.txt", 7, 201}}
            : std::vector<TSample>{{"", "budget 2026.xlsx", 5, 48213},
                                   {"", "minutes|draft.docx", 30, 20110},
                                   {"", "notes.txt", 52, 912},
                                   {"Projects", "", 0, 0},
                                   {"Projects/Alpha", "plan.odt", 3, 301522},
                                   {"Projects/Alpha", "logo.png", 80, 1288490},
                                   {"Projects/Beta", "", 0, 0},
                                   {"Photos", "IMG_2041.jpg", 200, 3854112},
                                   {"Photos", "IMG_2042.jpg", 199, 4012876}};
    TRestoreSelection selection;
    // Consecutive samples with the same Folder share one folder entry. A sample with an empty Name
    // adds the folder without files, as for "Projects/Beta". In the scheduled list all Folders are
    // empty, so everything lands in one folder.
    for (const TSample& f : samples) {
      if (selection.Folders.empty() || selection.Folders.back().Path != f.Folder) {
        selection.Folders.emplace_back();
        selection.Folders.back().Path = f.Folder;
      }
      if (!f.Name.isEmpty())
        selection.Folders.back().Files.Append(f.Name, TFileCopyInfo(f.Name, {noon - f.HoursBefore * 3600, 0}, f.Size));
    }
    TPreviewOptions options;
    // Empty folders are hidden only in the directory view.
    options.NotEmpty = !sched;
    TPreviewModel lines = PreviewOfSelection(selection, sched, !sched, options);
    TPreviewDialog dlg(&main);
    // With argv[3], that text is typed into the search field after 300 ms, followed by Find and
    // then Find Next.
    if (argc > 3)
      QTimer::singleShot(300, [&dlg, find = QString::fromLocal8Bit(argv[3])] {
        dlg.edSearch->setText(find);
        dlg.btFind->click();
        dlg.btFindNext->click();
      });
    dlg.Execute(svTr("Files selected for restore"),
                sched ? QStringLiteral("/media/anna/Backup drive/Savorix schedules/Documents weekly")
                      : QStringLiteral("/media/anna/Backup drive/Documents"),
                PreviewSummary(selection, sched ? QDate() : upTo), lines);
    return 0;
  }
  return 2;
}
