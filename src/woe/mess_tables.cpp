// The message tables of the system facilities (identifier and text are
// literals that scripts and users match on: odd spellings are kept).
#include "woe.h"

// MessGetMsg searches each table linearly for the message number of a code and stops at the {0,
// nullptr, nullptr} entry, so a message numbered 0 could never be found. Entry order does not
// matter for lookup, but if a number appeared twice, the later entry would never be reached.
static const MessTabType CASK_table[] = {
    {100, "BADID", "Illegal Identifier"},
    {101, "NOMEM", "Insufficient Memory"},
    {102, "NOTSTRUCT", "Object is not a structure"},
    {103, "NOITEM", "No such item"},
    {104, "NOTPRIM", "Object is not a primitive"},
    {105, "TOOLONG", "Data too long"},
    {106, "UNDEFINED", "Data value is undefined"},
    {107, "LONGNAME", "Object name is too long"},
    {108, "EXTRA", "Too much extra data"},
    {109, "INVCODE", "Invalid type code"},
    {110, "INVDIMS", "Invalid dimensions"},
    {111, "NOTARRAY", "Not a structure array"},
    {112, "INDEXERR", "Indices invalid"},
    {113, "ILLDEL", "Object cannot be deleted"},
    {114, "NOTCASK", "Not a valid CASK object"},
    {115, "NOTTOP", "Not a top level object"},
    {116, "EXTERN", "Illegal operation on external object"},
    {117, "NOTARR", "Object is not an array"},
    {118, "VERSION", "Object created by an incompatible CASK version"},
    {119, "FOPEN", "Error opening file"},
    {120, "FWRITE", "Error writing to a file"},
    {121, "FREAD", "Error reading a file"},
    {122, "TYPE", "Object has incorrect type"},
    {123, "TIMEOUT", "Timeout on semaphore access"},
    {124, "INVPRIMTYPE", "Invalid primitive type code"},
    {125, "INVSTRUCTDEF", "Invalid structure definition"},
    {126, "SYNTAX", "Parsing syntax error"},
    {127, "INVSTRUCTURE", "Invalid structure"},
    {128, "INVTYPETYPE", "Invalid typedef type"},
    {129, "STRUCTMULTDEF", "Multipled defined structure"},
    {130, "INVINT", "Invalid integer"},
    {131, "INVTYPE", "Invalid type"},
    {132, "INVINPUT", "Invalid input"},
    {133, "STRUCTARRAY", "Array of structures"},
    {134, "MAXDIMS", "Maximum number of dimensions"},
    {135, "NOINPUT", "Empty input file"},
    {136, "TCL_ARGERR", "Error in command arguments"},
    {137, "TCL_CMDERR", "Unspecified error in Tcl command"},
    {138, "TCL_CMD", "Error in Tcl Command Action"},
    {139, "TESTERR", "CASK Test failure"},
    {140, "INVITEM", "Cask Item definition does not match the definition expected by the appliaction code"},
    {0, nullptr, nullptr}};
// The record is not const because MessPutFacility writes its next link. facnum 1824 must equal the
// facility field of the CASK__ codes, or their messages read "NONAME". With the default flags,
// CASK__NOMEM reads "&CASK-E-NOMEM, Insufficient Memory".
MessFacType MessFac_CASK = {1824, "CASK", CASK_table, nullptr};

// An identifier may repeat across facilities (CNVERR also appears in CONF, MALLOCERR in
// MERLIN_UTIL), because the lookup first picks the facility by number and only then searches its
// table.
static const MessTabType ARG_table[] = {
    {100, "CNVERR", "Type Conversion Error"},
    {101, "NOTSCALAR", "Object is not a scalar"},
    {102, "NOTSTRING", "Object is not a string"},
    {103, "MALLOCERR", "Malloc failed"},
    {0, nullptr, nullptr}};
// When MESS_M_FACILITY is set, the name "ARG" is the first piece of every composed ARG message,
// written after the "&".
MessFacType MessFac_ARG = {1825, "ARG", ARG_table, nullptr};

