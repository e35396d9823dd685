// Status constants of the system facilities: FACILITY__IDENT.
// Kept in step with the message tables in mess_tables.cpp (a test checks every code).
#ifndef WOE_WOE_CODES_H
#define WOE_WOE_CODES_H

// Each constant packs a facility, a message number and the default severity MESS_SEV_ERROR through
// MessCode. For example, MessCode(1824, 100) is 0x08000000 | 0x07200000 (1824 << 16) | 0x8000 |
// 0x320 (100 << 3) | 2 = 0x0F208322. MessFacility, MessNumber and MessSeverity split this back
// into 1824, 100 and 2.
constexpr StatusType CASK__BADID = MessCode(1824, 100);
// Bits 27 and 15 are set in every code built by MessCode and bit 31 is clear, so none of these
// constants is 0 or negative. An operation handed one sees a non-zero status and skips its work.
constexpr StatusType CASK__NOMEM = MessCode(1824, 101);
constexpr StatusType CASK__NOTSTRUCT = MessCode(1824, 102);
constexpr StatusType CASK__NOITEM = MessCode(1824, 103);
constexpr StatusType CASK__NOTPRIM = MessCode(1824, 104);
constexpr StatusType CASK__TOOLONG = MessCode(1824, 105);
constexpr StatusType CASK__UNDEFINED = MessCode(1824, 106);
constexpr StatusType CASK__LONGNAME = MessCode(1824, 107);
constexpr StatusType CASK__EXTRA = MessCode(1824, 108);
constexpr StatusType CASK__INVCODE = MessCode(1824, 109);
constexpr StatusType CASK__INVDIMS = MessCode(1824, 110);
constexpr StatusType CASK__NOTARRAY = MessCode(1824, 111);
constexpr StatusType CASK__INDEXERR = MessCode(1824, 112);
constexpr StatusType CASK__ILLDEL = MessCode(1824, 113);
constexpr StatusType CASK__NOTCASK = MessCode(1824, 114);
constexpr StatusType CASK__NOTTOP = MessCode(1824, 115);
constexpr StatusType CASK__EXTERN = MessCode(1824, 116);
constexpr StatusType CASK__NOTARR = MessCode(1824, 117);
constexpr StatusType CASK__VERSION = MessCode(1824, 118);
// Every code here carries severity 2, so MessGetMsg shows 'E' between facility and identifier, as
// in "&CASK-E-FOPEN, Error opening file".
constexpr StatusType CASK__FOPEN = MessCode(1824, 119);
constexpr StatusType CASK__FWRITE = MessCode(1824, 120);
constexpr StatusType CASK__FREAD = MessCode(1824, 121);
constexpr StatusType CASK__TYPE = MessCode(1824, 122);
constexpr StatusType CASK__TIMEOUT = MessCode(1824, 123);
constexpr StatusType CASK__INVPRIMTYPE = MessCode(1824, 124);
constexpr StatusType CASK__INVSTRUCTDEF = MessCode(1824, 125);
constexpr StatusType CASK__SYNTAX = MessCode(1824, 126);
constexpr StatusType CASK__INVSTRUCTURE = MessCode(1824, 127);
constexpr StatusType CASK__INVTYPETYPE = MessCode(1824, 128);
constexpr StatusType CASK__STRUCTMULTDEF = MessCode(1824, 129);
constexpr StatusType CASK__INVINT = MessCode(1824, 130);
constexpr StatusType CASK__INVTYPE = MessCode(1824, 131);
constexpr StatusType CASK__INVINPUT = MessCode(1824, 132);
constexpr StatusType CASK__STRUCTARRAY = MessCode(1824, 133);
constexpr StatusType CASK__MAXDIMS = MessCode(1824, 134);
constexpr StatusType CASK__NOINPUT = MessCode(1824, 135);
constexpr StatusType CASK__TCL_ARGERR = MessCode(1824, 136);
constexpr StatusType CASK__TCL_CMDERR = MessCode(1824, 137);
constexpr StatusType CASK__TCL_CMD = MessCode(1824, 138);
constexpr StatusType CASK__TESTERR = MessCode(1824, 139);
// The facility is written as the literal 1824 rather than CASK__FACNUM. Both must stay equal to
// MessFac_CASK.facnum for the text to be found.
constexpr StatusType CASK__INVITEM = MessCode(1824, 140);

