#pragma once
// The result codes of the task service and the texts that go with them. Codes of the system's
// errors carry the errno in their low 16 bits (facility 7), as elsewhere in the suite; the runs'
// own failures (a signal, the time limit) have codes of their own with the failure bit set, so
// every failure reads as a negative 32-bit value.

#include <QString>

#include <cstdint>

// Informational codes of a task's state and last run.
constexpr uint32_t kTaskReady = 0x00041300;
constexpr uint32_t kTaskRunning = 0x00041301;
constexpr uint32_t kTaskDisabled = 0x00041302;
constexpr uint32_t kTaskHasNotRun = 0x00041303;
constexpr uint32_t kTaskTerminated = 0x00041306;
// Failures.
constexpr uint32_t kServiceNotRunning = 0x80041315;
constexpr uint32_t kAccessDenied = 0x80070005;
constexpr uint32_t kFileNotFound = 0x80070002;
constexpr uint32_t kInvalidArgument = 0x80070057;
constexpr uint32_t kAlreadyExists = 0x800700B7;
constexpr uint32_t kTimeLimitReached = 0xA0110000;
constexpr uint32_t kSignalBase = 0xA0100000; // + the signal's number

// The code of an errno value: access, existence and argument errors as the codes above.
uint32_t ErrnoResult(int sysError);
// The code of a program's end as waitpid reports it: its exit code, or a signal's code.
uint32_t WaitStatusResult(int status);
// The text of a code: the ones above by their meaning, an exit code as such, a system code by
// strerror, anything else as its number.
QString TaskResultText(uint32_t code);
// "0x00041303", as codes are shown.
QString ResultHex(uint32_t code);
