// The game's sound manager: the terrain's environmental sounds (a looping ambient sound and two
// random one-shots) and the 3-D distances that game objects give their sounds.
#pragma once

#include "core/String.h"
#include "sound/SoundManager.h"

// The environment sound record of a mission's terrain: names are files in "Environmental\",
// volumes are factors of the "2DSoundVolume" setting in hundredths.
struct EnvironmentSounds {
    String ambientName;
    float ambientVolume = 0.0f;
    String soundAName;
    float soundAVolume = 0.0f;
    String soundBName;
    float soundBVolume = 0.0f;
    float interval = 0.0f; // seconds
    float spread = 0.0f;   // seconds
};

// What the environmental sounds need of the game around them, asked at each use.
struct SoundGameState {
    float soundVolume = 100.0f; // the "2DSoundVolume" setting, in hundredths
    bool inBattle = false;
    bool paused = false;
    bool terrainLoaded = false;
};
// The application names the one source at start; without one the game counts as in its shell,
// at full volume, with no terrain.
using SoundGameStateSource = SoundGameState (*)();
void SetSoundGameStateSource(SoundGameStateSource source);

class TollamerSoundManager : public SoundManager {
public:
    TollamerSoundManager() = default;

    void Update(float dt, bool purge) override;
    // Forgets the ambient sound along with every other sound.
    void PurgeSounds() override;
    // After a mission's terrain is loaded: the ambient sound starts and the random timer is set,
    // from the terrain's environment record.
    void SelectEnvironmentSounds(const EnvironmentSounds& environment);

    // The first shell music track is this plus 2; the victory music this plus 15.
    int32_t mTrackBase = 0;
    // Weapons' sounds.
    float mDefaultMinDistance = 50.0f;
    float mDefaultMaxDistance = 1000.0f;
    // Vehicles' engine sounds.
    float mEngineMinDistance = 25.0f;
    float mEngineMaxDistance = 500.0f;
    // Destruction sounds.
    float mDestructionMinDistance = 300.0f;
    float mDestructionMaxDistance = 1000.0f;
    // Hit sounds.
    float mHitMinDistance = 150.0f;
    float mHitMaxDistance = 1000.0f;
    // Platoons' engine sounds.
    float mPlatoonEngineMinDistance = 25.0f;
    float mPlatoonEngineMaxDistance = 500.0f;
    float mEnvironmentTimer = 0.0f;
    Sound* mAmbientSound = nullptr; // in the sound table; not owned
    EnvironmentSounds mEnvironment;

private:
    float Volume(float factor) const;
    void ResetEnvironmentTimer();
};
