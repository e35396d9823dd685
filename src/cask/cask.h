// Cask: the self-describing hierarchical data store (in-memory structures,
// identifiers, export/import and files).
//
// A Cask object is a tree of named items.  An inner item is a structure (an
// ordered list of named components) or a structure array (an n-dimensional
// array of structures); a leaf is a primitive (a scalar or an n-dimensional
// array of one numeric or character type).  Every item has a name of at most
// 15 characters and up to 128 bytes of free "extra" information.  Programs
// reach items only through identifiers (CaskIdType) handed out here.
//
// Conventions:
//  - every operation takes a StatusType by reference as its LAST argument,
//    does nothing when it is non-zero on entry, and sets it to one of the
//    CASK__ codes of src/woe/woe_codes.h on failure;
//  - no operation declared here reports through WoeRep: callers report;
//  - a failed operation leaves the tree as it was and returns no identifier;
//  - output pointers documented "may be null" are simply not written.
//
// Identifiers are outside input (scripts hold them as decimal text): an
// identifier that is 0, negative, above the highest handed out, released,
// or that refers to an item deleted (itself or through an ancestor) or to a
// buffer released by CaskReadFree / CaskAccessEnd gives CASK__BADID.  No
// stale identifier ever reaches freed memory.
//
// Exported buffers and files are outside input as well: CaskImport,
// CaskAccess and CaskRead validate the whole buffer (lengths, positions,
// counts, dimensions, extra sizes, names, overlapping records or data, no
// cycles) before they swap or touch anything, and refuse a damaged buffer
// with CASK__NOTCASK, CASK__VERSION, CASK__TOOLONG or CASK__INVSTRUCTURE.
//
// Single-threaded: the identifier table and all items are process-wide
// state without locking.
#ifndef CASK_CASK_H
#define CASK_CASK_H

#include <cstdint>

#include "woe/woe.h"

// ---------------------------------------------------------------------------
// Types.

// An identifier: an index into the process-wide identifier table; valid
// identifiers are 1 or more; 0 means "none".
typedef int32_t CaskIdType;

// A type code (table below).  Stored as one byte in items and in files.
typedef int32_t CaskCodeType;

// Type codes.  Code 10 (structure array) is internal: a structure
// array is created by asking for CASK_STRUCT with one or more dimensions and
// is reported as CASK_STRUCT with dimensions.
//
//   code            element            bytes  alignment in a packed image
constexpr CaskCodeType CASK_STRUCT = 0;   // structure          0   -
constexpr CaskCodeType CASK_CHAR = 1;     // character          1   1
constexpr CaskCodeType CASK_UBYTE = 2;    // unsigned 8-bit     1   1
constexpr CaskCodeType CASK_BYTE = 3;     // signed 8-bit       1   1
constexpr CaskCodeType CASK_USHORT = 4;   // unsigned 16-bit    2   2
constexpr CaskCodeType CASK_SHORT = 5;    // signed 16-bit      2   2
constexpr CaskCodeType CASK_UINT = 6;     // unsigned 32-bit    4   4
constexpr CaskCodeType CASK_INT = 7;      // signed 32-bit      4   4
constexpr CaskCodeType CASK_FLOAT = 8;    // IEEE single        4   4
constexpr CaskCodeType CASK_DOUBLE = 9;   // IEEE double        8   4
constexpr CaskCodeType CASK_I64 = 11;     // signed 64-bit      8   4
constexpr CaskCodeType CASK_UI64 = 12;    // unsigned 64-bit    8   4