// A variant with another severity can be built as MessCode(1825, 100, MESS_SEV_WARNING).
// MessNumber ignores the severity bits, so that code still finds the CNVERR text but shows 'W'.
constexpr StatusType ARG__CNVERR = MessCode(1825, 100);
constexpr StatusType ARG__NOTSCALAR = MessCode(1825, 101);
constexpr StatusType ARG__NOTSTRING = MessCode(1825, 102);
constexpr StatusType ARG__MALLOCERR = MessCode(1825, 103);

constexpr StatusType CONF__FIELD = MessCode(1850, 100);
constexpr StatusType CONF__LINES = MessCode(1850, 101);
constexpr StatusType CONF__EQUINOX = MessCode(1850, 102);
constexpr StatusType CONF__CENTRE = MessCode(1850, 103);
constexpr StatusType CONF__UTDATE = MessCode(1850, 104);
constexpr StatusType CONF__ILLRA = MessCode(1850, 105);
constexpr StatusType CONF__ILLDEC = MessCode(1850, 106);
constexpr StatusType CONF__INVTTYPE = MessCode(1850, 107);
constexpr StatusType CONF__INVPTYPE = MessCode(1850, 108);
constexpr StatusType CONF__CNVERR = MessCode(1850, 109);
// Worked value: 1850 << 16 is 0x073A0000 and 110 << 3 is 0x370, so the code is 0x0F3A8372. If CONF
// were not registered, MessGetMsg would print "Message Number 0F3A8372" and return 0.
constexpr StatusType CONF__MALLOC = MessCode(1850, 110);
constexpr StatusType CONF__TRAVERR = MessCode(1850, 111);
constexpr StatusType CONF__SPECIAL = MessCode(1850, 112);
constexpr StatusType CONF__RPTERR = MessCode(1850, 113);
constexpr StatusType CONF__DUPLICATES = MessCode(1850, 114);
constexpr StatusType CONF__CORRUPT = MessCode(1850, 115);

// These message numbers start at 1. MessCode keeps only 12 bits of the number, so 4097 would
// become 1 and collide with CANCELLED; every number used here is well below 4096.
constexpr StatusType CONFIG__CANCELLED = MessCode(1852, 1);
constexpr StatusType CONFIG__INVAL_DIMS = MessCode(1852, 2);
constexpr StatusType CONFIG__INVAL_SIZE = MessCode(1852, 3);
constexpr StatusType CONFIG__NO_MEMORY = MessCode(1852, 4);
constexpr StatusType CONFIG__INVAL_PIVOT = MessCode(1852, 5);
constexpr StatusType CONFIG__INVAL_TARGET = MessCode(1852, 6);
constexpr StatusType CONFIG__USE_BROKEN = MessCode(1852, 7);
constexpr StatusType CONFIG__IN_USE = MessCode(1852, 8);
constexpr StatusType CONFIG__INVAL_ALLOC = MessCode(1852, 9);
constexpr StatusType CONFIG__INVAL_CONFIG = MessCode(1852, 10);
constexpr StatusType CONFIG__INVAL_PARM_NO = MessCode(1852, 11);
constexpr StatusType CONFIG__INVAL_PARM_VALUE = MessCode(1852, 12);
constexpr StatusType CONFIG__INVAL_PARM_NAME = MessCode(1852, 13);
constexpr StatusType CONFIG__PARM_OUT_RANGE = MessCode(1852, 14);
constexpr StatusType CONFIG__MAXMTHS = MessCode(1852, 15);
constexpr StatusType CONFIG__INVMTH = MessCode(1852, 16);
constexpr StatusType CONFIG__MTHVER = MessCode(1852, 17);
constexpr StatusType CONFIG__NOCHANGE = MessCode(1852, 18);
constexpr StatusType CONFIG__INVAL_SPEC = MessCode(1852, 19);
constexpr StatusType CONFIG__FIXNOTTENT = MessCode(1852, 20);
constexpr StatusType CONFIG__METHOD_ERR = MessCode(1852, 21);
constexpr StatusType CONFIG__BUSY = MessCode(1852, 22);

