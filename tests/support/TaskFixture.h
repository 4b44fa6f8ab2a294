#pragma once
// A task definition from the XML of a test's fixture; a fixture that does not read is reported
// and gives the empty definition, which the test's comparisons then catch. For tests that link
// sv_taskscheduler.

#include "taskscheduler/TaskXmlReader.h"

#include <QtGlobal>

inline TTaskDefinition FixtureDefinition(const QByteArray& xml)
{
  TTaskDefinition d;
  QString error;
  if (!ReadTaskDefinition(xml, QStringLiteral("fixture.xml"), d, error))
    qWarning("%s", qPrintable(error));
  return d;
}