// Representation format codes of primitive data, byte 1 of a
// primitive's definition record:
//   format  16/32/64-bit integers   CASK_FLOAT              CASK_DOUBLE
//   0       most significant first  IEEE, MSB first         IEEE, MSB first
//   1       least significant first VAX F-floating          VAX D-floating
//   2       -                       IEEE, LSB first         IEEE, LSB first
//   3       -                       -                       VAX G-floating
// One-byte types are never converted.
constexpr int CASK_FORMAT_MSB = 0;       // integers and IEEE, most significant byte first
constexpr int CASK_FORMAT_LSB_INT = 1;   // integers, least significant byte first
constexpr int CASK_FORMAT_VAX = 1;       // VAX F (CASK_FLOAT) or VAX D (CASK_DOUBLE)
constexpr int CASK_FORMAT_IEEE_LSB = 2;  // IEEE floating, least significant byte first
constexpr int CASK_FORMAT_VAX_G = 3;     // VAX G (CASK_DOUBLE)

// ---------------------------------------------------------------------------
// Sizes and limits.
enum : int32_t {
    CASK_NAME_SIZE = 16,         // bytes of a name including its NUL
    CASK_NAME_MAX = 15,          // characters of a name; 16 or more: CASK__LONGNAME
    CASK_EXTRA_MAX = 128,        // bytes of extra information; more: CASK__EXTRA
    CASK_MAX_DIMS = 7,           // dimensions of an item: 0 .. 7; else CASK__INVDIMS
    CASK_STRUCT_ROOM_STEP = 20,  // a structure's room is a multiple of this, at least this
    CASK_ID_TABLE_STEP = 2000,   // the identifier table's size is a multiple of this
    CASK_VERSION = 100,          // format version, word 2 of an export buffer
    CASK_HEADER_BYTES = 16,      // header of an export buffer (words 0-3)
    // Components of one structure that the export format can carry (its count
    // is a signed 16-bit field).  In memory a structure may hold more;
    // CaskSize/CaskExport of such a structure give CASK__TOOLONG.
    CASK_MAX_EXPORT_COMPONENTS = 32767,
    // Elements of one structure array (product of its dimensions); more is
    // refused with CASK__TOOLONG.  Every element is made at once (about 150
    // bytes each), so the limit keeps a hostile size from exhausting memory
    // (4M elements: about 600 MB) while leaving room far beyond any field.
    CASK_MAX_STRUCT_ELEMENTS = 1 << 22
};
// Largest export buffer (word 1 is an unsigned 32-bit byte count, a whole
// number of words).  Larger exports give CASK__TOOLONG.
constexpr uint64_t CASK_MAX_EXPORT_BYTES = 0xFFFFFFFCu;
// Largest data of one primitive, bytes (bytes per element x elements).  A
// primitive whose dimensions ask for more (including any product of up to
// seven 32-bit dimensions that overflows) is refused with CASK__TOOLONG.
constexpr uint64_t CASK_MAX_DATA_BYTES = 0xFFFFFF00u;

// Bytes per element of a type code: 1, 2, 4 or 8 for a primitive code, 0 for
// CASK_STRUCT and for any invalid code.
int CaskTypeSize(CaskCodeType code);

// ===========================================================================
// Creating and navigating.

// CaskNew: creates a new item.
//  Given:  parent_id  identifier of the parent structure, or 0 for a new
//                     top-level item
//          name       NUL-terminated, at most 15 characters (null = "")
//          nextra     length of the extra information, bytes, 0 .. 128
//          extra      nextra bytes of extra information (may be null when
//                     nextra is 0); arbitrary bytes, copied
//          code       type code; CASK_STRUCT with ndims 0 is a structure,
//                     with ndims > 0 a structure array
//          ndims      number of dimensions, 0 .. 7
//          dims       ndims dimensions (element counts), may be null when
//                     ndims is 0
//  Returned: id       identifier of the new item
//  Statuses, checked in this order: CASK__BADID (parent), CASK__EXTERN
//   (parent in an exported buffer), CASK__NOTSTRUCT (parent a primitive or
//   structure array), CASK__LONGNAME, CASK__EXTRA, CASK__INVCODE (code < 0,
//   > 12 or 10), CASK__INVDIMS, CASK__TOOLONG (size beyond the limits
//   above), CASK__NOMEM.
//  Notes: 1. A component is appended as the parent's last component.
//         2. A primitive starts undefined (no data).
//         3. Every element of a new structure array is created at once as
//            an empty structure with the array's name and extra
//            information; an array whose dimensions multiply to 0 still
//            gets one element.
void CaskNew(CaskIdType parent_id, const char *name, int32_t nextra, const void *extra,
             CaskCodeType code, int32_t ndims, const uint32_t *dims, CaskIdType *id,
             StatusType *status);