// Numbers run from 100 to 115 with no gaps, matching the CONF__ constants. SPECIAL has a table
// entry like the rest, so MessGetMsg returns 1 for it and prints its text.
static const MessTabType CONF_table[] = {
    {100, "FIELD", "Error Reading Field Details"},
    {101, "LINES", "Error in Field Details"},
    {102, "EQUINOX", "Error in Equinox"},
    {103, "CENTRE", "Error in Field Centre"},
    {104, "UTDATE", "Error in UT Date"},
    {105, "ILLRA", "Illegal RA"},
    {106, "ILLDEC", "Illegal Dec"},
    {107, "INVTTYPE", "Invalid target type"},
    {108, "INVPTYPE", "Invalid pivot type"},
    {109, "CNVERR", "Error converting RA, Dec to x,y"},
    {110, "MALLOC", "Error getting memory"},
    {111, "TRAVERR", "Object list traversal error"},
    {112, "SPECIAL", "Used internally, not expected to be output"},
    {113, "RPTERR", "Errors reporing allocation/dealloation"},
    {114, "DUPLICATES", "Duplicate object names found"},
    {115, "CORRUPT", "Configuration structure is inconsistent"},
    {0, nullptr, nullptr}};
// Facility 1850 must match the facility field MessCode packs into every CONF__ constant.
MessFacType MessFac_CONF = {1850, "CONF", CONF_table, nullptr};

// Unlike the other tables, these numbers start at 1. That is allowed because only number 0 ends a
// table.
static const MessTabType CONFIG_table[] = {
    {1, "CANCELLED", "Allocation operation cancelled"},
    {2, "INVAL_DIMS", "Invalid dimensions in structure array item"},
    {3, "INVAL_SIZE", "Size of structure array item is inconsistent"},
    {4, "NO_MEMORY", "Unable to allocate sufficient dynamic memory"},
    {5, "INVAL_PIVOT", "Pivot index for allocation is invalid"},
    {6, "INVAL_TARGET", "Target index for allocation is invalid"},
    {7, "USE_BROKEN", "Attempt to allocate a broken fibre"},
    {8, "IN_USE", "Attempt to allocate an already allocated fibre"},
    {9, "INVAL_ALLOC", "Attempt to make an invalid allocation"},
    {10, "INVAL_CONFIG", "Proposed configuration is invalid"},
    {11, "INVAL_PARM_NO", "Specified parameter number is not valid"},
    {12, "INVAL_PARM_VALUE", "Specified parameter value is not an available option"},
    {13, "INVAL_PARM_NAME", "Specified parameter name is not recognised"},
    {14, "PARM_OUT_RANGE", "Specified parameter value is outside allowed range"},
    {15, "MAXMTHS", "Cannot register method, maximum number already registered"},
    {16, "INVMTH", "Invalid allocation method index"},
    {17, "MTHVER", "The allocation method was compiled with a different version of the config library"},
    {18, "NOCHANGE", "An attempt was made to change the allocation of a pivot which cannot be change, indicates internal error in configuration method"},
    {19, "INVAL_SPEC", "Spectrograph number is invalid"},
    {20, "FIXNOTTENT", "Attempts to fix allocation of a fibre which was not tentatively allocated"},
    {21, "METHOD_ERR", "Programming error in method allocation code"},
    {22, "BUSY", "The allocation engine is busy with an allocation or check"},
    {0, nullptr, nullptr}};
// Numbered 1852, above KESTRELXY's 1851, yet registered before it. Registration order does not
// affect lookup, because no two records share a number.
MessFacType MessFac_CONFIG = {1852, "CONFIG", CONFIG_table, nullptr};

