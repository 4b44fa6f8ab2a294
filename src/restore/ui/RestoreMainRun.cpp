// The restore run of the main window: "Restore" / "Stop", "Pause", the run's questions, what it
// shows while it works, its final report and log, and opening a file for viewing.
#include "restore/ui/RestoreMain.h"

#include "dialogs/ui/PasswordDlg.h"
#include "dialogs/ui/ShowMessageDlg.h"
#include "engine/PathUtils.h"
#include "engine/GzipFormat.h"
#include "engine/ZipRead.h"
#include "foundation/HelpUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/HistoryCombo.h"
#include "restore/PreviewModel.h"
#include "restore/ui/FileListModel.h"
#include "restore/ui/RestoreWidgets.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

// FRunActive is set only once the thread's Start succeeds and is cleared first thing in
// RunFinished, so a run that failed to start never counts as active.
bool TRestoreMainForm::Restoring() const
{
  return FRunActive;
}

void TRestoreMainForm::btRestoreClick()
{
  // The same button starts and stops: while a run is active a click only stops it.
  if (Restoring()) {
    StopRun();
    return;
  }
  if (FZipPage)
    return;
  // The target is stored in the history without its trailing slash, and the edit text is set again
  // after ShowHistory so the combo still shows it exactly as typed.
  const QString target = cbTarget->currentText().trimmed();
  if (!target.isEmpty()) {
    FSet.TargetHistory.Add(WithoutSlash(target));
    ShowHistory(cbTarget, FSet.TargetHistory);
    cbTarget->setEditText(target);
  }
  FSet.SourceHistory.Add(FSource);
  {
    // The blocker keeps handlers on edFolder from reacting to the list and text being reset here,
    // as if the user had chosen a source.
    const QSignalBlocker block(edFolder);
    ShowHistory(edFolder, FSet.SourceHistory);
    edFolder->setEditText(FSource);
  }
  StartRun(RunOptions(), false);
}

TRestoreRunOptions TRestoreMainForm::RunOptions() const
{
  TRestoreRunOptions o;
  o.Mode = TRestoreMode(FRMode);
  o.Source = FSource;
  // Names are collected only for a folder source in files mode; in other modes, or with a source
  // inside a zip, the list stays empty.
  if (FRMode == rmFiles && !FSourceInZip) {
    for (const QModelIndex& i : lvFiles->selectionModel()->selectedRows())
      o.Names << FFileModel->fileName(i);
  }
  o.Destination = cbTarget->currentText().trimmed();
  o.Selection = SelectionOptions();
  // When neither Always nor Older is checked, the mode falls back to never overwriting.
  o.Overwrite.Mode = rbAlways->isChecked() ? omAlways : rbOlder->isChecked() ? omOlder : omNever;
  o.Overwrite.DeltaTime = FSet.DeltaTime;
  o.Overwrite.DstIgnore = FSet.DstIgnore;
  o.Overwrite.OverwriteProtected = cbProtected->isChecked();
  o.CreationTime = cbCreationTime->isChecked();
  o.ResetArchive = cbResArchive->isChecked();
  o.KeepEmptyDirs = cbEmptyDirs->isChecked();
  o.PasswordCodePage = FSet.PasswordCodePage;
  o.ProgramLine = Suite().Info.InternalName + BitnessText() + QStringLiteral(" (") +
                  VersionText(Suite().Info.Version, 4) + QLatin1Char(')');
  return o;
}

void TRestoreMainForm::StartRun(const TRestoreRunOptions& options, bool forViewing)
{
  // The thread is made on the first run and reused afterwards; connecting only here keeps each
  // signal from being delivered twice.
  if (!FRun) {
    FRun = std::make_unique<TRestoreRunThread>();
    connect(FRun.get(), &TRestoreRunThread::Asked, this, [this](const auto& asked) { RunAsked(asked); });
    connect(FRun.get(), &TRestoreRunThread::Display, this, [this](const auto& shown) { RunDisplay(shown); });
    connect(FRun.get(), &TRestoreRunThread::Finished, this, [this] { RunFinished(); });
  }
  // Per-run state is reset before Start, so errors, counts or a pending report of the previous run
  // cannot leak into this one.
  FRunForViewing = forViewing;
  FCloseAfterRun = false;
  FRunErrors.clear();
  FErrorsShown = 0;
  FReportDue = false;
  // If Start refuses, nothing is locked and the form stays idle.
  if (!FRun->Start(options))
    return;
  FRunActive = true;
  SetRunning(true);
}

