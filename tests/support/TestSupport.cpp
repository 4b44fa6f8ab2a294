#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

QString SourcePath(const QString& relative)
{
  const QByteArray root = qgetenv("SV_SOURCE_DIR");
  return QDir(QString::fromLocal8Bit(root)).filePath(relative);
}

QString DataPath(const QString& relative)
{
  return SourcePath(QStringLiteral("tests/data/") + relative);
}

QByteArray ReadAll(const QString& path)
{
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return QByteArray();
  return f.readAll();
}

bool WriteAll(const QString& path, const QByteArray& data)
{
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size() && f.flush();
}

namespace {
TToolResult RunProcess(const QString& program, const QStringList& args, const QByteArray& input, int timeoutMs,
                       const QProcessEnvironment& env)
{
  TToolResult r;
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForStarted(10000))
    return r;
  r.Started = true;
  if (!input.isEmpty())
    p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.Out = p.readAllStandardOutput();
  r.Err = p.readAllStandardError();
  return r;
}
} // namespace

TToolResult RunTool(const QString& program, const QStringList& args, const QByteArray& input, int timeoutMs)
{
  return RunProcess(program, args, input, timeoutMs, QProcessEnvironment::systemEnvironment());
}

QString SvFilePath()
{
  return QString::fromLocal8Bit(qgetenv("SV_BIN_DIR")) + QStringLiteral("/svfile");
}

TToolResult RunSvFile(const QStringList& args, const QString& password, const QByteArray& input)
{
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("SVFILE_PASSWORD"));
  if (!password.isNull())
    env.insert(QStringLiteral("SVFILE_PASSWORD"), password);
  return RunProcess(SvFilePath(), args, input, 120000, env);
}
