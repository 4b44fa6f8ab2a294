// svtask: the command-line front end over the task model (see SvTaskTool.h).

#include "tools/common/ToolLanguage.h"
#include "tools/svtask/SvTaskTool.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
  QCoreApplication app(argc, argv);
  // The tool's texts are in the shared catalogue, the task model's in the planner's.
  InitToolLanguage(QStringLiteral("Units"), {QStringLiteral("SvPlaner")});
  return RunSvTask(app.arguments().mid(1), stdout, stderr);
}