// CaskCreate: CaskNew of a top-level empty structure (parent 0, CASK_STRUCT,
// no dimensions).  Statuses as CaskNew.
void CaskCreate(const char *name, int32_t nextra, const void *extra, CaskIdType *id,
                StatusType *status);

// CaskFind: a new identifier for the first component of the structure
// parent_id whose name equals name exactly (case-sensitive).
//  Statuses: CASK__BADID, CASK__NOTSTRUCT (not a structure), CASK__NOITEM
//   (no such component), CASK__NOMEM.
void CaskFind(CaskIdType parent_id, const char *name, CaskIdType *id, StatusType *status);

// CaskIndex: a new identifier for component number index (1 = first) of the
// structure parent_id.
//  Statuses: CASK__BADID, CASK__NOTSTRUCT (primitive or structure array),
//   CASK__NOITEM (index < 1 or > number of components), CASK__NOMEM.
void CaskIndex(CaskIdType parent_id, int32_t index, CaskIdType *id, StatusType *status);

// CaskCell: a new identifier for one element of the structure array array_id.
//  Given: nindices  either the array's number of dimensions, each index from
//                   1 to its dimension, or 1, the single index then being a
//                   position from 1 to the number of elements counted with
//                   the first index varying fastest
//         indices   nindices indices, counted from 1
//  Statuses: CASK__BADID, CASK__NOTARRAY (not a structure array),
//   CASK__INDEXERR (wrong count, an index of 0 or out of range), CASK__NOMEM.
void CaskCell(CaskIdType array_id, int32_t nindices, const uint32_t *indices, CaskIdType *id,
              StatusType *status);

// CaskInfo: describes an item.
//  Returned (each may be null):
//   name   the name, NUL-terminated: room for CASK_NAME_SIZE (16) bytes
//   code   the type code (CASK_STRUCT for structures and structure arrays)
//   ndims  number of dimensions (0 for a structure and for a scalar)
//   dims   the dimensions: room for CASK_MAX_DIMS (7) values
//  Statuses: CASK__BADID.
void CaskInfo(CaskIdType id, char *name, CaskCodeType *code, int32_t *ndims, uint32_t *dims,
              StatusType *status);

// ===========================================================================
// Data.

// CaskPut: writes length bytes.
//  Primitive: the bytes go to the data from element number offset (0-based,
//   in elements); at most the bytes up to the end of the data are written
//   (an offset at or past the end writes nothing).  The data buffer is made
//   (full size, zero-filled) on the first write; data of a foreign format
//   is first converted to local unless the write covers it all;
//   afterwards the data is in local format.
//  Structure or structure array: data is a packed image of every primitive
//   beneath the item, depth first, each at its type's alignment (table
//   above); offset is ignored.
//  Statuses: CASK__BADID, CASK__NOMEM, CASK__EXTERN (an undefined primitive
//   in an exported buffer has no room for data).
void CaskPut(CaskIdType id, uint64_t length, uint64_t offset, const void *data,
             StatusType *status);

// CaskGet: the reverse of CaskPut.
//  Given:  length   room at data, bytes;  offset  first element (primitive)
//  Returned: data   the bytes;  actlen  bytes delivered (may be null)
//  Statuses: CASK__BADID, CASK__UNDEFINED (a primitive without data: actlen
//   0; in a packed image it stops the transfer).
//  Foreign-format data is converted to local in place first (once).
void CaskGet(CaskIdType id, uint64_t length, uint64_t offset, void *data, uint64_t *actlen,
             StatusType *status);

