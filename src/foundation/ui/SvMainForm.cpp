#include "foundation/ui/SvMainForm.h"

#include "dialogs/ui/ShowMessageDlg.h"
#include "foundation/HelpUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/RegistryStore.h"
#include "foundation/UsbProbe.h"
#include "foundation/WindowPlacement.h"
#include "foundation/ui/DarkStyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

QStringList TSvMainForm::ProgramArguments()
{
  QStringList a = QApplication::arguments();
  if (!a.isEmpty())
    a.removeFirst();
  return a;
}

TSvMainForm::TSvMainForm(const QStringList& keywords, bool plannerRule, QWidget* parent)
  : TSvMainForm(ProgramArguments(), keywords, plannerRule, parent)
{
}

TSvMainForm::TSvMainForm(const QStringList& args, const QStringList& keywords, bool plannerRule, QWidget* parent)
  : QMainWindow(parent), FCommandLine(args, keywords + OptionKeywords(SharedOptions())),
    FFiles(LocateProgramSettings(Suite(), TRegistryStore::System(), TUsbProbe(), plannerRule))
{
  Suite().IniName = FFiles.IniName;
  Suite().SvPath = LocateMainProgram(QDir::currentPath(), Suite().ProgramDir, TRegistryStore::System());
}

void TSvMainForm::FormCreate()
{
  const auto ini = TUnicodeIniFile::CreateForRead(FFiles.IniName);
  QList<QRect> screens;
  for (const QScreen* s : QGuiApplication::screens())
    screens.append(s->availableGeometry());
  // Placed before the window exists, so that the desktop puts the frame, title bar included, at
  // the stored corner. A size below the window's minimum would be enlarged when the window is
  // shown, by then measured from the client area, which could push the title bar off the screen.
  TWindowPlacement saved = ReadWindowPlacement(*ini);
  const QSize least = minimumSizeHint();
  if (saved.Valid()) {
    saved.Width = qMax(saved.Width, least.width());
    saved.Height = qMax(saved.Height, least.height());
  }
  const QRect r = PlaceWindow(saved, PixelsPerInch(), DefaultSize().expandedTo(least), screens, FrameMargins());
  resize(r.size());
  move(r.topLeft());
  // Said at start, while the user can still act on it, not when the session's changes are lost.
  for (const QString& problem : FFiles.Problems + CheckSettingsFile(*ini, QDate::currentDate()))
    AddStartWarning(problem);
  ReadSettings(*ini);

  const bool suiteDark = ReadIniBool(Suite().SuiteConfigName, QStringLiteral("Config"), QStringLiteral("DarkMode"), false);
  const bool darkSwitch = FCommandLine.Has(QStringLiteral("dark"));
  ApplyStyle(UseDarkStyle(darkSwitch, suiteDark, suiteDark && !darkSwitch && DesktopPrefersDark()));
}

QMargins TSvMainForm::FrameMargins() const
{
  if (isVisible() && windowHandle())
    return windowHandle()->frameMargins();
  // Until the desktop has framed the window, a title bar of the usual height stands for it.
  return QMargins(0, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), 0, 0);
}

int TSvMainForm::PixelsPerInch() const
{
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? qRound(s->logicalDotsPerInch() * s->devicePixelRatio()) : 96;
}

void TSvMainForm::SaveSettings()
{
  if (FSaved)
    return;
  FSaved = true;
  const auto ini = TUnicodeIniFile::CreateForWrite(FFiles.IniName);
  ini->WriteProgramInfo(QStringLiteral("Program"), Suite().Info.InternalName);
  ini->WriteProgramInfo(QStringLiteral("Version"), Suite().Info.Version);
  TWindowPlacement p;
  // The suite stores the frame's corner and the client area's size.
  const QRect g = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  const QMargins frame = FrameMargins();
  p.Top = g.top() - frame.top();
  p.Left = g.left() - frame.left();
  p.Height = g.height();
  p.Width = g.width();
  p.PixelsPerInch = PixelsPerInch();
  WriteWindowPlacement(*ini, p);
  WriteSettings(*ini);
  const QString error = ini->Close();
  if (!error.isEmpty())
    ErrorDialog(error);
}

