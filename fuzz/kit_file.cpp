// Kit files into a model kit manager: any bytes, any counts, names and hierarchies; then every
// kit operation on whatever was built.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "common/renderer/Light.h"
#include "common/renderer/Material.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // No texture files are looked for.
    gRenderer.GetMaterialParser()->SetTexturesEnabled(false);
    const int lod = data[0] % 4, damage = (data[0] / 4) % 4;
    {
        ModelKitManager manager;
        ModelKit kit;
        std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        const bool loaded = manager.LoadKitStream(kit, in, "Models\\fuzz.kit", lod, damage);
        if (loaded && (lod > 2 || damage > 2))
            std::abort(); // no variant for those
        ModelKit copy(kit);
        for (ModelKit* each : {&kit, &copy}) {
            each->LightParts(DirectionalLight(Vector3(0.3f, -0.2f, -1.0f)), lod, damage);
            each->SetAlpha(128, lod, damage);
            const BoundingBox box = each->GetBoundingBox(lod, damage);
            if (!loaded && !box.IsEmpty())
                std::abort();
            each->GetPointPosition("Turret", lod, damage);
            each->GetPointOrientation("Muzzle", lod, damage);
            each->HasPoint("Turret", lod, damage);
            if (each->GetPartCount() > 0 && each->FindPart(each->GetPart(0)->GetName()) != each->GetPart(0))
                std::abort();
        }
    }
    // The materials of one input are not kept for the next.
    gRenderer.GetMaterialParser()->Clear();
    return 0;
}