// CaskPointer: address and length (bytes) of a primitive's data so that the
// caller may read and write it in place.  An undefined primitive gets a
// zero-filled buffer and becomes defined; foreign data is converted first.
// The address stays valid until the item is resized or deleted (or its
// buffer released).  Statuses: CASK__BADID, CASK__NOTPRIM, CASK__NOMEM,
// CASK__EXTERN (undefined primitive in an exported buffer).
void CaskPointer(CaskIdType id, void **data, uint64_t *length, StatusType *status);

// CaskIsDefined: 1 when the primitive has data, else 0 (also 0 on failure).
// Statuses: CASK__BADID, CASK__NOTPRIM.
int CaskIsDefined(CaskIdType id, StatusType *status);

// CaskPutExtra: replaces the extra information with nextra bytes (0 .. 128).
// Statuses: CASK__BADID, CASK__EXTRA (nextra < 0 or > 128, or, in an exported
// buffer, longer than the extra information already stored there).
void CaskPutExtra(CaskIdType id, int32_t nextra, const void *extra, StatusType *status);

// CaskGetExtra: copies the extra information, cut to length bytes (not
// NUL-terminated); actlen (may be null) is the number of bytes copied.
// Statuses: CASK__BADID.
void CaskGetExtra(CaskIdType id, int32_t length, void *extra, int32_t *actlen,
                  StatusType *status);

// CaskRename: renames an item (also one in an exported buffer).
// Statuses: CASK__BADID, CASK__LONGNAME (16 characters or more).
void CaskRename(CaskIdType id, const char *name, StatusType *status);

// ===========================================================================
// Changing the tree.  All give CASK__EXTERN for an item (or
// parent, or array) inside an exported buffer.

// CaskDelete: deletes the item and everything beneath it.  The identifier
// then refers to nothing (CASK__BADID from every operation but CaskFreeId,
// which the owner still calls to release it); identifiers of the item or of
// anything beneath it give CASK__BADID too.  A component is first removed
// from its parent (later components move up by one).
// Statuses: CASK__BADID, CASK__EXTERN, CASK__ILLDEL (element of a structure
// array).
void CaskDelete(CaskIdType id, StatusType *status);

// CaskExtract: removes a component from its parent, making it a top-level
// item that the identifier still reaches; a top-level item: nothing.
// Statuses: CASK__BADID, CASK__EXTERN, CASK__ILLDEL (element of a structure
// array).
void CaskExtract(CaskIdType id, StatusType *status);

// CaskInsert: appends the top-level item id as the last component of the
// structure parent_id.
// Statuses: CASK__BADID, CASK__EXTERN, CASK__NOTSTRUCT (parent not a
// structure), CASK__NOTTOP (item has a parent), CASK__INVSTRUCTURE (the
// parent lies inside the item: the tree would contain itself), CASK__NOMEM.
void CaskInsert(CaskIdType parent_id, CaskIdType id, StatusType *status);

// CaskInsertCell: puts the top-level structure id into an element of the
// structure array array_id (indices as CaskCell); the structure that was in
// that element is deleted.
// Statuses: CASK__BADID, CASK__EXTERN, CASK__NOTARRAY, CASK__INDEXERR,
// CASK__NOTSTRUCT (id not a plain structure), CASK__NOTTOP,
// CASK__INVSTRUCTURE (the array lies inside the item).
void CaskInsertCell(CaskIdType array_id, int32_t nindices, const uint32_t *indices,
                    CaskIdType id, StatusType *status);

// CaskResize: changes the dimensions of a primitive or structure array.
//  A primitive with data that grows keeps its data at the start, the new
//  part zero-filled; one that shrinks keeps its buffer.  A structure array
//  that shrinks deletes the elements past the new count; one that grows gets
//  new empty elements with the array's name and extra information.
// Statuses: CASK__BADID, CASK__EXTERN, CASK__NOTARR (a structure),
// CASK__INVDIMS (ndims outside 0..7, or 0 for a structure array),
// CASK__TOOLONG, CASK__NOMEM (the item is then unchanged).
void CaskResize(CaskIdType id, int32_t ndims, const uint32_t *dims, StatusType *status);

