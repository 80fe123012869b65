/*
 * Turns drive type, season and track condition into fixed file names; Find requests materials and
 * kits through those same two functions, so preloaded names cannot drift from them.
 */
#include "vehicles/GroundVehicleLooks.h"

#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Renderer.h"
#include "world/GameServices.h"

namespace GroundVehicleLooks {

const char* TrackImage(bool tracked, int32_t season, bool intact)
{
    const bool summer = tracked && (season == 0 || season == 2);
    return summer ? (intact ? "ftread.bmp" : "ftread2.bmp") : (intact ? "wtread.bmp" : "wtread2.bmp");
}

const char* RingKit(bool tracked, int32_t season)
{
    if (tracked)
        return "Models\\Fortify\\Fortify1.kit";
    // Season 0 ends at FHCamo1; any value besides 0 and 2, even an unexpected one, gets BLCamo1.
    return season == 2   ? "Models\\Camo\\DSCamo1.kit"
           : season != 0 ? "Models\\Camo\\BLCamo1.kit"
                         : "Models\\Camo\\FHCamo1.kit";
}

void Find(int32_t season)
{
    ModelKitManager* kits = GameModelKits();
    for (const bool tracked : {true, false}) {
        // In season 1 both drive types yield wtread.bmp and wtread2.bmp, so each is requested
        // twice.
        for (const bool intact : {true, false})
            gRenderer.GetMaterial(TrackImage(tracked, season, intact), true);
        // Without a kit manager the track materials are still requested.
        if (kits != nullptr)
            kits->GetKit(RingKit(tracked, season));
    }
}

} // namespace GroundVehicleLooks
