// Shows one of the restore program's small windows with sample content in a language, to look
// at it under a real window system: restore_shot status|details|timecompare [lang] [interval|open].
// Used for screenshots (tools/screenshot.sh); no test.

#include "dialogs/ui/ShowMessageDlg.h"
#include "dialogs/ui/StatusWindow.h"
#include "foundation/LangUtils.h"
#include "restore/ui/TimeCompareDlg.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTranslator>

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  const QString lang = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  InitTextDomains(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/locale"),
                  QStringLiteral("SvRestore"));
  for (const char* d : {"Units", "dialogs"})
    AddTextDomain(QString::fromLatin1(d));
  UseLanguage(lang);
  QTranslator qtTexts;
  if (!lang.isEmpty() &&
      qtTexts.load(QStringLiteral("qtbase_") + lang, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);

  // Dialogs belong to a program's main window, as in the program.
  QMainWindow main;
  main.setWindowTitle(QStringLiteral("SvRestore"));
  main.setGeometry(520, 380, 560, 340);
  main.show();

  if (what == QStringLiteral("status")) {
    // A scan on a thread of its own, as the program runs it, until the user cancels.
    TStatusWindow w(&main);
    w.ShowStatus(QPoint(120, 120), svTr("Scanning directories"), svTr("Searching for files"), true,
                 argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 50);
    TStatusProgress& state = w.Progress();
    QThread* scan = QThread::create([&state] {
      const QString root = QStringLiteral("/media/anna/Backup drive/Savorix schedules/Documents weekly/");
      for (int i = 1; !state.Stopped(); ++i) {
        state.SetStatus(root + QStringLiteral("2026-01-%1 full backup/Projects/Customer reports").arg(1 + i % 28));
        state.SetInfo(svTr("Found: ") + SvFormat("%u files", {unsigned(i * 7)}));
        state.SetProgress(i % (kStatusProgressMax + 1));
        QThread::msleep(20);
      }
    });
    QObject::connect(scan, &QThread::finished, &app, [&] { w.CloseStatus(); });
    scan->start();
    const int rc = QApplication::exec();
    w.Progress().Stop();
    scan->wait();
    delete scan;
    return rc;
  }
  if (what == QStringLiteral("details")) {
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
    return dlg.Execute(QPoint(120, 120), tolerance, ignoreHour) ? 0 : 1;
  }
  return 2;
}
