#pragma once
// Base of the three main windows: the settings file of the program, window placement, the
// dark style, help (F1) and the version information. Each program adds its own settings and
// controls in a subclass.

#include "foundation/CommandLine.h"
#include "foundation/IniFileUtils.h"
#include "foundation/SvUtils.h"

#include <QMainWindow>
#include <functional>

class TSvMainForm : public QMainWindow {
  Q_OBJECT
public:
  // `keywords`: the program's own command-line keywords in their test order; "dark" is one.
  TSvMainForm(const QStringList& keywords, bool plannerRule, QWidget* parent = nullptr);
  // The same with the command line given (without the program), instead of the application's.
  TSvMainForm(const QStringList& args, const QStringList& keywords, bool plannerRule, QWidget* parent = nullptr);
  // The application's command line without the program.
  static QStringList ProgramArguments();

  const TCommandLine& CommandLine() const { return FCommandLine; }
  const TProgramSettingsFiles& SettingsFiles() const { return FFiles; }

public slots:
  void ShowVersionInfo();
  void ShowProgramHelp();

protected:
  // Called by the subclass at the end of its constructor, once its controls exist: reads the
  // settings file, places the window and chooses the style.
  void FormCreate();
  virtual void ReadSettings(const TMemIniFile& ini) { Q_UNUSED(ini); }
  virtual void WriteSettings(TMemIniFile& ini) { Q_UNUSED(ini); }
  virtual QString HelpTopic() const = 0;
  virtual QSize DefaultSize() const { return QSize(720, 480); }
  // A central panel with a text and the "Version info", "Program help" and "Close" buttons,
  // for a window whose working controls are not there yet.
  void BuildProgramPanel(const QString& text);

  // Runs `step` once the window is shown, after the steps added before it, so that messages
  // and dialogs of the start come one after another, never two at once.
  void AddStartStep(std::function<void()> step);
  // Warns once the window is up, as a start step.
  void AddStartWarning(const QString& text);

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void RunStartSteps();

  int PixelsPerInch() const;
  // The decoration around the client area: the desktop's once the window is shown, an estimate
  // before.
  QMargins FrameMargins() const;
  QPoint MessagePoint() const;
  void SaveSettings();

  TCommandLine FCommandLine;
  TProgramSettingsFiles FFiles;
  bool FSaved = false;
  QList<std::function<void()>> FStartSteps;
  bool FStartStepsDue = false;
};
