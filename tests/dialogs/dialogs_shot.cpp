// Shows one of the shared dialogs with sample content, to look at it under a real window
// system: dialogs_shot msg|longmsg|memo|shelldir [X Y], dialogs_shot roots [FOLDER]. Used for
// screenshots (tools/screenshot.sh); no test.

#include "dialogs/ui/ShellDirDlg.h"
#include "dialogs/ui/ShowMemo.h"
#include "dialogs/ui/ShowMessageDlg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <cstdlib>

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  // The temporary folder holds the sample log, folders and settings file, and it is removed when
  // main returns.
  QTemporaryDir tmp;
  // Dialogs belong to a program's main window, as in the programs.
  QMainWindow main;
  main.setWindowTitle(QStringLiteral("SvRestore"));
  main.setGeometry(520, 380, 560, 340);
  main.show();
  // At the screen point of the arguments after the kind, else at a point of its own.
  const QPoint pos = argc > 3 ? QPoint(std::atoi(argv[2]), std::atoi(argv[3])) : QPoint(180, 140);
  if (what == QStringLiteral("longmsg")) {
    QStringList lines;
    // One very long path line followed by 200 error lines tests how the dialog copes with both
    // width and height.
    lines << QStringLiteral("/srv/backup/") + QString(300, QLatin1Char('x')) + QStringLiteral(".gze");
    for (int i = 1; i <= 200; ++i)
      lines << QStringLiteral("  *** /home/anna/Documents/report-%1.docx.gze: Decryption failed").arg(i);
    ErrorDialog(pos, lines.join(QLatin1Char('\n')));
    return 0;
  }
  if (what == QStringLiteral("roots")) {
    TShellDirDialog dlg(&main);
    QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::homePath();
    // Exits 0 when the dialog is accepted and 1 otherwise, so a script can tell the outcome.
    return dlg.Execute(QString(), false, false, QString(), folder) ? 0 : 1;
  }
  if (what == QStringLiteral("msg")) {
    // The dialog's answer becomes the exit status.
    return ConfirmYesNoCancel(pos,
                              QStringLiteral("The destination folder is not empty:\n/home/anna/Restore/Documents\n\n"
                                             "Restore the files into it anyway?"));
  }
  if (what == QStringLiteral("memo")) {
    const QString log = tmp.filePath(QStringLiteral("SvRestore.log"));
    // The sample log is copied from the source tree named by SV_SOURCE_DIR, so the viewer shows
    // content only when that variable points at it.
    QFile::copy(QString::fromLocal8Bit(qgetenv("SV_SOURCE_DIR")) + QStringLiteral("/tests/data/dialogs/restore.log"), log);
    TTextViewRequest r;
    r.Title = QStringLiteral("SvRestore");
    r.FileName = log;
    r.PrevSectionHint = QStringLiteral("Previous section");
    r.NextSectionHint = QStringLiteral("Next section");
    r.SectionMarker = QStringLiteral("SvRestore");
    r.PrevErrorHint = QStringLiteral("Previous error");
    r.NextErrorHint = QStringLiteral("Next error");
    r.ErrorMarker = QStringLiteral("  *** ");
    r.Filter = QStringLiteral("Log files|*.log|all|*.*");
    r.Pos = QPoint(60, 40);
    r.Line = 13;
    r.Modal = true;
    ShowTextFile(&main, r);
    return 0;
  }
  if (what == QStringLiteral("shelldir")) {
    // A small tree of folders and three files of 12345 bytes gives the dialog's file view entries
    // and sizes to show.
    for (const char* d : {"Backup/2025", "Backup/2026/January", "Backup/2026/February", "Music", "Photos/Holidays"})
      QDir().mkpath(tmp.filePath(QString::fromLatin1(d)));
    for (const char* f : {"Backup/2026/notes.txt", "Backup/2026/report.docx.gze", "Backup/2026/photos.zip"}) {
      QFile file(tmp.filePath(QString::fromLatin1(f)));
      file.open(QIODevice::WriteOnly);
      file.write(QByteArray(12345, 'x'));
    }
    TShellDirDialog dlg(&main);
    QString folder = tmp.filePath(QStringLiteral("Backup/2026"));
    const QString ini = tmp.filePath(QStringLiteral("shot.ini"));
    QFile f(ini);
    f.open(QIODevice::WriteOnly);
    // These settings are written before LoadSettings reads them, so the dialog opens with the file
    // view on and at a fixed position.
    f.write("[DirDialog]\nFileview=1\nTop=40\nLeft=40\n");
    f.close();
    dlg.LoadSettings(ini, QStringLiteral("DirDialog"));
    return dlg.Execute(QString(), false, true, tmp.filePath(QStringLiteral("Backup")), folder) ? 0 : 1;
  }
  // An unknown or missing kind exits with 2 without showing a dialog.
  return 2;
}
