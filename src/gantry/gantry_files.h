// The constants-file helpers common to every instrument family: the search
// of a file through a list of directories, typed array reads and writes on
// Cask structures, and the release of constants.  For the families' own
// constants code under instruments/.
#ifndef GANTRY_GANTRY_FILES_H
#define GANTRY_GANTRY_FILES_H

#include <cstdint>
#include <vector>

#include "gantry/gantry.h"

enum { GANTRY_PATH_SIZE = 1024 };  // room for a file path, NUL included

// Owns one Cask identifier and releases it (not its item) at scope end.
struct Gantry__IdHolder {
    CaskIdType id = 0;
    Gantry__IdHolder() = default;
    Gantry__IdHolder(const Gantry__IdHolder &) = delete;
    Gantry__IdHolder &operator=(const Gantry__IdHolder &) = delete;
    ~Gantry__IdHolder()
    {
        StatusType ignore = 0;
        if (id) CaskFreeId(id, &ignore);
    }
};

// Joins dir and file into path; false when it does not fit.  A dir ending
// in "/" takes the name directly; an empty dir gives "/file" when dirJoin is
// true and the name alone when it is false.
bool Gantry__joinPath(const char *dir, const char *file, bool dirJoin,
                      char path[GANTRY_PATH_SIZE]);

// Reads the Cask file 'file' from the first of dirs[0..ndirs-1] (null
// entries skipped) that has it, going on only while the failure is
// CASK__FOPEN or CASK__FREAD; the reports of the failed attempts are
// discarded.  what names the file in the reports ("Kestrel constants
// file").  A dir ending in "/" takes the name directly; an empty dir gives
// "/file" when dirJoin is true and the name alone when it is false.  On success id is the file's identifier (release
// with GantryConFree) and path the path read.
void Gantry__readFromDirs(const char *what, const char *file, const char *const dirs[],
                          int ndirs, bool dirJoin, CaskIdType *id, char path[GANTRY_PATH_SIZE],
                          StatusType *status);

// Reads the one-dimensional numeric array 'name' of the structure parent
// (called parentName in reports; where names the file) into values.
// wantInt refuses floating types (CASK__TYPE); count, when not 0, is the
// element count required (CASK__INVSTRUCTURE otherwise).  A missing item
// gives CASK__NOITEM.  itemId and code (may be null) return the item's
// identifier (owned by the caller) and type.
void Gantry__readArray(CaskIdType parent, const char *parentName, const char *name,
                       bool wantInt, uint32_t count, const char *where,
                       std::vector<double> &values, Gantry__IdHolder *itemId,
                       CaskCodeType *code, StatusType *status);

// A new identifier (in id) for the component 'name' of parent; a missing
// one gives CASK__NOITEM and the report "<where>: no "<name>"".
void Gantry__findPart(CaskIdType parent, const char *name, const char *where,
                      Gantry__IdHolder *id, StatusType *status);

// Writes one integer element (index from 0) of an integer primitive.
void Gantry__putInt(CaskIdType id, CaskCodeType code, uint32_t index, int64_t value,
                    StatusType *status);

// Releases a constants structure built by an instrument (internal) or read
// from a file (external) and its identifier; 0: nothing.  No ReleaseCons
// routine is called: for an instrument's own clean-up of what it opened.
void Gantry__releaseConstants(CaskIdType id);


// Constants read from a file are read-only in place: copies them (fileId)
// into an internal structure, releases the file's data (always, whatever the
// status) and lets edit change the copy (where names the file in its
// reports).  id is the copy, or 0 on failure (the copy is then released).
typedef void (*Gantry__ConsEditType)(CaskIdType cons, const char *where, StatusType *status);
void Gantry__editableCopy(CaskIdType fileId, const char *where, Gantry__ConsEditType edit,
                          CaskIdType *id, StatusType *status);

// Reads the constants file 'file' of a family ("Kestrel" in the reports) from
// dirOverride, the family's built-in directory or dirFallback (null entries
// skipped), passes the path read to RptRoutine (may be null) and returns it
// in path unless that is null.
void Gantry__accessConsFile(const char *family, const char *file, const char *builtin,
                            const char *dirOverride, const char *dirFallback,
                            GantryRptRoutineType RptRoutine, void *RptArg, CaskIdType *id,
                            char path[GANTRY_PATH_SIZE], StatusType *status);

#endif
