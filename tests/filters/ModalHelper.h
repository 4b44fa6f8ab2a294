#pragma once
// Acting on modal dialogs from a test: the dialog's exec() runs its own event loop, so the
// test's steps are queued to run once the next modal window is up.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Runs `action` on the next modal window that opens. If none opens within five seconds, the
// window that is modal then is rejected so the test cannot hang; *result stays false.
inline std::shared_ptr<bool> OnNextModal(std::function<void(QWidget*)> action)
{
  auto ran = std::make_shared<bool>(false);
  QWidget* before = QApplication::activeModalWidget();
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [=] {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w != before && w->isVisible()) {
      timer->stop();
      timer->deleteLater();
      *ran = true;
      action(w);
    } else if (++*tries > 500) {
      timer->stop();
      timer->deleteLater();
      if (w)
        w->close();
    }
  });
  timer->start();
  return ran;
}
