// Opens a log in the text viewer and ends once all of it is shown: run under /usr/bin/time -v
// for the peak memory. Prints the time until the text was complete, the time until the view
// first painted it, and the longest time the window's event loop was held up meanwhile (the
// window does not answer for that long).
//   viewer_load FILE
// Runs on any Qt platform; QT_QPA_PLATFORM=offscreen needs no display.

#include "dialogs/ui/ShowMemo.h"
#include "dialogs/ui/TextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {
// Calls back on every paint of the object it watches.
class TPaintWatch : public QObject {
public:
  std::function<void()> Painted;

protected:
  bool eventFilter(QObject*, QEvent* event) override
  {
    if (event->type() == QEvent::Paint)
      Painted();
    return false;
  }
};
} // namespace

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
  // Showing the file returns before the text is there; it comes in the event loop.
  longestStall = qMax(longestStall, sinceTick.restart());
  TShowTextDialog* viewer = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* v = qobject_cast<TShowTextDialog*>(w))
      viewer = v;
  auto* view = viewer ? viewer->findChild<TTextView*>(QStringLiteral("edText")) : nullptr;
  if (!view)
    return 1;
  const auto complete = [&] {
    return !viewer->IsLoading() && view->Store().LineCount() >= lines + 1 && view->Caret().Line >= lines;
  };
  qint64 shown = -1;
  qint64 painted = -1;
  TPaintWatch watch;
  watch.Painted = [&] {
    if (painted < 0 && complete())
      painted = clock.elapsed();
  };
  view->viewport()->installEventFilter(&watch);
  QTimer done;
  done.setInterval(5);
  QObject::connect(&done, &QTimer::timeout, [&] {
    if (shown < 0 && complete())
      shown = clock.elapsed();
    if (shown >= 0 && painted >= 0)
      app.quit();
  });
  done.start();
  app.exec();
  std::printf(
    "lines %lld, complete after %lld ms, first painted after %lld ms, longest stall of the event loop %lld ms\n",
    static_cast<long long>(lines), static_cast<long long>(shown), static_cast<long long>(painted),
    static_cast<long long>(longestStall));
  return 0;
}
