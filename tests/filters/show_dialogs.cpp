// Shows the filter or the placeholder dialog with typical contents until it is closed, so
// that they can be looked at on a real display.
#include "FilterDlg.h"
#include "PhDlg.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (which == QLatin1String("filter")) {
    TTextFilter filter(true, true);
    filter.SetFilter(QStringLiteral("*.jpg|*.png|!~*"));
    filter.SetMode(fmInclude);
    TFilterDialog dlg;
    const bool ok = dlg.Execute(QPoint(40, 40), QStringLiteral("Filter for filenames"), QStringLiteral("Restore files"),
                                true, true, filter);
    QTextStream(stdout) << (ok ? FilterDescription(filter) : QStringLiteral("cancelled")) << '\n';
    return 0;
  }
  if (which == QLatin1String("placeholder")) {
    QTextStream(stdout) << ExecutePlaceholderDialog(QPoint(40, 40), ptTime) << '\n';
    return 0;
  }
  QTextStream(stderr) << "usage: show_filter_dialogs filter|placeholder\n";
  return 2;
}
