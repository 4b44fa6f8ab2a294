// svfile: the command-line tool over the copy engine (see SvFileTool.h).

#include "tools/common/ToolLanguage.h"
#include "tools/svfile/SvFileTool.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
  QCoreApplication app(argc, argv);
  InitToolLanguage(QStringLiteral("Units"));
  return RunSvFile(app.arguments().mid(1), stdout, stderr);
}