void TSvMainForm::AddStartStep(std::function<void()> step)
{
  FStartSteps.append(std::move(step));
  if (isVisible())
    RunStartSteps();
}

void TSvMainForm::AddStartWarning(const QString& text)
{
  AddStartStep([text] { WarningDialog(text); });
}

void TSvMainForm::RunStartSteps()
{
  if (FStartStepsDue || FStartSteps.isEmpty())
    return;
  FStartStepsDue = true;
  // One step at a time: a modal dialog of a step returns before the next step begins, and
  // steps added meanwhile wait their turn.
  QTimer::singleShot(0, this, [this] {
    while (!FStartSteps.isEmpty())
      FStartSteps.takeFirst()();
    FStartStepsDue = false;
  });
}

void TSvMainForm::showEvent(QShowEvent* event)
{
  QMainWindow::showEvent(event);
  RunStartSteps();
}

void TSvMainForm::closeEvent(QCloseEvent* event)
{
  SaveSettings();
  event->accept();
}

QPoint TSvMainForm::MessagePoint() const
{
  // Beside the button that asked, when a button asked; centred on the window for a key.
  const auto* button = qobject_cast<const QWidget*>(sender());
  return button ? BelowControl(button) : QPoint(-1, -1);
}

void TSvMainForm::keyPressEvent(QKeyEvent* event)
{
  if (HandleHintKey(this, event))
    return;
  if (event->key() == Qt::Key_F1) {
    ShowProgramHelp();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TSvMainForm::ShowVersionInfo()
{
  const QDate fileDate = QFileInfo(Suite().ProgramFile).lastModified().date();
  InfoDialog(MessagePoint(), AboutText(Suite().Info, fileDate, Suite().SvPath, QLocale()));
}

void TSvMainForm::ShowProgramHelp()
{
  const QPoint pos = MessagePoint();
  ShowHelp(Suite().DataDir, HelpTopic(), this, [pos](const QString& reason) {
    ErrorDialog(pos, svTr("Help is not available on this system!") + QLatin1Char('\n') + reason);
  });
}

void TSvMainForm::BuildProgramPanel(const QString& text)
{
  auto* panel = new QWidget(this);
  auto* layout = new QVBoxLayout(panel);
  auto* headline = new QLabel(Suite().Info.InternalName + QStringLiteral(" - ") + VersionText(Suite().Info.Version, 3), panel);
  QFont f = headline->font();
  f.setPointSizeF(f.pointSizeF() * 1.4);
  f.setBold(true);
  headline->setFont(f);
  auto* body = new QLabel(text, panel);
  body->setWordWrap(true);
  body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* settings = new QLabel(SvFormat("Settings file: %s", {QDir::toNativeSeparators(FFiles.IniName)}), panel);
  settings->setTextInteractionFlags(Qt::TextSelectableByMouse);
  settings->setWordWrap(true);
  auto* info = new QPushButton(svTr("Version info"), panel);
  auto* help = new QPushButton(svTr("Program help"), panel);
  auto* quit = new QPushButton(svTr("Close"), panel);
  info->setToolTip(svTr("Version info"));
  help->setToolTip(svTr("Program help"));
  quit->setToolTip(svTr("Quit program and save settings"));
  connect(info, &QPushButton::clicked, this, &TSvMainForm::ShowVersionInfo);
  connect(help, &QPushButton::clicked, this, &TSvMainForm::ShowProgramHelp);
  connect(quit, &QPushButton::clicked, this, &QWidget::close);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(info);
  buttons->addWidget(help);
  buttons->addStretch(1);
  buttons->addWidget(quit);
  layout->addWidget(headline);
  layout->addWidget(body, 1);
  layout->addWidget(settings);
  layout->addLayout(buttons);
  setCentralWidget(panel);
  quit->setFocus();
}
