// svfile: the command-line tool over the copy engine (see SvFileTool.h).

#include "foundation/LangUtils.h"
#include "foundation/SvUtils.h"
#include "tools/svfile/SvFileTool.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
  QCoreApplication app(argc, argv);
  InitTextDomains(ProgramDataDir(WithSlash(QCoreApplication::applicationDirPath())) + QStringLiteral("locale"),
                  QStringLiteral("Units"));
  UseLanguage(UserInterfaceLanguage());
  return RunSvFile(app.arguments().mid(1), stdout, stderr);
}
