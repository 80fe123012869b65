// The images of a ground vehicle's tracks and the model kits of the rings drawn round it (a
// tracked vehicle's fortifications, a wheeled one's camouflage nets) on a map of a season, and
// their finding with the mission, so that no frame of the battle looks for them on disk.
#pragma once

#include <cstdint>

namespace GroundVehicleLooks {

// A tracked vehicle shows summer tracks on summer and desert maps (seasons 0 and 2), winter ones
// elsewhere; a wheeled vehicle that runs on tracks has the winter ones on every map.
const char* TrackImage(bool tracked, int32_t season, bool intact);
const char* RingKit(bool tracked, int32_t season);
// The renderer's materials of every track image and the kit manager's kits of every ring the
// ground vehicles draw on a map of the season.
void Find(int32_t season);

} // namespace GroundVehicleLooks
