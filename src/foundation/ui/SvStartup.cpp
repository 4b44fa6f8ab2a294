#include "SvStartup.h"

#include "BuildInfo.h"
#include "DarkStyle.h"
#include "LangUtils.h"
#include "SvUtils.h"

#include <QApplication>
#include <QTranslator>

int RunSuiteProgram(int& argc, char** argv, const TProgramDescription& program,
                    const std::function<std::unique_ptr<QWidget>()>& createMainForm)
{
  QApplication app(argc, argv);
  TFileVersionInfo self;
  self.Company = QStringLiteral(SV_COMPANY);
  self.Description = program.Description;
  self.Version = QStringLiteral(SV_VERSION);
  self.InternalName = program.InternalName;
  self.Copyright = QStringLiteral(SV_COPYRIGHT);
  QStringList args = QApplication::arguments();
  args.removeFirst();
  StartSuite(self, QApplication::applicationFilePath(), args, program.InternalName,
             {QStringLiteral("Units"), QStringLiteral("dialogs")});

  // Qt's own texts (standard buttons, file dialogs) in the same language.
  QTranslator qtTexts;
  if (LoadQtTranslations(qtTexts, Suite().Language))
    QApplication::installTranslator(&qtTexts);

  QApplication::setApplicationName(Suite().ProgramName);
  QApplication::setApplicationVersion(self.Version);
  QApplication::setDesktopFileName(program.InternalName);
  RememberStartStyle();

  std::unique_ptr<QWidget> form = createMainForm();
  form->show();
  return QApplication::exec();
}
