/*
 * Runs a TRestoreRun on a QThread of its own and serves as the run's question and monitor
 * interfaces. Start resets the state under FLock, then creates the run and the thread. Confirm and
 * AskPassword go through Ask, which posts a queued Asked signal and blocks on a future until
 * Answer or Stop sets the promise. Monitor calls merge into FShown through Show, which keeps at
 * most one queued ShowDue; ShowDue emits Display no sooner than kDisplayIntervalMs after the
 * previous one. When the thread finishes, ThreadEnded flushes a pending display and then emits
 * Finished.
 */
#include "restore/RestoreRunThread.h"

#include <QThread>
#include <QTimer>

TRestoreRunThread::TRestoreRunThread(QObject* parent) : QObject(parent) {}

TRestoreRunThread::~TRestoreRunThread()
{
  // Stop releases a run blocked in Ask, and the wait lets FThread, FRun and this object be
  // destroyed only after the run's thread has returned.
  StopAndWait();
}

bool TRestoreRunThread::Start(const TRestoreRunOptions& options)
{
  if (Running())
    return false;
  {
    const std::lock_guard lock(FLock);
    // A Stop of the previous run leaves FStopped true; without this reset every question of the
    // new run would get ifStopped at once.
    FStopped = false;
    FWaitingSerial = 0;
    FShown = TShown();
    FShowPosted = false;
  }
  FReport = TRestoreReport();
  FRun = std::make_unique<TRestoreRun>(options, *this, *this);
  // The lambda stores Execute's result in FReport, which is read only after the thread has ended.
  FThread.reset(QThread::create([this] { FReport = FRun->Execute(); }));
  // Emitted on the run's thread, delivered on this object's, after the calls the run queued.
  connect(FThread.get(), &QThread::finished, this, [this] { ThreadEnded(); });
  FThread->start();
  return true;
}

bool TRestoreRunThread::Running() const
{
  return FThread && !FThread->isFinished();
}

void TRestoreRunThread::Stop()
{
  if (!Running())
    return;
  // Once FStopped is set under the lock below, any later Ask returns ifStopped without posting a
  // question.
  FRun->Stop();
  const std::lock_guard lock(FLock);
  FStopped = true;
  // A question the run waits on gets a default TAnswer, that is No or Cancel; clearing
  // FWaitingSerial first makes a late Answer for it be dropped.
  if (FWaitingSerial != 0) {
    FWaitingSerial = 0;
    FAnswer.set_value(TAnswer());
  }
}

void TRestoreRunThread::StopAndWait()
{
  if (!FThread)
    return;
  Stop();
  FThread->wait();
}

void TRestoreRunThread::SetPaused(bool paused)
{
  if (FRun)
    FRun->SetPaused(paused);
}

bool TRestoreRunThread::Paused() const
{
  return FRun && FRun->Paused();
}

QStringList TRestoreRunThread::Log() const
{
  return FRun ? FRun->Log() : QStringList();
}

bool TRestoreRunThread::Waiting(int serial) const
{
  const std::lock_guard lock(FLock);
  // FSerial is pre-incremented from 0, so serial 0 never names a question.
  return serial != 0 && serial == FWaitingSerial;
}

void TRestoreRunThread::AnswerConfirm(int serial, bool yes)
{
  TAnswer a;
  a.Yes = yes;
  Answer(serial, a);
}

void TRestoreRunThread::AnswerPassword(int serial, TPasswordAnswer answer, const QString& password)
{
  TAnswer a;
  a.Password = answer;
  // The typed text is carried only for paOk, so Skip or Cancel never hands it on.
  if (answer == paOk)
    a.Text = password;
  Answer(serial, a);
}

void TRestoreRunThread::Answer(int serial, const TAnswer& answer)
{
  const std::lock_guard lock(FLock);
  // This keeps set_value at most once per promise; a second call would throw std::future_error.
  if (serial == 0 || serial != FWaitingSerial)
    return;
  FWaitingSerial = 0;
  FAnswer.set_value(answer);
}