void TRestoreMainForm::StopRun()
{
  // Only question dialogs carry a nonzero "serial"; an error box reads as 0 and stays open while
  // the run stops.
  if (!Restoring())
    return;
  // The question on screen has its answer now: the run ends.
  if (FRunDialog && FRun && FRunDialog->property("serial").toInt() != 0)
    FRunDialog->reject();
  // The run ends later through Finished, which clears FRunActive; until then the button is
  // disabled so further clicks cannot stop it twice.
  FRun->Stop();
  btRestore->setEnabled(false);
  laFile->setText(svTr("Stopping the restore …"));
}

void TRestoreMainForm::SetRunning(bool on)
{
  if (on) {
    // Everything but Stop, Pause and the log waits for the run; what was disabled before stays
    // so afterwards.
    FRunLocked.clear();
    // Disabling is limited to pgMain and the direct siblings of the Restore button, minus the
    // controls a run still needs; each widget disabled here is remembered so that only those are
    // enabled again.
    QList<QWidget*> controls{pgMain};
    for (QWidget* w : btRestore->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w != btRestore && w != btPause && w != btLog && w != laFile && w != laCount && w != pbProgress)
        controls << w;
    for (QWidget* w : std::as_const(controls))
      if (!w->testAttribute(Qt::WA_Disabled)) {
        w->setEnabled(false);
        FRunLocked << w;
      }
  } else {
    // QPointer turns null for a widget deleted during the run, so it is skipped.
    for (const QPointer<QWidget>& w : std::as_const(FRunLocked))
      if (w)
        w->setEnabled(true);
    FRunLocked.clear();
  }
  btRestore->setText(on ? svTr("Stop") : svTr("Restore"));
  btRestore->setIcon(SuiteIcon(on ? siStop : siRestore));
  btRestore->setToolTip(on ? svTr("Stop the restore") : svTr("Start restoring files"));
  // Enabled in both states, which undoes the disabling done by StopRun.
  btRestore->setEnabled(true);
  btPause->setEnabled(on);
  // Resetting the icon keeps a run that ended while paused from starting the next one with
  // "Continue".
  btPause->setIcon(SuiteIcon(siPause));
  btPause->setToolTip(svTr("Pause"));
  laFile->clear();
  pbProgress->setValue(0);
  // The count of the last run stays until the next one starts.
  if (on)
    laCount->clear();
}

void TRestoreMainForm::btPauseClick()
{
  if (!Restoring())
    return;
  // The icon shows what the next click does: the Restore icon with "Continue" while paused.
  const bool paused = !FRun->Paused();
  FRun->SetPaused(paused);
  btPause->setIcon(SuiteIcon(paused ? siRestore : siPause));
  btPause->setToolTip(paused ? svTr("Continue") : svTr("Pause"));
}

void TRestoreMainForm::RunAsked(const TRestoreRunThread::TAsked& asked)
{
  // Stopped before the question came up: nobody waits for it any more.
  if (!FRun->Waiting(asked.Serial))
    return;
  // The serial goes back with the answer, so the thread can match it to the question it is waiting
  // on.
  const int serial = asked.Serial;
  if (asked.Kind == TRestoreRunThread::TAsked::akPassword) {
    // The dialog is window-modal and opened with open(), which returns at once; the answer reaches
    // the thread from the finished handler.
    auto* dlg = new TPasswordDialog(this);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->Setup(windowTitle(), asked.Text, asked.OfferSkip);
    dlg->setProperty("serial", serial);
    dlg->setWindowModality(Qt::WindowModal);
    connect(dlg, &QDialog::finished, this, [this, dlg, serial](int result) {
      // Accepted gives ok, the skip result gives skip, and anything else (closing the window, or
      // the reject from StopRun) gives cancel; a password is sent only with ok.
      const auto answer = result == QDialog::Accepted              ? TRestoreQuestions::paOk
                          : result == int(TPasswordDialog::prSkip) ? TRestoreQuestions::paSkip
                                                                   : TRestoreQuestions::paCancel;
      FRun->AnswerPassword(serial, answer, answer == TRestoreQuestions::paOk ? dlg->Password() : QString());
      RunQuestionClosed();
    });
    FRunDialog = dlg;
    PlaceWindowAt(dlg, kNoPosition);
    dlg->open();
    return;
  }
  // Every other kind of question is a yes/no confirmation; any result but mrYes, a reject
  // included, answers no.
  auto* dlg = new TShowMsgDialog(this);
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setProperty("serial", serial);
  connect(dlg, &QDialog::finished, this, [this, serial](int result) {
    FRun->AnswerConfirm(serial, result == mrYes);
    RunQuestionClosed();
  });
  FRunDialog = dlg;
  dlg->Open(kNoPosition, asked.Text, mkConfirmation);
}

