// Merlin's instrument record.  Its plates are numbered from 1; older
// configurations marked unallocated fibres "X".
#include "instruments/merlin/merlin.h"

const InstrumentRecord MerlinRecord = {
    "Merlin",
    "merlin",
    MerlinInit,
    nullptr,
    "https://example.org/merlin/documentation",
    1,   // first plate
    10,  // display margin, pixels
    nullptr,
    0,
    nullptr,
    'X',
    MerlinWriteData,
};
