// Egret's instrument record.  The Osprey positioner's display keeps a wider
// margin; the site's usual weather is drier and at lower pressure.
#include "instruments/osprey/egret.h"

namespace {
const InstrumentWeather EgretWeather = {0.2, 742.0};
}

const InstrumentRecord EgretRecord = {
    "Egret",
    "egret",
    nullptr,  // not built into this program yet
    "https://example.org/egret/configure-tool",
    "https://example.org/egret/configure-tool",
    0,   // first plate
    60,  // display margin, pixels
    &EgretWeather,
    0,
    nullptr,
    0,
    nullptr,  // no data writer yet
};
