/*
 * Plays the world's sounds through the one sound manager that GameSounds returns. A caller either
 * keeps an instance, taken from Play3D, positioned by Place and then run through Start, SetVolume
 * and Stop, or leaves all of that to a single PlayAt call. Voices go their own way, with the
 * language's folder before the name and the 2-D volume setting. No state is kept here: manager,
 * settings and view mode are asked for again whenever a function needs them.
 */
#include "objects/WorldSound.h"

#include <cstdio>

#include "core/GameSettings.h"
#include "core/LanguageManager.h"
#include "world/GameServices.h"
#include "objects/BattleRules.h"
#include "sound/TollamerSoundManager.h"

namespace WorldSound {

namespace {

constexpr int32_t kStrategicView = 1;

SoundManager* Manager()
{
    return GameSounds();
}

// The name of the settings' language, whose folder below the sound folder holds the voices; null
// when there is none.
const char* LanguageName(const GameSettings& settings)
{
    return GameLanguages() != nullptr ? GameLanguages()->GetLanguageName(settings.mLanguage).GetText() : nullptr;
}

} // namespace

float Volume(float factor)
{
    // Without settings the setting counts as 100. With a setting of 80 and a factor of 0.5 the
    // result is 40, or 20 in the strategic view.
    const GameSettings* settings = CurrentSettings();
    const float setting = settings != nullptr ? float(settings->m3DSoundVolume) : 100.0f;
    float volume = setting * factor;
    if (GameViewMode() == kStrategicView)
        volume *= 0.5f;
    return volume;
}

Sound* Play3D(const char* name)
{
    SoundManager* sounds = Manager();
    if (sounds == nullptr || name == nullptr || name[0] == '\0')
        return nullptr;
    return sounds->Play(name, 0, 1, 0, 0);
}

// Deferred: the manager commits the listener's settings once per update.
void Place(Sound* sound, const Vector3& position, const Distances& distances)
{
    // The cast gives null both for a null pointer and for a sound that is not 3-D, so either is
    // left alone.
    auto* placed = dynamic_cast<Sound3D*>(sound);
    if (placed == nullptr)
        return;
    placed->Place(distances.mMinimum, distances.mMaximum, position);
}

bool Start(Sound* sound, float volume, bool loop)
{
    SoundManager* sounds = Manager();
    if (sounds == nullptr || sound == nullptr)
        return false;
    sounds->StartSound(sound, volume, loop);
    return true;
}

void Stop(Sound* sound)
{
    if (SoundManager* sounds = Manager(); sounds != nullptr && sound != nullptr)
        sounds->StopSound(sound);
}

bool IsPlaying(const Sound* sound)
{
    return sound != nullptr && sound->IsPlaying();
}

void SetVolume(Sound* sound, float volume)
{
    if (sound != nullptr)
        sound->SetVolume(volume);
}

float Length(const Sound* sound)
{
    return sound != nullptr ? sound->mDuration : 0.0f;
}

bool PlayAt(const char* name, const Vector3& position, const Distances& distances, float volumeFactor, float* length)
{
    // Cleared before the checks, so that an early return also leaves a defined length.
    if (length != nullptr)
        *length = 0.0f;
    SoundManager* sounds = Manager();
    if (sounds == nullptr || name == nullptr || name[0] == '\0')
        return false;
    return sounds->PlayOneShot3D(name, position, distances.mMinimum, distances.mMaximum, Volume(volumeFactor), length);
}

void PlayVoice(const char* name)
{
    SoundManager* sounds = Manager();
    const GameSettings* settings = CurrentSettings();
    if (sounds == nullptr || settings == nullptr || name == nullptr || name[0] == '\0')
        return;
    const char* language = LanguageName(*settings);
    char joined[2 * MAX_PATH];
    String longPath;
    const char* path = joined;
    // snprintf returns the length the whole text needs without its terminator, so a result equal
    // to the buffer size already means a cut path. The path is then built again in longPath, which
    // is declared outside the block because path points into it until Play.
    if (std::snprintf(joined, sizeof(joined), "%s\\%s", language != nullptr ? language : "", name) >=
        int(sizeof(joined))) {
        longPath = language != nullptr ? language : "";
        longPath += "\\";
        longPath += name;
        path = longPath.GetText();
    }
    // An instance that is already sounding is not started a second time.
    Sound* voice = sounds->Play(path, 0, 0, 0, 1);
    if (voice != nullptr && !voice->IsPlaying())
        sounds->StartSound(voice, float(settings->m2DSoundVolume), false);
}

void LoadBattleSounds(const BattleParts& battle)
{
    SoundManager* sounds = Manager();
    const GameSettings* settings = CurrentSettings();
    const BattleRules* rules = BattleRulesOf(battle);
    if (sounds == nullptr || settings == nullptr || rules == nullptr)
        return;
    sounds->LoadAhead("", "we_*.wav", true);
    const char* language = LanguageName(*settings);
    char folder[MAX_PATH];
    // Without a usable folder name only the voices are left out; the "we_" files were asked for
    // above.
    if (language == nullptr || language[0] == '\0' ||
        std::snprintf(folder, sizeof(folder), "%s\\", language) >= int(sizeof(folder)))
        return;
    sounds->LoadAhead(folder, rules->GetLocalFaction() == 2 ? "ca_*.wav" : "va_*.wav", false);
}

} // namespace WorldSound
