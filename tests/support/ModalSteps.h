#pragma once
// Acting on modal dialogs from a test: exec() runs its own event loop, so a step is queued to
// run once the next modal window is up. A step that never finds its window closes whatever is
// modal then, so a broken dialog fails the test instead of hanging it.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

struct TModalStep {
  bool Ran = false;
};

// Owns the timers of the steps still waiting, so that a test can drop them when it ends: a
// step left over from a failed test must not act in the next one.
inline QObject& ModalStepOwner()
{
  static QObject owner;
  return owner;
}

inline void CancelModalSteps()
{
  qDeleteAll(ModalStepOwner().findChildren<QTimer*>(Qt::FindDirectChildrenOnly));
}

inline std::shared_ptr<TModalStep> OnNextModal(std::function<void(QWidget*)> action, int timeoutMs = 5000)
{
  auto step = std::make_shared<TModalStep>();
  // Tracked, not just compared: the next dialog may be made at the address of this one.
  const QPointer<QWidget> before = QApplication::activeModalWidget();
  auto* timer = new QTimer(&ModalStepOwner());
  auto waited = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [=] {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w != before && w->isVisible()) {
      timer->stop();
      timer->deleteLater();
      step->Ran = true;
      // Mnemonics and shortcuts only reach an active window; on a busy machine the dialog
      // can be visible before the window system has activated it.
      w->activateWindow();
      if (!QTest::qWaitForWindowActive(w, 2000))
        qWarning("the modal window did not become active; keys may not reach it");
      action(w);
    } else if ((*waited += 10) > timeoutMs) {
      timer->stop();
      timer->deleteLater();
      if (w)
        w->close();
    }
  });
  timer->start();
  return step;
}

template <class T>
T* Child(QWidget* w, const char* name)
{
  return w->findChild<T*>(QString::fromLatin1(name));
}

// The message of the suite's message dialog (its text area), else the first visible, non-empty
// label of a dialog.
inline QString MessageText(QWidget* dlg)
{
  if (const auto* text = dlg->findChild<QTextEdit*>(QStringLiteral("edMessage")))
    return text->toPlainText();
  for (QLabel* l : dlg->findChildren<QLabel*>())
    if (!l->text().isEmpty() && l->isVisible())
      return l->text();
  return QString();
}

// Clicks the visible button with this caption; fails the test when there is none.
inline void Click(QWidget* dlg, const QString& caption)
{
  for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>())
    if (b->isVisible() && b->text() == caption) {
      b->click();
      return;
    }
  QFAIL(qPrintable("no button " + caption));
}
