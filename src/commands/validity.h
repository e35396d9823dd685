// The validity window of a configuration in time: how long every allocated
// fibre stays within a tolerance of its target's plate position as the
// field moves across the sky (conf::ValidityWindow).
#ifndef COMMANDS_VALIDITY_H
#define COMMANDS_VALIDITY_H

#include <cstddef>
#include <string>
#include <vector>

#include "cask/cask.h"
#include "gantry/gantry.h"
#include "woe/woe.h"

// The most time steps one window computes: the offsets held are this many
// per allocated fibre.
enum { CONF_VALIDITY_MAX_STEPS = 2001 };
// The widest range, minutes on each side of the configured time: beyond a
// day the field only comes round again.
constexpr double CONF_VALIDITY_MAX_RANGE = 1440.0;

struct ConfValidityOptions {
    double tolerance = 20.0;  // microns
    double range = 180.0;     // minutes on each side of the configured time
    double step = 5.0;        // minutes
};

// The first step beyond one edge of the window and its worst fibre.
struct ConfValidityEdge {
    int pivot = 0;        // 0: the window reaches the range's end on this side
    double minutes = 0;   // from the configured time
    double offset = 0;    // microns; meaningless when reason is set
    std::string reason;   // set when the target could not be converted
};

struct ConfValidityWindow {
    double configured = 0;        // MJD (UTC) of the configuration
    std::vector<double> steps;    // minutes from the configured time, ascending
    size_t zero = 0;              // index of the configured time in steps
    std::vector<int> pivots;      // the allocated fibres, ascending
    // Offsets in microns, offsets[fibre * steps.size() + step]; NaN where
    // the fibre's target could not be converted.
    std::vector<double> offsets;
    // Every fibre within tolerance from steps[first] to steps[last]; false
    // when not even at the configured time (first and last then 0).
    bool valid = false;
    size_t first = 0, last = 0;
    ConfValidityEdge before, after;

    double offset(size_t fibre, size_t step) const { return offsets[fibre * steps.size() + step]; }
};

// ConfValidity: the validity window of configuration 'config' for the
// selected instrument's current plate.
//  Given:  inst     the selected instrument
//          config   the configuration (its fieldData and objects)
//          options  tolerance, range and step, already checked (finite;
//                   tolerance, range >= 0; step > 0; within the bounds above)
//  Returned: window
//  Notes: 1. Each fibre's target goes through the conversion of ConvertXy
//            (the same wavelength, proper motions, weather and model
//            parameters) at configured + k * step minutes, |k * step| <=
//            range; its offset is the distance to the fibre's x, y.
//         2. The configuration and the observation conditions are not
//            changed; the model's preparation is put back as it was.
//         3. No allocated fibre (or no 'objects' structure yet): window.pivots
//            empty, no status.  Cask statuses for a damaged or unknown
//            configuration.
//         4. A target that cannot be converted at a step (beyond the model's
//            zenith-distance limit) has no offset there; the step is outside
//            the window, and an edge at it names the first such fibre with
//            the model's reason and the target's zenith distance.
void ConfValidity(GantryType inst, CaskIdType config, const ConfValidityOptions &options,
                  ConfValidityWindow *window, StatusType *status);

// The fibres (indices into window.pivots) to show: those named at the
// window's edges first, then the largest offsets over the range, at most
// count in all.
std::vector<size_t> ConfValidityWorst(const ConfValidityWindow &window, size_t count);

#endif
