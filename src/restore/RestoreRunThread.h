#pragma once
// A restore run on a thread of its own, for an owner with a window. The run's questions reach
// the owner as a signal on the owner's thread while the run waits on a promise for the answer;
// what the run shows is merged and handed on at most about 30 times a second, so that neither a
// question nor a busy run blocks the other side and nobody runs an event loop of their own.

#include "restore/RestoreRun.h"

#include <QElapsedTimer>
#include <QObject>

#include <future>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

// The run's thread calls it through the two interfaces; nobody else does.
class TRestoreRunThread : public QObject, public TRestoreQuestions, public TRestoreMonitor {
  Q_OBJECT
public:
  // A question of the run, as the owner shows it.
  struct TAsked {
    enum TKind { akConfirm, akPassword };
    TKind Kind = akConfirm;
    TRestoreQuestions::TQuestion Question = TRestoreQuestions::rqCreateDestination; // akConfirm
    QString Text;           // the question or the password prompt
    bool OfferSkip = false; // akPassword
    int Serial = 0;         // names the question in the answer
  };
  // What the run showed since the last Display signal; only the latest label, progress and count
  // are kept, every file error is.
  struct TShown {
    std::optional<QString> FileLabel;
    std::optional<int> Progress;
    std::optional<QString> CountText;
    QStringList FileErrors;
  };

  explicit TRestoreRunThread(QObject* parent = nullptr);
  // Stops a run under way and waits for its end.
  ~TRestoreRunThread() override;

  // Starts a run with `options`; false while one is under way.
  bool Start(const TRestoreRunOptions& options);
  bool Running() const;
  // Stops the run; a question it waits for is answered with No or Cancel. Returns at once.
  void Stop();
  void StopAndWait();
  void SetPaused(bool paused);
  bool Paused() const;

  // Answers question `serial`; an answer to a question no longer asked (the run was stopped
  // meanwhile) is ignored.
  void AnswerConfirm(int serial, bool yes);
  void AnswerPassword(int serial, TPasswordAnswer answer, const QString& password);
  // Whether the run still waits for question `serial`.
  bool Waiting(int serial) const;

  // Of the run that has ended: its report and its log.
  TRestoreReport Report() const { return FReport; }
  QStringList Log() const;

  // At most this often the Display signal comes.
  static constexpr int kDisplayIntervalMs = 33;

signals:
  void Asked(const TRestoreRunThread::TAsked& asked);
  void Display(const TRestoreRunThread::TShown& shown);
  // The run has ended; Report and Log hold what it left. Every Display of the run came before.
  void Finished();

private:
  struct TAnswer {
    bool Yes = false;
    TPasswordAnswer Password = paCancel;
    QString Text;
  };
  // TRestoreQuestions, on the run's thread.
  bool Confirm(TQuestion question, const QString& text) override;
  TPasswordAnswer AskPassword(const QString& prompt, bool offerSkip, QString& password) override;
  TAnswer Ask(TAsked asked, const TAnswer& ifStopped);
  void Answer(int serial, const TAnswer& answer);
  // TRestoreMonitor, on the run's thread.
  void FileLabel(const QString& text) override;
  void Progress(int percent) override;
  void CountText(const QString& text) override;
  void FileError(const QString& text) override;
  // Records a change and, unless one is on its way, sends the owner's thread a call to show it.
  template <class F>
  void Show(F change);
  void ShowDue();
  void ThreadEnded();

  std::unique_ptr<TRestoreRun> FRun;
  std::unique_ptr<QThread> FThread;
  TRestoreReport FReport; // written by the run's thread, read once it has ended

  mutable std::mutex FLock; // guards what follows
  bool FStopped = false;
  int FSerial = 0;
  int FWaitingSerial = 0; // 0: no question waits
  std::promise<TAnswer> FAnswer;
  TShown FShown;
  bool FShowPosted = false;

  QElapsedTimer FLastShown; // owner's thread only
};

Q_DECLARE_METATYPE(TRestoreRunThread::TAsked)
Q_DECLARE_METATYPE(TRestoreRunThread::TShown)
