// Egret (the Osprey positioner): the rules that exist so far (its status
// file converted to constants, the fibre-type lookup with its cache) and its
// instrument record.  Its instrument object is not built into this program
// yet; its routines table will name EgretReleaseCons as ReleaseCons.
#ifndef INSTRUMENTS_OSPREY_EGRET_H
#define INSTRUMENTS_OSPREY_EGRET_H

#include "gantry/gantry.h"
#include "instruments/instrument.h"

extern const InstrumentRecord EgretRecord;

// AccessConsEgret: the positioner status file "../config/ploverInsStatus.cask"
// in dirOverride, then dirFallback, converted to a one-plate constants
// structure ("field0" with the 264 fibres of the status file's plate 2).  A
// malformed file gives a Cask status (CASK__INVSTRUCTURE, CASK__TYPE or
// CASK__NOITEM) with a report naming the item.
void AccessConsEgret(void *clientData, const char *dirOverride, const char *dirFallback,
                     GantryRptRoutineType RptRoutine, void *RptArg, GantryCaskIdType *id,
                     StatusType *status);

// WhichSpecEgret: the fibre type of a pivot (from 1) from "field%d"/"type" of
// the constants: 9 ("Unused") for code 0, 10 ("Unknown") for an unknown
// code; a pivot outside the "type" array gives CASK__INDEXERR.  The "type"
// array of the last plate looked at is cached.
void WhichSpecEgret(void *clientData, unsigned field, unsigned pivot, GantryCaskIdType Constants,
                    unsigned *spec, const char **SpecName, StatusType *status);

// EgretReleaseCons: the ReleaseCons routine.  Drops the lookup cache when it
// belongs to these constants (any constants when details is 0), releasing
// the identifier it holds.
void EgretReleaseCons(void *clientData, GantryCaskIdType details);

#endif
