// The sounds of the game world as the objects play them: placed 3-D sounds at the "3DSoundVolume"
// setting (halved while the strategic map shows) and the voices of the current language.
#pragma once

#include "core/String.h"
#include "core/Vector3.h"

class BattleParts;
class Sound;

namespace WorldSound {

// Audible distances (minimum, maximum) of the kinds of world sound.
struct Distances {
    float mMinimum;
    float mMaximum;
};
constexpr Distances kWeaponDistances{50.0f, 1000.0f};
constexpr Distances kEngineDistances{25.0f, 500.0f};
constexpr Distances kDestructionDistances{300.0f, 1000.0f};
constexpr Distances kHitDistances{150.0f, 1000.0f};

// The "3DSoundVolume" setting times the factor, halved in the strategic-map view.
float Volume(float factor);
// The sound manager's 3-D instance of the name; null without a manager or for an empty name.
Sound* Play3D(const char* name);
// Gives a 3-D instance its place and audible distances.
void Place(Sound* sound, const Vector3& position, const Distances& distances);
// Starts the instance at the volume; false without a manager.
bool Start(Sound* sound, float volume, bool loop);
void Stop(Sound* sound);
bool IsPlaying(const Sound* sound);
void SetVolume(Sound* sound, float volume);
// Seconds the instance plays for; 0 when the sound layer cannot tell.
float Length(const Sound* sound);
// A one-shot world sound: started unless its instance already plays. True when it was started
// (see SoundManager::PlayOneShot3D), with the seconds it lasts in length (else 0).
bool PlayAt(const char* name, const Vector3& position, const Distances& distances, float volumeFactor,
            float* length = nullptr);
// A voice file of the current language's folder at the "2DSoundVolume" setting; the path is
// joined on the stack.
void PlayVoice(const char* name);
// Loads, as their first plays would, the sounds a battle plays from its first shots: the voices
// of the local player's side (the "va_" files, or "ca_" for the second faction) in the current
// language's folder and the hit and destruction sounds ("we_" files). Done when a mission is
// started. The local player's side is the given battle's.
void LoadBattleSounds(const BattleParts& battle);

} // namespace WorldSound
