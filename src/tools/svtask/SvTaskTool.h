#pragma once
// svtask: the task model on the command line, for scripts, servers and tests.
//
//   svtask next FILE.xml [--from ISO-8601] [--count N]
//       the next N (default 10) start times of the task's time-based triggers, strictly after
//       --from (default now), merged and sorted, one a line as ISO 8601 with the UTC offset, in
//       the zone of TZ; nothing for a disabled task or trigger. A --from without offset is a
//       wall-clock time of that zone.
//
// Exit codes: 0 done; 1 the task or service failed; 2 usage, or a file that cannot be read or
// is no valid task definition (one line naming the file, the element and the cause).

#include <QStringList>

#include <cstdio>

// Runs svtask with the arguments after the program name: results go to `out`, errors to `err`.
int RunSvTask(const QStringList& args, FILE* out, FILE* err);
