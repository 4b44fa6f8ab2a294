// Shows the filter or the placeholder dialog with typical contents until it is closed, so
// that they can be looked at on a real display:
//   show_filter_dialogs filter|placeholder|mail [X Y]
// at the screen point X, Y (40, 40 when not given; -1 -1 centres on the program's window).
#include "filters/ui/FilterDlg.h"
#include "filters/ui/PhDlg.h"

#include <QApplication>
#include <QMainWindow>
#include <QTextStream>
#include <cstdlib>

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  const QPoint pos = argc > 3 ? QPoint(std::atoi(argv[2]), std::atoi(argv[3])) : QPoint(40, 40);
  // Dialogs belong to a program's window, as in the programs.
  QMainWindow main;
  main.setWindowTitle(QStringLiteral("SvRestore"));
  main.setGeometry(300, 200, 560, 340);
  main.show();
  if (which == QLatin1String("filter")) {
    TTextFilter filter(true, true);
    filter.SetFilter(QStringLiteral("*.jpg|*.png|!~*"));
    filter.SetMode(fmInclude);
    TFilterDialog dlg;
    const bool ok =
      dlg.Execute(pos, QStringLiteral("Filter for filenames"), QStringLiteral("Restore files"), true, true, filter);
    QTextStream(stdout) << (ok ? FilterDescription(filter) : QStringLiteral("cancelled")) << '\n';
    return 0;
  }
  if (which == QLatin1String("placeholder")) {
    QTextStream(stdout) << ExecutePlaceholderDialog(pos, ptTime) << '\n';
    return 0;
  }
  if (which == QLatin1String("mail")) {
    QTextStream(stdout) << ExecutePlaceholderDialog(
                             pos, ptMail,
                             QStringLiteral("the report mail of the nightly backup of the office computers"))
                        << '\n';
    return 0;
  }
  QTextStream(stderr) << "usage: show_filter_dialogs filter|placeholder|mail [X Y]\n";
  return 2;
}
