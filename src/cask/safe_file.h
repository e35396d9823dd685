// Opening files to read and writing whole files the way a user expects
// saving to behave.  Every reader of a named file and every writer of the
// program (Cask files, field files, listings, parameter files) goes
// through these two routines.
#ifndef CASK_SAFE_FILE_H
#define CASK_SAFE_FILE_H

#include <cstdint>
#include <cstdio>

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

// Opens 'filename' for reading (binary) only when it is a regular file;
// null otherwise (errno tells why).  A FIFO with no writer would block the
// program for ever, and a directory or a device is no file to read.
FILE *CaskOpenRegularFile(const char *filename);

#endif
