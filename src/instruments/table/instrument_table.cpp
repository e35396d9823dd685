// The table of the built-in instruments, in their fixed order (the order of
// the Instruments command); row 0 is the default.  One line per family
// record; each record lives in its family's folder.
#include "instruments/instrument.h"

#include "instruments/kestrel/kestrel.h"
#include "instruments/merlin/merlin.h"
#include "instruments/osprey/egret.h"

InstrumentEntry Instruments[] = {
    {&KestrelPetrelRecord, nullptr},
    {&KestrelRecord, nullptr},
    {&Kestrel404Record, nullptr},
    {&EgretRecord, nullptr},
    {&MerlinRecord, nullptr},
};
const unsigned InstrumentCount = sizeof Instruments / sizeof Instruments[0];

void InstrumentBuildAll()
{
    for (InstrumentEntry &e : InstrumentRows())
        if (e.record->init && !e.Info) e.Info = e.record->init();
}

const char *InstrumentName(const InstrumentEntry &entry) { return entry.record->name; }
