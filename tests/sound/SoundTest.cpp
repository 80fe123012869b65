// Sound buffers, 3-D sounds and the listener.
#include <filesystem>

#include "tests/sound/SoundWorld.h"

namespace sound_test {
namespace {

// Checks single sounds against a headless device: how volume, fades and positions reach it, and
// how a sound loads, unloads and refuses names. The fixture puts a half-second 440 Hz tone into
// the sound folder, and the tests create sounds on the device of the manager that the base class
// builds on demand. Results are read back three ways: from the recorded device calls, from the
// sound's own fields, and from frames captured while the clock is driven. The sounds are locals of
// the test bodies, so they are destroyed before TearDown drops the manager and its device.
class SoundTest : public SoundWorld {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: it makes the root and the sound folder that WriteWave
        // writes into.
        SoundWorld::SetUp();
        WriteWave("tone.wav", Pcm(22050, 16, 1), Tone(Pcm(22050, 16, 1), 0.5, 440.0));
    }
    // The first call builds and initialises the manager, so even a test that never names the
    // manager gets a working device here.
    IDirectSound* Device() { return Manager().mDevice; }
};

TEST_F(SoundTest, VolumeBecomesAttenuationInHundredthsOfADecibel)
{
    // One sound runs through the whole table, so the order of the cases matters: the second 1.0
    // sends nothing only because the case before it set the same volume.
    Sound sound;
    ASSERT_TRUE(sound.Create("tone.wav", (mRoot + "/sounds/").c_str(), Device(), false, 0));
    struct Case {
        float volume;
        const char* sent; // null: nothing is sent
    };
    platform::SetCallRecording(true);
    // The expected values fit 5000 * log10(volume / 100), cut to -10000..0. A volume of 50 gives
    // 5000 * -0.30103 = -1505 and 10 gives -5000; 0.5 would give about -11505 and stops at -10000,
    // while 150 stops at 0. NaN is expected to send -10000 although that was also the last value
    // sent, so an equal attenuation alone does not suppress a call.
    for (const Case& c : {Case{0.5f, "-10000"}, Case{150.0f, "0"}, Case{50.0f, "-1505"}, Case{10.0f, "-5000"},
                          Case{1.0f, "-10000"}, Case{1.0f, nullptr}, Case{NAN, "-10000"}}) {
        platform::ClearRecordedCalls();
        sound.SetVolume(c.volume);
        const std::vector<std::string> sent = Calls("DirectSoundBuffer::SetVolume");
        EXPECT_EQ(sent, c.sent != nullptr ? std::vector<std::string>{c.sent} : std::vector<std::string>{}) << c.volume;
    }
}

TEST_F(SoundTest, ALazySoundKeepsItsVolumeUntilItIsLoaded)
{
    Sound sound;
    ASSERT_TRUE(sound.Create("tone.wav", (mRoot + "/sounds/").c_str(), Device(), true, 0));
    EXPECT_EQ(sound.mBuffer, nullptr);
    // False means that nothing reached a buffer, not that the volume was lost: Reload below has to
    // send the -1505 that belongs to 50.
    EXPECT_FALSE(sound.SetVolume(50.0f));
    platform::SetCallRecording(true);
    ASSERT_TRUE(sound.Reload());
    EXPECT_EQ(Calls("DirectSoundBuffer::SetVolume"), std::vector<std::string>{"-1505"});
    // Half a second at 22050 Hz is 11025 frames of two bytes, hence 22050 bytes.
    EXPECT_EQ(sound.mByteSize, 22050);
    EXPECT_FLOAT_EQ(sound.mDuration, 0.5f);
    Sound missing;
    // Even a lazy Create must fail for a file that does not exist, rather than leave the error to
    // the first load.
    EXPECT_FALSE(missing.Create("none.wav", (mRoot + "/sounds/").c_str(), Device(), true, 0));
}

TEST_F(SoundTest, AFadeStepsTowardItsTarget)
{
    Sound sound;
    ASSERT_TRUE(sound.Create("tone.wav", (mRoot + "/sounds/").c_str(), Device(), false, 0));
    sound.SetVolume(40.0f);
    sound.mFadeTarget = 100.0f;
    std::vector<float> volumes;
    for (int i = 0; i < 4; ++i) {
        // The argument is the step in volume: 40 goes to 65 and 90, then stops at the target of
        // 100 instead of reaching 115, and stays there.
        sound.UpdateFade(25.0f);
        volumes.push_back(sound.mVolume);
    }
    EXPECT_EQ(volumes, (std::vector<float>{65.0f, 90.0f, 100.0f, 100.0f}));
    // A negative target means that no fade is under way, so the update must leave the volume at
    // 100 and not step down towards -1.
    sound.mFadeTarget = -1.0f;
    sound.UpdateFade(25.0f);
    EXPECT_EQ(sound.mVolume, 100.0f);
}

TEST_F(SoundTest, GameCoordinatesReachTheDeviceSwapped)
{
    Sound3D sound(true);
    ASSERT_TRUE(sound.Create("tone.wav", (mRoot + "/sounds/").c_str(), Device(), false, 0));
    ASSERT_TRUE(sound.SetPosition(Vector3(10.0f, 20.0f, 30.0f), true));
    D3DVECTOR raw;
    ASSERT_EQ(sound.m3DBuffer->GetPosition(&raw), DS_OK);
    // Device x is the negated game y, device y is game z and device z is game x, so (10, 20, 30)
    // arrives as (-20, 30, 10). GetPosition has to undo exactly this mapping, which the read-back
    // below checks.
    EXPECT_EQ(Vector3(raw.x, raw.y, raw.z), Vector3(-20.0f, 30.0f, 10.0f));
    Vector3 back;
    ASSERT_TRUE(sound.GetPosition(back));
    EXPECT_EQ(back, Vector3(10.0f, 20.0f, 30.0f));
    // Lazy: stored, and passed on when it is loaded again.
    Sound3D lazy(true);
    ASSERT_TRUE(lazy.Create("tone.wav", (mRoot + "/sounds/").c_str(), Device(), true, 0));
    EXPECT_FALSE(lazy.SetMinDistance(75.0f, true));
    EXPECT_FALSE(lazy.SetPosition(Vector3(1.0f, 2.0f, 3.0f), true));
    ASSERT_TRUE(lazy.Reload());
    ASSERT_TRUE(lazy.GetPosition(back));
    EXPECT_EQ(back, Vector3(1.0f, 2.0f, 3.0f));
}

TEST_F(SoundTest, UnloadingKeepsAPrivateCopyThatReleaseDeletes)
{
    Sound sound;
    ASSERT_TRUE(sound.Create("tone.wav", (mRoot + "/sounds/").c_str(), Device(), false, 0));
    // Played looping, so that the half-second tone cannot run out by itself before Unload is
    // tried.
    ASSERT_TRUE(sound.Play(100.0f, true));
    sound.mAge = 9.0f;
    EXPECT_FALSE(sound.Unload(true)); // playing: refused, and its age starts again
    EXPECT_EQ(sound.mAge, 0.0f);
    sound.Stop();
    ASSERT_TRUE(sound.Unload(true));
    EXPECT_EQ(sound.mLazy, 1);
    // The path is taken as a string of its own because it is still needed after Release, to see
    // that the file is gone.
    const std::string copy = sound.mTemporaryCopy;
    EXPECT_EQ(std::filesystem::path(copy).parent_path(),
              std::filesystem::path(mRoot + "/runtime/quendril/windows/TEMP"));
    // The original may go: the copy plays.
    std::filesystem::remove(SoundPath("tone.wav"));
    ASSERT_TRUE(sound.Play(100.0f, false));
    // The unloaded sound has to load itself again for Play. With the source file removed, a 440 Hz
    // tone within one percent can only come from the copy.
    EXPECT_NEAR(Frequency(Mix(200)), 440.0, 4.4);
    sound.Release();
    EXPECT_FALSE(std::filesystem::exists(copy));
    // A copy that cannot be made leaves no file behind, and the sound stays loaded.
    WriteWave("tone.wav", Pcm(22050, 16, 1), Tone(Pcm(22050, 16, 1), 0.5, 440.0));
    ASSERT_TRUE(sound.Create("tone.wav", (mRoot + "/sounds/").c_str(), Device(), false, 0));
    std::filesystem::remove(SoundPath("tone.wav"));
    EXPECT_FALSE(sound.Unload(true));
    EXPECT_NE(sound.mBuffer, nullptr);
    // An empty folder shows two things: the failed copy left nothing, and Release had already
    // deleted the copy made earlier in this test.
    EXPECT_TRUE(std::filesystem::is_empty(mRoot + "/runtime/quendril/windows/TEMP"));
}

TEST_F(SoundTest, NamesThatLeaveTheSoundFolderAreRefused)
{
    // The names cover a climb to the parent, rooted paths with either slash, a drive prefix and a
    // wildcard. The one starting with a goes down one folder and up two, so it ends outside
    // although it does not begin with dots.
    for (const char* name :
         {"..\\tone.wav", "\\tone.wav", "/tone.wav", "c:tone.wav", "a\\..\\..\\tone.wav", "tone*.wav", ""}) {
        // Emptied for each name, so that the refusal found below was logged for this name and not
        // for an earlier one.
        mLog.clear();
        Sound sound;
        EXPECT_FALSE(sound.Create(name, (mRoot + "/sounds/").c_str(), Device(), true, 0)) << name;
        EXPECT_TRUE(Logged("refusing the name")) << name;
    }
}

} // namespace
} // namespace sound_test
