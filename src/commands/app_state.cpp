// The process-wide application state and the build identification texts.
#include "commands.h"

ConfAppState ConfApp;

const char *ConfigVersion = "Unknown";
// Blank-separated words; the fourth is the release number.
const char *ConfigSystemVersion = "Fibre configure release " CONFIGURE_RELEASE " (C++17 build)";
const char *ConfigDate = CONFIGURE_BUILD_DATE;  // "Mon DD YYYY"

namespace {
ConfLanternData Lantern;
}

ConfLanternData ConfCGetLanternData() { return Lantern; }
void ConfCSetLanternData(const ConfLanternData &data) { Lantern = data; }
