// Merlin: the rules of the Merlin positioner that exist so far (its
// constants file and pivot-type rule) and its instrument record.  Its
// instrument object is not built into this program yet.
#ifndef INSTRUMENTS_MERLIN_MERLIN_H
#define INSTRUMENTS_MERLIN_MERLIN_H

#include "gantry/gantry.h"
#include "instruments/instrument.h"

extern const InstrumentRecord MerlinRecord;

// AccessConsMerlin: "Merlinconstants.cask" from dirOverride (when not null),
// then "/home/Merlinrobot/positioner", then dirFallback (when not null); only
// a failure to open or read the file goes on to the next place.  A malformed
// file gives a Cask status with a report naming the item.
void AccessConsMerlin(void *clientData, const char *dirOverride, const char *dirFallback,
                      GantryRptRoutineType RptRoutine, void *RptArg, GantryCaskIdType *id,
                      StatusType *status);

// WhichSpecMerlin: pivots 28, 70, 105 and 147 (from 1) are guide fibres
// (0, "GUIDE"), every other is 1, "Merlin".
void WhichSpecMerlin(void *clientData, unsigned field, unsigned pivot,
                     GantryCaskIdType Constants, unsigned *spec, const char **SpecName,
                     StatusType *status);

#endif