// Mess__append copies texts character by character rather than formatting them, so a text is never
// read as a format string and is printed exactly as stored.
static const MessTabType KESTRELXY_table[] = {
    {100, "ILLRA", "Illegal RA"},
    {101, "ILLDEC", "Illegal Dec"},
    {102, "ZDERR", "ZD greater than 70 degrees"},
    {103, "SPRINTF", "Format string exceeds available string length (WoeSPrintf)"},
    {104, "DIRCREERR", "Error creating directory"},
    {105, "SLA_ERR_1", "slaDs2tp failed - star too far from Axis."},
    {106, "SLA_ERR_2", "slaDs2tp failed - Antistar on tanget plane"},
    {107, "SLA_ERR_3", "slaDs2tp failed - Antistar to far from axis"},
    {108, "SLA_ERR_UNKN", "slaDs2tp failed - Unexpected error code"},
    {109, "ILLMJD", "Illegal Mean Julian Date (MJD) specified - object cannot be observed"},
    {110, "ILLTEMP", "Illegal temperature supplied to cvtInit routine - outside expected range"},
    {111, "ILLPRES", "Illegal pressure supplied to cvtInit routine - outside expected range"},
    {112, "ILLHUMI", "Illegal humidity supplied to cvtInit routine - outside expected range"},
    {113, "ILLWAVE", "Illegal wavelength supplied to cvtInit routine - outside expected range"},
    {114, "ILLSCALE", "Illegal scale - cannot have a scale of zero"},
    {0, nullptr, nullptr}};
MessFacType MessFac_KESTRELXY = {1851, "KESTRELXY", KESTRELXY_table, nullptr};

// Several identifiers here also appear in KESTRELXY with different numbers and wording (ILLRA is
// 104 here, 100 there), so the facility field of a code decides which text appears.
static const MessTabType MERLIN_UTIL_table[] = {
    {100, "MALLOCERR", "Malloc error"},
    {101, "SPRINTF", "Format string exceeds available string length (WoeSPrintf)"},
    {102, "DIRCREERR", "Error creating directory"},
    {103, "GRAPSTRLEN", "Button graphics string length exceeds available space"},
    {104, "ILLRA", "Illegal RA"},
    {105, "ILLDEC", "Illegal Dec"},
    {106, "ZDERR", "ZD greater than 70 degrees"},
    {107, "SLA_ERR_1", "Slalib error, Star too far from axis"},
    {108, "SLA_ERR_2", "Slalib error, Antistar on tangent plane"},
    {109, "SLA_ERR_3", "Slalib error, Antistar too far from axis"},
    {110, "SLA_ERR_UNKN", "Unknown Slalib error"},
    {0, nullptr, nullptr}};
MessFacType MessFac_MERLIN_UTIL = {1876, "MERLIN_UTIL", MERLIN_UTIL_table, nullptr};

// These texts are long. MessGetMsg cuts any message at buflen-1 characters, so a small buffer
// loses their ends.
static const MessTabType GANTRY_table[] = {
    {100, "NOCONS", "Initialisation of GANTRY did not include provision of constants access routines"},
    {101, "NOMODEL", "Initialisation of GANTRY did not include provision of telescope model routines"},
    {102, "MODELINITERR", "Failure in telescope model initialisation"},
    {103, "NODRAW", "GANTRY does not provide a button drawing routine for this instrument"},
    {104, "NOWHICHSPEC", "GANTRY does not provide a Which Spectrograph routine for this instrument"},
    {0, nullptr, nullptr}};
MessFacType MessFac_GANTRY = {1886, "GANTRY", GANTRY_table, nullptr};

// MessPutFacility pushes each record onto the head of the registry, so after this call the search
// runs from GANTRY down to CASK. Calling this a second time changes nothing, because every number
// is then already registered and each record is skipped.
void MessRegisterSystemFacilities()
{
    MessPutFacility(&MessFac_CASK);
    MessPutFacility(&MessFac_ARG);
    MessPutFacility(&MessFac_CONF);
    MessPutFacility(&MessFac_CONFIG);
    MessPutFacility(&MessFac_KESTRELXY);
    MessPutFacility(&MessFac_MERLIN_UTIL);
    MessPutFacility(&MessFac_GANTRY);
}
