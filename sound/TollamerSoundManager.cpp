// The game's environmental sounds.
#include "sound/TollamerSoundManager.h"

#include "app/GameApp.h"
#include "app/GameSettings.h"
#include "core/Random.h"
#include "world/TerrainEngine.h"

namespace {

String EnvironmentalName(const String& name)
{
    return String("Environmental\\") + name;
}

// The terrain engine's copy of the world file's environment sound fields.
bool ReadTerrainEnvironment(const TerrainEngine* terrain, EnvironmentSounds& out)
{
    if (terrain == nullptr)
        return false;
    out = terrain->mEnvironmentSounds;
    return true;
}

} // namespace

float TollamerSoundManager::Volume(float factor) const
{
    const GameSettings* settings = gGameApp.mSettings.get();
    const float setting = settings != nullptr ? float(settings->m2DSoundVolume) : 100.0f;
    return setting * factor * 0.01f;
}

// Spread evenly over [interval - 2 x spread, interval].
void TollamerSoundManager::ResetEnvironmentTimer()
{
    mEnvironmentTimer = mEnvironment.interval + LocalRandom().Around(-mEnvironment.spread, mEnvironment.spread);
}

void TollamerSoundManager::SelectEnvironmentSounds(float)
{
    EnvironmentSounds environment;
    if (ReadTerrainEnvironment(gGameApp.mTerrain.get(), environment))
        SelectEnvironmentSounds(environment);
}

void TollamerSoundManager::SelectEnvironmentSounds(const EnvironmentSounds& environment)
{
    mEnvironment = environment;
    // A second selection (the battle starts on the loaded terrain) replaces the loop, never doubles it.
    if (mAmbientSound != nullptr)
        StopSound(mAmbientSound);
    mAmbientSound = nullptr;
    if (mEnvironment.ambientName.Length() > 0) {
        mAmbientSound = Play(EnvironmentalName(mEnvironment.ambientName), 0, false, false, true);
        if (mAmbientSound != nullptr)
            StartSound(mAmbientSound, Volume(mEnvironment.ambientVolume), true);
    }
    ResetEnvironmentTimer();
}

void TollamerSoundManager::PurgeSounds()
{
    mAmbientSound = nullptr;
    SoundManager::PurgeSounds();
}

void TollamerSoundManager::Update(float dt, bool purge)
{
    SoundManager::Update(dt, purge);
    if (gGameApp.GetState() != GameApp::kStateGame)
        return;
    if (gGameApp.mPaused == 0) {
        mEnvironmentTimer -= dt;
        if (mEnvironmentTimer < 0.0f) {
            const bool first = LocalRandom().Bool();
            const String& name = first ? mEnvironment.soundAName : mEnvironment.soundBName;
            if (name.Length() > 0)
                PlayAt(EnvironmentalName(name), Volume(first ? mEnvironment.soundAVolume : mEnvironment.soundBVolume), false);
            ResetEnvironmentTimer();
        }
    }
    if (mAmbientSound != nullptr && gGameApp.mTerrain != nullptr)
        mAmbientSound->SetVolume(Volume(mEnvironment.ambientVolume));
}
