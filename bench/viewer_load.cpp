// Opens a log in the text viewer and ends once all of it is shown: run under /usr/bin/time -v
// for the peak memory. Prints the time until the text was complete and the longest time the
// window's event loop was held up meanwhile (the window does not answer for that long).
//   viewer_load FILE
// Runs on any Qt platform; QT_QPA_PLATFORM=offscreen needs no display.

#include "dialogs/ui/ShowMemo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: viewer_load FILE\n");
    return 2;
  }
  const QString name = QString::fromLocal8Bit(argv[1]);
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  qint64 lines = 0;
  while (!f.atEnd())
    lines += f.read(1 << 20).count('\n');
  f.close();

  QElapsedTimer clock;
  QElapsedTimer sinceTick;
  qint64 longestStall = 0;
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] { longestStall = qMax(longestStall, sinceTick.restart()); });
  clock.start();
  sinceTick.start();
  tick.start();
  TTextViewRequest r;
  r.Title = QStringLiteral("viewer_load");
  r.FileName = name;
  ShowTextFile(nullptr, r);
  // Showing the file may return before the text is complete; the event loop fills it.
  longestStall = qMax(longestStall, sinceTick.restart());
  QPlainTextEdit* edit = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* e = w->findChild<QPlainTextEdit*>(QStringLiteral("edText")))
      edit = e;
  if (!edit)
    return 1;
  QTimer done;
  done.setInterval(5);
  QObject::connect(&done, &QTimer::timeout, [&] {
    if (edit->document()->blockCount() >= lines + 1 && edit->textCursor().blockNumber() >= lines)
      app.quit();
  });
  done.start();
  app.exec();
  std::printf("lines %lld, complete after %lld ms, longest stall of the event loop %lld ms\n",
              static_cast<long long>(lines), static_cast<long long>(clock.elapsed()),
              static_cast<long long>(longestStall));
  return 0;
}
