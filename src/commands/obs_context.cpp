// The observation context: sky <-> plate conversions with the selected
// plate's telescope model, the observation conditions and the model
// parameters.  The commands convert through here, never through the model.
#include "commands.h"

namespace {
// The inputs of the model's last preparation, successful or not.
ConfObsPrepared LastPrepared;
}  // namespace

void ConfObsPrepare(double mjd, double cenWave, double obsWave, StatusType *status)
{
    if (*status) return;
    const ConfObservation &o = ConfApp.Obs;
    LastPrepared = ConfObsPrepared{ConfApp.Sel.TelModel, mjd, o.gtemp, o.gpress, o.ghumid,
                                   cenWave, obsWave, o.TelModelParams};
    GantryModelCvtInit(ConfApp.Sel.TelModel, mjd, 0.0, o.gtemp, o.gpress, o.ghumid, cenWave,
                       obsWave, o.TelModelParams.data(), status);
}

ConfObsPrepared ConfObsLastPrepared() { return LastPrepared; }

void ConfObsRestorePrepared(const ConfObsPrepared &p)
{
    // A model replaced since (another plate) has been prepared afresh by
    // whoever replaced it; nothing to restore then.
    if (!p.model || p.model != ConfApp.Sel.TelModel) return;
    WoeLevel quiet;
    StatusType status = 0;
    GantryModelCvtInit(p.model, p.mjd, 0.0, p.temp, p.pres, p.humid, p.cenWave, p.obsWave,
                       p.params.data(), &status);
    WoeAnnul(&status);  // a preparation that failed before fails again alike
    LastPrepared = p;
}

void ConfObsPrepareGeneral(double mjd, StatusType *status)
{
    ConfObsPrepare(mjd, ConfApp.Obs.gwave, ConfApp.Obs.gwave, status);
}

void ConfObsSkyToPlate(double cra, double cdec, double ra, double dec, double mjd, double *xp,
                       double *yp, double field[2], StatusType *status)
{
    double xf = 0, yf = 0;
    GantryModelRd2Xy(ConfApp.Sel.TelModel, cra, cdec, ra, dec, mjd, &xf, &yf, status);
    GantryModelXy2Pos(ConfApp.Sel.TelModel, xf, yf, xp, yp, status);
    if (field) {
        field[0] = xf;
        field[1] = yf;
    }
}

void ConfObsFieldToSky(double cra, double cdec, double xf, double yf, double mjd, double *ra,
                       double *dec, StatusType *status)
{
    GantryModelXy2Rd(ConfApp.Sel.TelModel, cra, cdec, xf, yf, mjd, ra, dec, status);
}

void ConfObsPlateToSky(double cra, double cdec, double xp, double yp, double mjd, double *ra,
                       double *dec, StatusType *status)
{
    double xf = 0, yf = 0;
    GantryModelPos2Xy(ConfApp.Sel.TelModel, xp, yp, &xf, &yf, status);
    ConfObsFieldToSky(cra, cdec, xf, yf, mjd, ra, dec, status);
}

void ConfObsAppToObserved(double ra, double dec, double *ha, double *zd, StatusType *status)
{
    double aob = 0, zob = 0, hob = 0, dob = 0, rob = 0;
    GantryModelQuickAppToObs(ConfApp.Sel.TelModel, ra, dec, &aob, &zob, &hob, &dob, &rob,
                             status);
    *ha = hob;
    *zd = zob;
}

void ConfObsParamsUsed() { ConfApp.Obs.TelModelParamsUsed = ConfApp.Obs.TelModelParams; }