// CaskCopy: a deep copy of the item (with all data, in its current format)
// as a new internal top-level item.  Allowed on items in exported buffers.
// Statuses: CASK__BADID, CASK__NOMEM (nothing is left behind).
void CaskCopy(CaskIdType id, CaskIdType *copy_id, StatusType *status);

// ===========================================================================
// Identifiers and housekeeping.

// CaskFreeId: releases the identifier (its entry may be handed out again,
// lowest free number first); the item is not touched.  Works on an
// identifier whose item was deleted.  Statuses: CASK__BADID (0, negative,
// above the highest handed out, or already free).
void CaskFreeId(CaskIdType id, StatusType *status);

// CaskIsExternal: *external = 1 for an item inside an exported buffer
// accessed in place, else 0.  Statuses: CASK__BADID.
void CaskIsExternal(CaskIdType id, int *external, StatusType *status);

// CaskExternInfo: the start of the exported buffer of an external item.
// Statuses: CASK__BADID, CASK__EXTERN (an internal item).
void CaskExternInfo(CaskIdType id, void **address, StatusType *status);

// CaskGetIdInfo: the identifier table's state (each output may be null):
// the highest identifier handed out so far, the table's size (entries) and
// the number of free entries below the highest.
void CaskGetIdInfo(CaskIdType *highest, int32_t *table_size, int32_t *free_entries,
                   StatusType *status);

// CaskFlush: has no effect (kept for the interface).  Statuses: CASK__BADID.
void CaskFlush(CaskIdType id, StatusType *status);

// A watch routine: called by CaskFreeId with the watched identifier, the
// client data and the event 0 (released).
typedef void (*CaskWatchRoutineType)(CaskIdType id, void *client_data, int event);

// CaskSetWatch: a debugging aid.  When the identifier id is released by
// CaskFreeId, routine is called, or with no routine the line
// "CaskFreeId:Watch Event on ID %d\n" goes to standard output.  id 0 switches
// watching off.  The previous settings are returned (each output may be
// null).
void CaskSetWatch(CaskIdType id, CaskWatchRoutineType routine, void *client_data,
                  CaskIdType *old_id, CaskWatchRoutineType *old_routine, void **old_client_data,
                  StatusType *status);

// 64-bit helpers: value = high * 2^32 + low.
int64_t CaskSetI64(int32_t high, uint32_t low);
uint64_t CaskSetUI64(uint32_t high, uint32_t low);
void CaskGetI64(int64_t value, int32_t *high, uint32_t *low);
void CaskGetUI64(uint64_t value, uint32_t *high, uint32_t *low);

// Debug probes for tests and leak checks (no status):
// CaskLiveIds: identifiers in use (handed out and not released).
// CaskLiveItems: internal items (blocks) that exist.
// CaskLiveBuffers: exported buffers currently accessed in place.
int32_t CaskLiveIds();
int64_t CaskLiveItems();
int32_t CaskLiveBuffers();

// ===========================================================================
// Export form, import, access in place, files.

// CaskSize: length in bytes of the export form of the item (for the top
// item of an accessed buffer, the buffer's length from its word 1).
// Statuses: CASK__BADID, CASK__TOOLONG (more than CASK_MAX_EXPORT_BYTES, or
// a structure with more than CASK_MAX_EXPORT_COMPONENTS components).
void CaskSize(CaskIdType id, uint64_t *bytes, StatusType *status);

// CaskSizeDefined: as CaskSize, counting data space also for primitives
// without data (the size CaskExportDefined needs).
void CaskSizeDefined(CaskIdType id, uint64_t *bytes, StatusType *status);