// Facility 1851 is placed after CONFIG's 1852. The order of the groups has no effect on the
// values, which depend only on the arguments to MessCode.
constexpr StatusType KESTRELXY__ILLRA = MessCode(1851, 100);
constexpr StatusType KESTRELXY__ILLDEC = MessCode(1851, 101);
constexpr StatusType KESTRELXY__ZDERR = MessCode(1851, 102);
constexpr StatusType KESTRELXY__SPRINTF = MessCode(1851, 103);
constexpr StatusType KESTRELXY__DIRCREERR = MessCode(1851, 104);
constexpr StatusType KESTRELXY__SLA_ERR_1 = MessCode(1851, 105);
constexpr StatusType KESTRELXY__SLA_ERR_2 = MessCode(1851, 106);
constexpr StatusType KESTRELXY__SLA_ERR_3 = MessCode(1851, 107);
constexpr StatusType KESTRELXY__SLA_ERR_UNKN = MessCode(1851, 108);
constexpr StatusType KESTRELXY__ILLMJD = MessCode(1851, 109);
constexpr StatusType KESTRELXY__ILLTEMP = MessCode(1851, 110);
constexpr StatusType KESTRELXY__ILLPRES = MessCode(1851, 111);
constexpr StatusType KESTRELXY__ILLHUMI = MessCode(1851, 112);
constexpr StatusType KESTRELXY__ILLWAVE = MessCode(1851, 113);
constexpr StatusType KESTRELXY__ILLSCALE = MessCode(1851, 114);

// The facility field is 11 bits wide, up to 2047; 1876 (0x754) fits, so MessFacility returns it
// unchanged.
constexpr StatusType MERLIN_UTIL__MALLOCERR = MessCode(1876, 100);
constexpr StatusType MERLIN_UTIL__SPRINTF = MessCode(1876, 101);
constexpr StatusType MERLIN_UTIL__DIRCREERR = MessCode(1876, 102);
constexpr StatusType MERLIN_UTIL__GRAPSTRLEN = MessCode(1876, 103);
constexpr StatusType MERLIN_UTIL__ILLRA = MessCode(1876, 104);
constexpr StatusType MERLIN_UTIL__ILLDEC = MessCode(1876, 105);
constexpr StatusType MERLIN_UTIL__ZDERR = MessCode(1876, 106);
constexpr StatusType MERLIN_UTIL__SLA_ERR_1 = MessCode(1876, 107);
constexpr StatusType MERLIN_UTIL__SLA_ERR_2 = MessCode(1876, 108);
constexpr StatusType MERLIN_UTIL__SLA_ERR_3 = MessCode(1876, 109);
constexpr StatusType MERLIN_UTIL__SLA_ERR_UNKN = MessCode(1876, 110);

// GANTRY codes are numbered 100 to 104, one for each entry of the GANTRY table, under facility
// 1886.
constexpr StatusType GANTRY__NOCONS = MessCode(1886, 100);
constexpr StatusType GANTRY__NOMODEL = MessCode(1886, 101);
constexpr StatusType GANTRY__MODELINITERR = MessCode(1886, 102);
constexpr StatusType GANTRY__NODRAW = MessCode(1886, 103);
// Because they are constexpr, these codes can serve as switch case labels and in static
// initialisers as well as ordinary status values.
constexpr StatusType GANTRY__NOWHICHSPEC = MessCode(1886, 104);

#endif