void TRestoreMainForm::RunQuestionClosed()
{
  // Cleared first, so ShowNextRunMessage no longer sees a dialog open and may show the next box.
  FRunDialog = nullptr;
  // An error box that came meanwhile, or the report, once this dialog has gone.
  QTimer::singleShot(0, this, [this] { ShowNextRunMessage(); });
}

void TRestoreMainForm::RunDisplay(const TRestoreRunThread::TShown& shown)
{
  // Each part of the update is optional; only those present change what is shown.
  if (shown.FileLabel)
    laFile->setText(*shown.FileLabel);
  if (shown.Progress)
    pbProgress->setValue(*shown.Progress);
  if (shown.CountText)
    laCount->setText(*shown.CountText);
  if (!shown.FileErrors.isEmpty()) {
    // Counts every file error shown during the run, for ShowRunReport to compare with the report's
    // error total.
    FErrorsShown += int(shown.FileErrors.size());
    FRunErrors << shown.FileErrors;
    ShowNextRunMessage();
  }
}

void TRestoreMainForm::RunFinished()
{
  // Cleared before anything else, so Restoring is already false for the close and the messages
  // that follow.
  FRunActive = false;
  const TRestoreReport report = FRun->Report();
  QString logError;
  // A viewing run writes no log; a failure to write the log is queued behind the file errors
  // already waiting.
  if (!FRunForViewing)
    WriteRestoreLog(SettingsFiles().LogName, FRun->Log(), logError);
  SetRunning(false);
  // When closing the window waited for this run, the window now closes with no report and no
  // queued messages.
  if (FCloseAfterRun) {
    close();
    return;
  }
  // The question whether to stop the run has no purpose once it has ended.
  if (FCloseQuestion)
    FCloseQuestion->reject();
  if (!logError.isEmpty())
    FRunErrors << logError;
  // A viewing run opens its file instead of reporting; otherwise the report is due and comes after
  // every queued error box.
  if (FRunForViewing)
    OpenViewedFile(report);
  else
    FReportDue = true;
  ShowNextRunMessage();
}

void TRestoreMainForm::ShowNextRunMessage()
{
  // One box at a time: while any question or error box is open nothing new is shown; its closing
  // calls this again.
  if (FRunDialog)
    return;
  if (!FRunErrors.isEmpty()) {
    auto* dlg = new TShowMsgDialog(this);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    connect(dlg, &QDialog::finished, this, [this] { RunQuestionClosed(); });
    FRunDialog = dlg;
    // Error boxes are taken first in, first out, and get no serial, so StopRun leaves them open.
    dlg->Open(BelowControl(btRestore), FRunErrors.takeFirst(), mkError);
    return;
  }
  // The report comes last, and only after the run has ended.
  if (FReportDue && !Restoring()) {
    FReportDue = false;
    ShowRunReport();
  }
}

void TRestoreMainForm::ShowRunReport()
{
  // The report is read again from the thread, which still holds the finished run.
  const TRestoreReport report = FRun->Report();
  switch (report.Kind) {
  case TRestoreReport::rkRefused:
    WarningDialog(BelowControl(btRestore), report.Message);
    break;
  // A declined run shows nothing.
  case TRestoreReport::rkDeclined:
    break;
  case TRestoreReport::rkInformation:
    InfoDialog(kNoPosition, report.Message);
    break;
  case TRestoreReport::rkDetail:
    // A single selected file has had its error box already; the list would only repeat it.
    if (FErrorsShown >= report.Errors)
      break;
    DetailInfoDialog(kNoPosition, windowTitle(), report.Message, iiError, report.ErrorList);
    break;
  }
}

