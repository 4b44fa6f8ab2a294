#pragma once
// Whether a restored file may take the place of an existing one: the choice under "Overwrite
// existing files", the tolerance of "Only older" with its winter/summer-time rule, and
// "Overwrite write-protected files".

#include <QString>

#include <cstdint>

// The choice under "Overwrite existing files"; not stored, every start begins with "Never".
enum TOverwriteMode { omAlways, omNever, omOlder };

// The defaults are those of TRestoreSettings, whose fields hold the last three.
struct TOverwriteRule {
  TOverwriteMode Mode = omNever;
  int DeltaTime = 2;              // "Only older": the source must be newer by more seconds than this
  bool DstIgnore = false;         // a source newer by one hour, within DeltaTime, counts as equal
  bool OverwriteProtected = true; // TRestoreSettings::ReadProtected
};

struct TDestinationState {
  bool Exists = false;   // a symbolic link counts, even one that leads nowhere
  int64_t LastWrite = 0; // seconds since 1970 UTC
  bool ReadOnly = false;
};

enum TOverwriteDecision {
  odWrite,         // write: nothing there, or an unprotected file that may be replaced
  odKeep,          // the rule keeps the existing file
  odClearReadOnly, // replace a write-protected file; its read-only attribute is cleared first
  odProtected,     // the rule would replace the file, but it is write-protected
};

// The decision for a source whose last-write time is `sourceTime` (seconds since 1970 UTC).
//
// A write-protected file is replaced only with OverwriteProtected. A rename replaces a read-only
// file on this platform as well as any other, so without that consent the protection would be
// passed over silently.
TOverwriteDecision DecideOverwrite(const TOverwriteRule& rule, int64_t sourceTime, const TDestinationState& dest);

// What DecideOverwrite needs to know of `path`. The time is that of what a link leads to; the
// write protection is that of the link itself, which is what a restore replaces.
TDestinationState ReadDestinationState(const QString& path);
