// Telescope model access: opening a plate's model through the instrument and
// thin forwarding to the routines the model object carries.
#include <cstdlib>
#include <cstring>

#include "gantry/gantry_internal.h"

// Opens a field's model through the instrument's Access routine, then completes it with a copy of
// the instrument's model routines and its telescope name. *model stays null on any failure after
// the first status check.
void GantryModelAccess(GantryType instrument, const char *dirOverride, const char *dirFallback,
                       GantryRptRoutineType RptRoutine, void *RptArg, unsigned field,
                       GantryModelType **model, StatusType *status)
{
    // With a status already set, *model is left as it was, not cleared.
    if (*status) return;
    *model = nullptr;
    if (!instrument->hasModel || !instrument->model.Access) {
        *status = GANTRY__NOMODEL;
        return;
    }
    GantryModelType *m = nullptr;
    instrument->model.Access(instrument->clientData, dirOverride, dirFallback, RptRoutine,
                             RptArg, field, &m, status);
    if (*status) return;
    // An Access that reports success but returns no object becomes GANTRY__MODELINITERR, so after
    // success the caller always holds a non-null model.
    if (!m) {
        *status = GANTRY__MODELINITERR;
        return;
    }
    // The copied record still points at the instrument's name, description and default tables, so
    // they stay valid only while the instrument exists.
    m->routines = instrument->model;
    memcpy(m->Telescope, instrument->params.Telescope, GANTRY_NAME_SIZE);
    m->Telescope[GANTRY_NAME_SIZE - 1] = '\0';
    *model = m;
}

// Uses the model's own Free routine when the instrument supplied one. Otherwise it calls
// std::free, so the object must then have come from the malloc family.
void GantryModelFree(GantryModelType *model, StatusType *status)
{
    if (*status || !model) return;
    if (model->routines.Free)
        model->routines.Free(model, status);
    else
        std::free(model);
}

// The conversions: a model without the routine (an instrument that left the
// slot empty) is refused like a model that was never opened.
namespace {

// Gate shared by the conversions. It is true only when no status is pending, a model exists and
// the chosen routine is filled in. slot is a pointer to member, such as
// &GantryModelRoutinesType::Rd2Xy.
template <typename Routine>
bool Gantry__modelReady(GantryModelType *model, Routine GantryModelRoutinesType::*slot,
                        StatusType *status)
{
    if (*status) return false;
    if (!model || !(model->routines.*slot)) {
        *status = GANTRY__NOMODEL;
        return false;
    }
    return true;
}

}  // namespace

void GantryModelCvtInit(GantryModelType *model, double mjd, double dut, double temp, double pres,
                        double humid, double cenWave, double obsWave, const double *params,
                        StatusType *status)
{
    if (!Gantry__modelReady(model, &GantryModelRoutinesType::CvtInit, status)) return;
    model->routines.CvtInit(model, mjd, dut, temp, pres, humid, cenWave, obsWave, params, status);
}

void GantryModelRd2Xy(GantryModelType *model, double cra, double cdec, double ra, double dec,
                      double mjd, double *x, double *y, StatusType *status)
{
    if (!Gantry__modelReady(model, &GantryModelRoutinesType::Rd2Xy, status)) return;
    model->routines.Rd2Xy(model, cra, cdec, ra, dec, mjd, x, y, status);
}

void GantryModelXy2Rd(GantryModelType *model, double cra, double cdec, double x, double y,
                      double mjd, double *ra, double *dec, StatusType *status)
{
    if (!Gantry__modelReady(model, &GantryModelRoutinesType::Xy2Rd, status)) return;
    model->routines.Xy2Rd(model, cra, cdec, x, y, mjd, ra, dec, status);
}

void GantryModelXy2Pos(GantryModelType *model, double x, double y, double *xp, double *yp,
                       StatusType *status)
{
    if (!Gantry__modelReady(model, &GantryModelRoutinesType::Xy2Pos, status)) return;
    model->routines.Xy2Pos(model, x, y, xp, yp, status);
}

void GantryModelPos2Xy(GantryModelType *model, double xp, double yp, double *x, double *y,
                       StatusType *status)
{
    if (!Gantry__modelReady(model, &GantryModelRoutinesType::Pos2Xy, status)) return;
    model->routines.Pos2Xy(model, xp, yp, x, y, status);
}

void GantryModelQuickAppToObs(GantryModelType *model, double ra, double dec, double *aob,
                              double *zob, double *hob, double *dob, double *rob,
                              StatusType *status)
{
    if (!Gantry__modelReady(model, &GantryModelRoutinesType::QuickAppToObs, status)) return;
    model->routines.QuickAppToObs(model, ra, dec, aob, zob, hob, dob, rob, status);
}

// A null model gives an empty string rather than null.
const char *GantryModelGetTelescope(GantryModelType *model)
{
    return model ? model->Telescope : "";
}

// Hands out the model's table pointers, not copies. These are the instrument's tables built by
// GantryInit.
void GantryModelParams(GantryModelType *model, unsigned *NumberParams,
                       const char *const **ParamNames, const char *const **ParamDescrs,
                       const double **ParamDefaults, StatusType *status)
{
    if (*status) return;
    if (!model) {
        *status = GANTRY__NOMODEL;
        return;
    }
    *NumberParams = model->routines.NumParams;
    *ParamNames = model->routines.ParamNames;
    *ParamDescrs = model->routines.ParamDescrs;
    *ParamDefaults = model->routines.ParamDefaults;
}