TRestoreRunThread::TAnswer TRestoreRunThread::Ask(TAsked asked, const TAnswer& ifStopped)
{
  std::future<TAnswer> answer;
  {
    const std::lock_guard lock(FLock);
    if (FStopped)
      return ifStopped;
    FAnswer = std::promise<TAnswer>();
    answer = FAnswer.get_future();
    // Example: the first question gets serial 1 and the next gets 2; an answer carrying 1 that
    // arrives once 2 is asked is ignored.
    asked.Serial = FWaitingSerial = ++FSerial;
  }
  // The owner shows the question on its own thread; this thread waits for the answer.
  QMetaObject::invokeMethod(
    this, [this, asked] { emit Asked(asked); }, Qt::QueuedConnection);
  // Blocks the run's thread until Answer or Stop sets the value under FLock.
  return answer.get();
}

bool TRestoreRunThread::Confirm(TQuestion question, const QString& text)
{
  TAsked asked;
  asked.Kind = TAsked::akConfirm;
  asked.Question = question;
  asked.Text = text;
  return Ask(asked, TAnswer()).Yes;
}

TRestoreQuestions::TPasswordAnswer TRestoreRunThread::AskPassword(const QString& prompt, bool offerSkip,
                                                                  QString& password)
{
  TAsked asked;
  asked.Kind = TAsked::akPassword;
  asked.Text = prompt;
  asked.OfferSkip = offerSkip;
  const TAnswer answer = Ask(asked, TAnswer());
  if (answer.Password == paOk)
    password = answer.Text;
  return answer.Password;
}

template <class F>
void TRestoreRunThread::Show(F change)
{
  const std::lock_guard lock(FLock);
  change(FShown);
  // Example: a hundred Progress calls between two displays give one post and one Display with the
  // last percent.
  if (FShowPosted)
    return;
  FShowPosted = true;
  QMetaObject::invokeMethod(
    this, [this] { ShowDue(); }, Qt::QueuedConnection);
}

void TRestoreRunThread::ShowDue()
{
  // Changes that come sooner wait for the rest of the interval, collecting what follows.
  if (FLastShown.isValid() && FLastShown.elapsed() < kDisplayIntervalMs) {
    // Example: 10 ms after the last Display the retry comes 23 ms later; FShowPosted stays true
    // meanwhile, so Show posts nothing more.
    QTimer::singleShot(kDisplayIntervalMs - int(FLastShown.elapsed()), this, [this] { ShowDue(); });
    return;
  }
  TShown shown;
  {
    const std::lock_guard lock(FLock);
    // Nothing is pending, for instance because ThreadEnded already flushed what this call was
    // queued for.
    if (!FShowPosted)
      return;
    shown = std::move(FShown);
    FShown = TShown();
    FShowPosted = false;
  }
  // The interval is measured from one Display to the next.
  FLastShown.start();
  emit Display(shown);
}

void TRestoreRunThread::ThreadEnded()
{
  // finished() comes just before the thread's very end; Running() is false from here on.
  FThread->wait();
  bool due = false;
  {
    const std::lock_guard lock(FLock);
    due = FShowPosted;
  }
  if (due) {
    // What the run showed last comes before its end, without waiting for the interval.
    FLastShown.invalidate();
    ShowDue();
  }
  emit Finished();
}

void TRestoreRunThread::FileLabel(const QString& text)
{
  Show([&](TShown& s) { s.FileLabel = text; });
}

void TRestoreRunThread::Progress(int percent)
{
  Show([&](TShown& s) { s.Progress = percent; });
}

void TRestoreRunThread::CountText(const QString& text)
{
  Show([&](TShown& s) { s.CountText = text; });
}

void TRestoreRunThread::FileError(const QString& text)
{
  // Errors are appended rather than replaced, so several errors within one interval all reach the
  // owner.
  Show([&](TShown& s) { s.FileErrors << text; });
}
