#pragma once
// Writes task definitions as task XML (version 1.2) that TaskXmlReader reads back to the same
// definition, the kept unknown elements included. Boundaries that carry a zone are written as
// wall-clock times of `zone` with the offset `zone` has on that date; durations whole.

#include "taskscheduler/TaskDefinition.h"

#include <QByteArray>
#include <QTimeZone>

QByteArray WriteTaskDefinition(const TTaskDefinition& definition, const QTimeZone& zone);
