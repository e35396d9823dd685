// The table of the five built-in instruments, in their fixed order; row 0 is
// the default.  Each instrument's own folder provides its InitRoutine, which
// is set here when that instrument is built in (null: not built in yet, and
// selecting it says so).
#include "commands.h"
#include "instruments/kestrel/kestrel.h"

InstrumentEntry Instruments[CONF_NUM_INSTRUMENTS] = {
    // Kestrel-Petrel: KestrelGantryFullInitPetrel
    {nullptr, KestrelGantryFullInitPetrel, "https://example.org/kestrel/config-files",
     "https://example.org/petrel/documentation", "Kestrel-Petrel"},
    // Kestrel (400 fibres): KestrelGantryFullInit400
    {nullptr, KestrelGantryFullInit400, "https://example.org/kestrel/config-files",
     "https://example.org/kestrel/documentation", "Kestrel"},
    // Kestrel-old-404: KestrelGantryFullInit404
    {nullptr, KestrelGantryFullInit404, "https://example.org/kestrel/config-files",
     "https://example.org/kestrel/documentation", "Kestrel-old-404"},
    // Egret: fpcolGantryInit
    {nullptr, nullptr, "https://example.org/egret/configure-tool",
     "https://example.org/egret/configure-tool", "Egret"},
    // Merlin: merlinGantryFullInit
    {nullptr, nullptr, nullptr, "https://example.org/merlin/documentation", "Merlin"},
};
