// The game's environmental sounds.
#include "sound/TollamerSoundManager.h"

#include "core/Random.h"

namespace {

// Plays a terrain's looping ambient sound and, at random intervals, one of its two one-shots.
// SelectEnvironmentSounds stores the record, starts the loop and sets the timer; Update then
// counts the timer down in an unpaused battle and keeps the loop's volume in step with the
// setting. Game state comes through one file-wide source.
String EnvironmentalName(const String& name)
{
    return String("Environmental\\") + name;
}

SoundGameStateSource gGameStateSource = nullptr;

SoundGameState ReadGameState()
{
    return gGameStateSource != nullptr ? gGameStateSource() : SoundGameState();
}

} // namespace

void SetSoundGameStateSource(SoundGameStateSource source)
{
    gGameStateSource = source;
}

float TollamerSoundManager::Volume(float factor) const
{
    // The result stays in hundredths: a setting of 50 and a factor of 80 give 40.
    return ReadGameState().soundVolume * factor * 0.01f;
}

// Spread evenly over [interval - 2 x spread, interval].
void TollamerSoundManager::ResetEnvironmentTimer()
{
    // With interval 20 and spread 5 the offset is -5 plus or minus 5, so the wait is 10 to 20
    // seconds.
    mEnvironmentTimer = mEnvironment.interval + LocalRandom().Around(-mEnvironment.spread, mEnvironment.spread);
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
    // The pointer is not owned: cleared here, it cannot outlive the purge and reach Update.
    mAmbientSound = nullptr;
    SoundManager::PurgeSounds();
}

void TollamerSoundManager::Update(float dt, bool purge)
{
    SoundManager::Update(dt, purge);
    const SoundGameState game = ReadGameState();
    if (!game.inBattle)
        return;
    if (!game.paused) {
        mEnvironmentTimer -= dt;
        if (mEnvironmentTimer < 0.0f) {
            const bool first = LocalRandom().Bool();
            const String& name = first ? mEnvironment.soundAName : mEnvironment.soundBName;
            if (name.Length() > 0)
                PlayAt(EnvironmentalName(name), Volume(first ? mEnvironment.soundAVolume : mEnvironment.soundBVolume),
                       false);
            // Reset even when the chosen name is empty, so a silent pick uses up its turn.
            ResetEnvironmentTimer();
        }
    }
    if (mAmbientSound != nullptr && game.terrainLoaded)
        mAmbientSound->SetVolume(Volume(mEnvironment.ambientVolume));
}
