// The restore program itself, driven to one moment of a restore run for a screenshot under a
// real window system (tools/screenshot.sh); no test. The scene comes from SV_SHOT_SCENE:
//   run       the run paused after its first files (progress, "Continue")
//   password  the password question of an encrypted file
//   details   the final report with errors, its list opened
//   log       the restore log in the text viewer after a run with errors
// The settings (source, destination, mode) are the caller's, as for the program.

#include "foundation/LangUtils.h"
#include "foundation/ui/SvStartup.h"
#include "restore/ui/RestoreMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {
// Calls `step` every 50 ms until it returns true.
void Poll(QObject* context, std::function<bool()> step)
{
  auto* timer = new QTimer(context);
  QObject::connect(timer, &QTimer::timeout, context, [timer, step] {
    if (step())
      timer->deleteLater();
  });
  timer->start(50);
}

QAbstractButton* ButtonOf(QWidget* w, const QString& text)
{
  for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
    if (b->isVisible() && b->text() == text)
      return b;
  return nullptr;
}

// Answers the destination question, then what the scene wants of the rest.
void Drive(TRestoreMainForm* form, const QByteArray& scene)
{
  // The backup's gzip files lie in a sub-folder, where the page does not look for them.
  form->findChild<QAbstractButton*>(QStringLiteral("GzUnPackCB"))->setChecked(true);
  form->findChild<QPushButton*>(QStringLiteral("btRestore"))->click();
  auto answered = std::make_shared<int>(0);
  Poll(form, [form, scene, answered] {
    QWidget* modal = QApplication::activeModalWidget();
    if (*answered == 0 && modal) {
      if (QAbstractButton* yes = ButtonOf(modal, svTr("&Yes"))) {
        yes->click();
        *answered = 1;
      }
      return false;
    }
    if (scene == "run") {
      // Within a larger file, once the bar has moved.
      const auto* bar = form->findChild<QProgressBar*>(QStringLiteral("pbProgress"));
      if (form->findChild<QLabel*>(QStringLiteral("laCount"))->text().isEmpty() || bar->value() < 30)
        return false;
      form->findChild<QToolButton*>(QStringLiteral("btPause"))->click();
      return true;
    }
    if (scene == "password")
      return modal && modal->objectName() == QStringLiteral("PasswordDialog");
    if (modal && modal->objectName() == QStringLiteral("PasswordDialog")) {
      ButtonOf(modal, svTr("&Skip"))->click();
      return false;
    }
    if (modal && !form->Restoring()) {
      if (scene == "details") {
        if (auto* details = modal->findChild<QPushButton*>(QStringLiteral("btDetails")); details && details->isVisible())
          details->click();
        return true;
      }
      modal->close();
      QTimer::singleShot(300, form, [form] { form->findChild<QPushButton*>(QStringLiteral("btLog"))->click(); });
      return true;
    }
    return false;
  });
}
} // namespace

int main(int argc, char** argv)
{
  const QByteArray scene = qgetenv("SV_SHOT_SCENE");
  return RunSuiteProgram(argc, argv,
                         {QStringLiteral("SvRestore"), QStringLiteral(N_("Restore Savora files")), RestoreOptions(),
                          QStringLiteral(N_("[file …]"))},
                         [scene] {
                           auto form = std::make_unique<TRestoreMainForm>();
                           TRestoreMainForm* f = form.get();
                           QTimer::singleShot(800, f, [f, scene] { Drive(f, scene); });
                           return form;
                         });
}
