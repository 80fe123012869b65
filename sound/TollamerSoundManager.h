// The game's own sound manager: environment sounds on top of the sound manager.
#pragma once

#include "sound/SoundManager.h"

class TollamerSoundManager : public SoundManager {
public:
    void SelectEnvironmentSounds(float time) { mEnvironmentTime = time; }

    float mEnvironmentTime = 0.0f;
};
