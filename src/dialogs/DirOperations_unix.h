#pragma once
// Decisions of the POSIX back end of the folder operations, taken from what statx(2) reports and
// kept apart from the calls, so that they can be tried with any data.

#include <sys/stat.h>

// Whether `entry` lies on the mount of `tree`. The device number cannot tell: a bind mount of the
// same file system has the same one. When either lacks the kernel's mount identity (STATX_MNT_ID
// not in stx_mask: kernels before 5.8) the answer is no, so that a folder whose mount cannot be
// told is never entered.
bool SameMount(const struct statx& tree, const struct statx& entry);