// CaskExport: writes the export form of the item (internal or external) into
// buffer (length bytes of room).  Every byte of the export form is written
// (pads are zero).  The form is in local byte order.
// Statuses: CASK__BADID, CASK__TOOLONG (length < CaskSize, or too large).
void CaskExport(CaskIdType id, uint64_t length, void *buffer, StatusType *status);

// CaskExportDefined: as CaskExport, but primitives without data also get a
// (zero-filled) data area and a data position, so that after CaskAccess the
// data can be written in place.  length must be >= CaskSizeDefined.
void CaskExportDefined(CaskIdType id, uint64_t length, void *buffer, StatusType *status);

// CaskImportBuffer: builds internal items equal to the contents of an export
// buffer of length bytes (the buffer is not changed and may be released
// afterwards) and returns the identifier of the new top-level item.  Data
// keeps its recorded format and is converted on first access.
// Statuses: CASK__NOTCASK (length < 16, or word 0 neither 0 nor -1),
// CASK__VERSION (word 2 not 100), CASK__TOOLONG (word 1 longer than length),
// CASK__INVSTRUCTURE (anything else damaged), CASK__NOMEM.
void CaskImportBuffer(const void *buffer, uint64_t length, CaskIdType *id, StatusType *status);

// CaskImport: CaskImportBuffer trusting the buffer's own word 1 as its length
// (the unchecked form: the caller guarantees that many readable bytes).
void CaskImport(const void *buffer, CaskIdType *id, StatusType *status);

// CaskAccessBuffer: makes the items of the export buffer (length bytes)
// external items and returns an identifier of its top item.  The whole
// buffer is validated first; only then, if its byte order is not local, are
// its definition records (counts, positions, dimensions, lengths; words 1-3)
// swapped in place and word 0 inverted.  Data is converted per item on first
// access.  The buffer must stay allocated, and unchanged by others, until
// CaskAccessEnd (or until no identifier into it is used any more).
// Statuses: as CaskImportBuffer, and CASK__EXTERN when (part of) the buffer
// is already accessed in place; nothing is changed on failure.
void CaskAccessBuffer(void *buffer, uint64_t length, CaskIdType *id, StatusType *status);

// CaskAccess: CaskAccessBuffer trusting the buffer's own word 1 as its length.
void CaskAccess(void *buffer, CaskIdType *id, StatusType *status);

// CaskAccessEnd: ends in-place access of the buffer that the external item
// id lies in: every identifier into it then gives CASK__BADID (release them
// with CaskFreeId).  A buffer obtained by CaskRead is released as by
// CaskReadFree.  For an internal item it does nothing.
// Statuses: CASK__BADID.
void CaskAccessEnd(CaskIdType id, StatusType *status);

// CaskWrite: exports the item and writes it to the file (binary) with
// CaskWriteFileSafely (cask/safe_file.h): links are followed, an existing
// file keeps its permissions, owner and hard links, a target that is not a
// regular file or not writable is refused, and a failed write leaves any
// existing file as it was.
// Statuses: CASK__BADID, CASK__TOOLONG, CASK__NOMEM, CASK__FOPEN (cannot
// create the file), CASK__FWRITE (refused target; write, close or rename
// failed).
void CaskWrite(CaskIdType id, const char *filename, StatusType *status);

// CaskRead: reads a whole Cask file into a new buffer that belongs to Cask and
// accesses it in place (CaskAccessBuffer); CaskReadFree releases it.
// Statuses: CASK__FOPEN, CASK__FREAD (short file: fewer bytes than its word
// 1 says), CASK__NOMEM, and those of CaskAccessBuffer.  On failure no buffer
// stays allocated and the file is closed.
void CaskRead(const char *filename, CaskIdType *id, StatusType *status);

// CaskReadFree: releases the buffer of the item obtained with CaskRead
// (the identifier that CaskRead returned).  Afterwards every identifier into
// that buffer gives CASK__BADID; release them with CaskFreeId.  For other
// items it does nothing.  Statuses: CASK__BADID.
void CaskReadFree(CaskIdType id, StatusType *status);

#endif
