// Writing a whole file the way a user expects saving to behave.  Every
// writer of the program (Cask files, listings, parameter files) goes
// through this one routine.
#ifndef CASK_SAFE_WRITE_H
#define CASK_SAFE_WRITE_H

#include <cstdint>

#include "woe/woe.h"

// Makes 'data' (size bytes) the whole contents of the file 'filename':
//  - a symbolic link is followed and the file it names is written;
//  - an existing file keeps its permissions, its owner and all its names
//    (a file with several hard links stays one file);
//  - a target that is not a regular file (directory, device, FIFO, socket)
//    or that the user may not write is refused, before it is opened;
//  - a failure leaves the old contents intact and no temporary file behind.
// New contents go to a temporary file beside the target that replaces it by
// rename; a file that must keep its identity (hard links, an owner the
// temporary file cannot be given) is rewritten in place instead, its old
// contents put back should the rewrite fail.
// Statuses: CASK__FOPEN (empty name, the file cannot be created),
// CASK__FWRITE (refused target, write, close or rename failed), CASK__NOMEM.
void CaskWriteFileSafely(const char *filename, const void *data, uint64_t size,
                         StatusType *status);

#endif
