#pragma once
// Reads the triggers of a task definition (task XML, version 1.2) and the task's own "Enabled".
// Elements are told by their local names; anything the schedule does not need is passed over.

#include "taskscheduler/TaskTrigger.h"

#include <QByteArray>
#include <QString>

// False with `error` set to one line that names the file, the line, the element and the cause.
// `file` is used for messages only.
bool ReadTaskSchedule(const QByteArray& xml, const QString& file, TTaskSchedule& schedule, QString& error);
bool ReadTaskScheduleFile(const QString& file, TTaskSchedule& schedule, QString& error);