void TRestoreMainForm::CloseQuestionAnswered(bool stop)
{
  // Answering not to stop, or a run that has already ended, changes nothing.
  if (!stop || !Restoring())
    return;
  // The window closes in RunFinished once the stopped run reports its end.
  FCloseAfterRun = true;
  StopRun();
}

// ---------------------------------------------------------------------------------------------
// Opening a file for viewing

QString TRestoreMainForm::SelectedFileName() const
{
  // Only a folder source in files mode can offer a file to open; an empty name means there is
  // none.
  if (FZipPage || FRMode != rmFiles || FSourceInZip)
    return QString();
  // The current row wins if it is selected and not a folder; otherwise the first selected file in
  // selection order.
  const QModelIndex current = lvFiles->selectionModel()->currentIndex();
  if (current.isValid() && lvFiles->selectionModel()->isRowSelected(current.row(), current.parent()) &&
      !FFileModel->IsFolder(current))
    return FFileModel->fileName(current);
  for (const QModelIndex& i : lvFiles->selectionModel()->selectedRows())
    if (!FFileModel->IsFolder(i))
      return FFileModel->fileName(i);
  return QString();
}

void TRestoreMainForm::UpdateOpenFile()
{
  // Without a view folder the button is left as it is.
  if (FViewDir)
    btOpenFile->setEnabled(!SelectedFileName().isEmpty());
}

void TRestoreMainForm::btOpenFileClick()
{
  const QString name = SelectedFileName();
  // No second run may start while one is active.
  if (name.isEmpty() || !FViewDir || Restoring())
    return;
  // Starts from the window's present options, then overrides mode, names, destination and the
  // viewing flag.
  TRestoreRunOptions o = RunOptions();
  if (!FSourceInZip && name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) {
    // An archive shows as its one entry; of several there is no one file to open, so say what
    // it holds. Only the end records are read for the count, not the whole directory. An
    // archive that cannot be read goes to the run, which names the cause.
    const QString archive = AddPath(FSource, name);
    TGzFileInfo info;
    // Example: an archive with 3 entries gives an info box ending "3 files" and no run; with
    // exactly 1 entry, or when GetZipFileInfo returns 2, the run goes ahead with zip forms
    // selected.
    if (GetZipFileInfo(archive, info) != 2 && info.Count != 1) {
      InfoDialog(BelowControl(btOpenFile),
                 QDir::toNativeSeparators(archive) + QStringLiteral(": ") +
                   CountText(info.Count, N_("No files"), N_("1 file"), N_("%u files")));
      return;
    }
    o.Selection.Forms.Zip = true;
  }
  o.Mode = rmFiles;
  o.Names = QStringList{name};
  o.Destination = FViewDir->path();
  o.ForViewing = true;
  StartRun(o, true);
}

void TRestoreMainForm::OpenViewedFile(const TRestoreReport& report)
{
  // Messages are queued rather than shown; RunFinished calls ShowNextRunMessage right after this.
  if (report.Kind == TRestoreReport::rkRefused) {
    FRunErrors << report.Message;
    return;
  }
  // Nothing written: cancelled, or an error the run has shown already.
  if (report.Written.isEmpty())
    return;
  // Only the first written file is opened.
  const QString file = report.Written.first();
  if (!QFileInfo::exists(file)) {
    FRunErrors << SvFormat("File\r\n\"%s\"\r\nnot found!", {QDir::toNativeSeparators(file)});
    return;
  }
  // Shown, never run: a script or program from a backup loses its execute bits here.
  QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // If the desktop cannot open the file, the callback shows an error under the open button with
  // the reason it gives.
  OpenWithDesktop(file, this, [this](const QString& reason) {
    ErrorDialog(BelowControl(btOpenFile),
                svTr("File name association not found or invalid!") + QLatin1Char('\n') + reason);
  });
}
