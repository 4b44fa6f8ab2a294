#pragma once
// The entries of one backup folder for the scans of the restore: what each entry is, its size
// and its last-write time, read with one status query per entry.
//
// Only regular files are restored. A device, pipe or socket in a backup folder is reported,
// never opened (opening a pipe would wait for a writer forever), and so is a link that leads
// nowhere; a link to a folder is passed over with everything below it, as a link can lead back
// up the tree or out of the backup.

#include "engine/FileUtils.h"

#include <QString>

#include <cstdint>
#include <vector>

enum TScanKind {
  skFile,        // a regular file, or a link to one (its target described)
  skFolder,      // a folder, not a link
  skFolderLink,  // a link to a folder
  skSpecial,     // a device, pipe or socket, or a link that leads nowhere or to one of these
  skUndecodable, // a name that is no valid UTF-8: the paths of the restore cannot carry it
};

struct TScanEntry {
  QString Name; // for skUndecodable with replacement characters, for messages only
  TScanKind Kind = skFile;
  int64_t Size = 0;
  TFileTime LastWrite;
};

// The entries of the folder `path` without "." and "..", in the order the file system gives
// them; `path` itself may be a link. False when the folder cannot be read (then `entries` is
// empty).
bool ReadScanFolder(const QString& path, std::vector<TScanEntry>& entries);

// The same description of the single entry `path`. False when there is nothing at `path`.
bool ReadScanEntry(const QString& path, TScanEntry& entry);
