#include "foundation/ui/SvStartup.h"

#include "foundation/BuildInfo.h"
#include "foundation/LangUtils.h"
#include "foundation/SvUtils.h"
#include "foundation/ui/DarkStyle.h"

#include <QApplication>
#include <QTranslator>

#include <cstdio>

namespace {
TFileVersionInfo SelfInfo(const TProgramDescription& program)
{
  TFileVersionInfo self;
  self.Company = QStringLiteral(SV_COMPANY);
  self.Description = program.Description;
  self.Version = QStringLiteral(SV_VERSION);
  self.InternalName = program.InternalName;
  self.Copyright = QStringLiteral(SV_COPYRIGHT);
  return self;
}

void StartSuiteFor(const TProgramDescription& program, const QStringList& args)
{
  StartSuite(SelfInfo(program), QCoreApplication::applicationFilePath(), args, program.InternalName,
             {QStringLiteral("Units"), QStringLiteral("dialogs")});
}

void Print(FILE* stream, const QString& text)
{
  std::fputs(text.toLocal8Bit().constData(), stream);
}

// The answer to "--help", "--version" or an unknown option, in the user's language; no window
// is made, so this works without a display.
int AnswerOnTerminal(const TTerminalRequest& request, const TProgramDescription& program)
{
  const QString name = Suite().ProgramName;
  if (!request.Unknown.isEmpty()) {
    for (const QString& option : request.Unknown)
      Print(stderr, SvFormat("%s: unknown option \"%s\"", {name, option}) + QLatin1Char('\n'));
    Print(stderr, SvFormat("\"%s --help\" lists the options.", {name}) + QLatin1Char('\n'));
    return 2;
  }
  if (request.Help)
    Print(stdout, UsageText(name, svTr(program.Description.toUtf8().constData()),
                            program.Arguments.isEmpty() ? QString() : svTr(program.Arguments.toUtf8().constData()),
                            program.Options));
  else
    Print(stdout, Suite().Info.InternalName + BitnessText() + QLatin1Char(' ') + svTr("Version") + QLatin1Char(' ') +
                    Suite().Info.Version + QLatin1Char('\n'));
  return 0;
}
} // namespace

namespace {
// The start-up of a program with windows, once its QApplication exists: Qt's own texts
// (standard buttons, file dialogs) in the same language, loaded into `qtTexts`.
void StartGuiSuite(const TProgramDescription& program, const QStringList& args, QTranslator& qtTexts)
{
  StartSuiteFor(program, args);
  if (LoadQtTranslations(qtTexts, Suite().Language))
    QApplication::installTranslator(&qtTexts);
  SetProgramNames(program);
}
} // namespace

void SetProgramNames(const TProgramDescription& program)
{
  QApplication::setApplicationName(Suite().ProgramName);
  QApplication::setApplicationVersion(Suite().Info.Version);
  // No display name of its own: Qt would add it to every window title ("Configure backup
  // schedules - 64-bit (Version 6.0.1) — Configure backup schedules"). Task bars take the name
  // from the desktop entry that the desktop file name and the window class point to.
  QApplication::setDesktopFileName(program.InternalName);
}

int RunSuiteProgram(int& argc, char** argv, const TProgramDescription& program,
                    const std::function<std::unique_ptr<QWidget>()>& createMainForm)
{
  QStringList args;
  for (int i = 1; i < argc; ++i)
    args.append(QString::fromLocal8Bit(argv[i]));
  const TTerminalRequest request = ReadTerminalRequest(args, program.Options);
  if (request.Help || request.Version || !request.Unknown.isEmpty()) {
    QCoreApplication app(argc, argv);
    StartSuiteFor(program, args);
    return AnswerOnTerminal(request, program);
  }

  QApplication app(argc, argv);
  QTranslator qtTexts;
  StartGuiSuite(program, args, qtTexts);
  RememberStartStyle();

  std::unique_ptr<QWidget> form = createMainForm();
  form->show();
  return QApplication::exec();
}

int RunSuiteJob(int& argc, char** argv, const TProgramDescription& program, const QStringList& startArgs, bool gui,
                const std::function<int()>& work)
{
  if (!gui) {
    QCoreApplication app(argc, argv);
    StartSuiteFor(program, startArgs);
    QCoreApplication::setApplicationName(Suite().ProgramName);
    return work();
  }
  QApplication app(argc, argv);
  QTranslator qtTexts;
  StartGuiSuite(program, startArgs, qtTexts);
  return work();
}
