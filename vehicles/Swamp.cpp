/*
 * Enters the swamp in the terrain's list when its resources are read and removes it on
 * destruction, doing neither without a terrain.
 */
#include "vehicles/Swamp.h"

#include "app/GameApp.h"
#include "world/TerrainEngine.h"

Swamp::~Swamp()
{
    if (TerrainEngine* terrain = gGameApp.mTerrain.get())
        terrain->RemoveSwamp(this);
}

void Swamp::ReadResources(std::istream* file)
{
    GameObject::ReadResources(file);
    if (TerrainEngine* terrain = gGameApp.mTerrain.get())
        terrain->AddSwamp(this);
}
