#pragma once
// Reads task definitions (task XML, version 1.2). Elements are told by their local names; what
// the model does not know is kept in the definition as it was.

#include "taskscheduler/TaskDefinition.h"

#include <QByteArray>
#include <QString>

// False with `error` set to one line that names the file, the line, the element and the cause.
// `file` is used for messages only.
bool ReadTaskDefinition(const QByteArray& xml, const QString& file, TTaskDefinition& definition, QString& error);
bool ReadTaskDefinitionFile(const QString& file, TTaskDefinition& definition, QString& error);
// The same, for the triggers and the task's own "Enabled" only.
bool ReadTaskSchedule(const QByteArray& xml, const QString& file, TTaskSchedule& schedule, QString& error);
bool ReadTaskScheduleFile(const QString& file, TTaskSchedule& schedule, QString& error);
