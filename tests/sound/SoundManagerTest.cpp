// The sound manager: devices, reuse, the voice limit and its queue, streaming slots, the purge,
// the name table, environmental sounds and real files heard through PlayAt.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <tuple>

#include "app/GameApp.h"
#include "core/GameSettings.h"
#include "core/Random.h"
#include "platform/Files.h"
#include "platform/PrivateFolder.h"
#include "tests/support/AllocationCount.h"
#include "world/TerrainEngine.h"
#include "tests/sound/SoundWorld.h"

namespace sound_test {
namespace {

class SoundManagerTest : public SoundWorld {
protected:
    void SetUp() override
    {
        SoundWorld::SetUp();
        WriteWave("loop.wav", Pcm(22050, 16, 1), Tone(Pcm(22050, 16, 1), 0.1, 441.0));
    }
    // A looping 3-D sound at a game position, started.
    Sound3D* Place(const Vector3& at, bool loop = true)
    {
        auto* sound = static_cast<Sound3D*>(Manager().Play("loop.wav", 0, true, false, false));
        EXPECT_NE(sound, nullptr);
        if (sound == nullptr)
            return nullptr;
        sound->SetPosition(at, true);
        EXPECT_TRUE(Manager().StartSound(sound, 100.0f, loop));
        return sound;
    }
};

TEST_F(SoundManagerTest, APlayingInstanceIsNotHandedOutTwice)
{
    Sound* first = Manager().Play("Loop.WAV", 0, false, false, false);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Manager().StartSound(first, 100.0f, true));
    Sound* second = Manager().Play("loop.wav", 0, false, false, false);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // Another kind or more buffer flags: another instance.
    Sound* placed = Manager().Play("LOOP.wav", 0, true, false, false);
    EXPECT_TRUE(placed != first && placed != second && placed->Is3D());
    // Once the first is stopped and released, it comes back.
    EXPECT_TRUE(Manager().StopSound(first));
    EXPECT_EQ(Manager().Play("loop.wav", 0, false, false, false), first);
    EXPECT_EQ(Manager().FindSounds("LOOP.WAV")->mCount, 3);
    EXPECT_EQ(Manager().mInstanceCount, 3);
    EXPECT_EQ(Manager().GetSoundBytes(false), 3 * 4410);
    for (const char* refused : {"", "..\\loop.wav", "\\loop.wav", "c:loop.wav"}) {
        mLog.clear();
        EXPECT_EQ(Manager().Play(refused, 0, false, false, false), nullptr) << refused;
        EXPECT_EQ(*refused == '\0', !Logged("refusing the name")) << refused;
    }
    EXPECT_EQ(Manager().Play(nullptr, 0, false, false, false), nullptr);
}

TEST_F(SoundManagerTest, TheNearestSoundsGetTheVoicesAndAMovingListenerSwapsThem)
{
    Manager().mMaxSounds = 16;
    std::vector<Sound3D*> sounds;
    for (int i = 1; i <= 20; ++i)
        sounds.push_back(Place(Vector3(10.0f * float(i), 0.0f, 0.0f)));
    Manager().Update(0.02f, false);
    const auto playing = [&] {
        std::vector<int> xs;
        for (Sound3D* sound : sounds)
            if (sound->IsPlaying())
                xs.push_back(int(sound->mPosition.x));
        return xs;
    };
    std::vector<int> nearest;
    for (int x = 10; x <= 160; x += 10)
        nearest.push_back(x);
    EXPECT_EQ(playing(), nearest);
    EXPECT_EQ(Manager().mPending3D.mCount, 4);
    // At x = 300 the waiting ones are nearer than the farthest playing one.
    ASSERT_TRUE(Manager().SetListenerPosition(Vector3(300.0f, 0.0f, 0.0f)));
    Manager().Update(0.02f, false);
    EXPECT_FALSE(sounds[0]->IsPlaying());
    EXPECT_NE(Manager().mPending3D.Find(sounds[0]), nullptr);
    EXPECT_EQ(playing().size(), 16u);
    for (int i = 0; i < 20; ++i)
        Manager().Update(0.02f, false);
    nearest.clear();
    for (int x = 50; x <= 200; x += 10)
        nearest.push_back(x);
    EXPECT_EQ(playing(), nearest);
    EXPECT_EQ(Manager().mPending3D.mCount, 4);
}

TEST_F(SoundManagerTest, SoundsOutOfRangeOrWithoutAVoiceDoNotPlay)
{
    Manager().mMaxSounds = 1;
    Sound3D* far = Place(Vector3(1500.0f, 0.0f, 0.0f));
    Sound3D* oneShot = Place(Vector3(0.0f, 300.0f, 0.0f), false);
    Sound3D* nearer = Place(Vector3(0.0f, 100.0f, 0.0f), false);
    Manager().Update(0.02f, false);
    EXPECT_TRUE(nearer->IsPlaying());
    EXPECT_FALSE(far->IsPlaying());
    EXPECT_NE(Manager().mPending3D.Find(far), nullptr); // loops: waits
    // A one-shot that got no voice is let go, though StartSound said yes.
    EXPECT_FALSE(oneShot->IsPlaying());
    EXPECT_EQ(Manager().mPending3D.Find(oneShot), nullptr);
    EXPECT_EQ(oneShot->mInUse, 0);
    // A playing sound that leaves the range stops; a looping one waits again.
    Manager().StopSound(nearer);
    Sound3D* moving = Place(Vector3(0.0f, 50.0f, 0.0f));
    Manager().Update(0.02f, false);
    ASSERT_TRUE(moving->IsPlaying());
    moving->SetPosition(Vector3(0.0f, 1200.0f, 0.0f), true);
    Manager().Update(0.02f, false);
    EXPECT_FALSE(moving->IsPlaying());
    EXPECT_NE(Manager().mPending3D.Find(moving), nullptr);
}

// Placed one-shots of a file all of whose instances are taken wait for a voice without one: only
// those given a voice take an instance, nearest first, and the voices sound as the same shots
// started through Play, their distances and StartSound.
TEST_F(SoundManagerTest, QueuedOneShotsTakeAnInstanceOnlyWhenGivenAVoice)
{
    const std::vector<float> ys = {400.0f, 200.0f, 900.0f, 100.0f, 300.0f};
    const auto heard = [&](bool queued) {
        Manager().mMaxSounds = 2;
        for (const float y : ys) {
            const Vector3 at(0.0f, y, 0.0f);
            if (queued) {
                // Its length, with an instance or from the samples held.
                float seconds = 0.0f;
                EXPECT_TRUE(Manager().PlayOneShot3D("LOOP.wav", at, 150.0f, 1000.0f, 80.0f, &seconds));
                EXPECT_FLOAT_EQ(seconds, 0.1f);
                continue;
            }
            auto* sound = static_cast<Sound3D*>(Manager().Play("LOOP.wav", 0, true, false, false));
            EXPECT_NE(sound, nullptr);
            if (sound == nullptr)
                continue;
            sound->SetMinDistance(150.0f, false);
            sound->SetMaxDistance(1000.0f, false);
            sound->SetPosition(at, false);
            EXPECT_TRUE(Manager().StartSound(sound, 80.0f, false));
        }
        Manager().Update(0.02f, false);
        std::vector<int> playing;
        for (SoundList::Node* node = Manager().mActive3D.mHead; node != nullptr; node = node->next)
            playing.push_back(int(static_cast<Sound3D*>(node->sound)->mPosition.y));
        EXPECT_EQ(playing, std::vector<int>({100, 200}));
        EXPECT_EQ(Manager().mPending3D.mCount, 0);
        return Mix(60);
    };
    const std::vector<int16_t> started = heard(false);
    EXPECT_EQ(Manager().mInstanceCount, 5);
    mManager.reset();
    const std::vector<int16_t> queued = heard(true);
    EXPECT_GT(Peak(queued), 1000);
    EXPECT_EQ(queued, started);
    // The first shot of the file made its instance at once; the two voices took one each.
    EXPECT_EQ(Manager().mInstanceCount, 3);
    EXPECT_EQ(Manager().GetSoundBytes(false), 3 * 4410);
    for (SoundList::Node* node = Manager().FindSounds("loop.wav")->mHead; node != nullptr; node = node->next)
        EXPECT_EQ(node->sound->mInUse, node->sound->IsPlaying() ? 1 : 0);
    // Queued shots still waiting are let go by a purge.
    Manager().PlayOneShot3D("loop.wav", Vector3(0.0f, 50.0f, 0.0f), 150.0f, 1000.0f, 80.0f);
    Manager().PlayOneShot3D("loop.wav", Vector3(0.0f, 60.0f, 0.0f), 150.0f, 1000.0f, 80.0f);
    Manager().PurgeSounds();
    EXPECT_EQ(Manager().mPending3D.mCount, 0);
}

// A battle's bursts of shots and hits out of hearing: once the file has an instance, a burst
// larger than any before takes nothing from the heap, and no shot plays.
TEST_F(SoundManagerTest, ABurstOfOneShotsWithoutAVoiceTakesNothingFromTheHeap)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    Manager().mMaxSounds = 16;
    for (int burst = 1; burst <= 10; ++burst) {
        const AllocationCount allocations;
        for (int i = 0; i < burst; ++i)
            Manager().PlayOneShot3D("loop.wav", Vector3(3000.0f, 10.0f * float(i), 0.0f), 50.0f, 1000.0f, 100.0f);
        Manager().Update(0.02f, false);
        if (burst > 2) {
            EXPECT_EQ(allocations.Count(), 0) << "burst of " << burst;
        }
    }
    EXPECT_EQ(Manager().mInstanceCount, 1);
    EXPECT_EQ(Manager().mActive3D.mCount, 0);
    EXPECT_EQ(Manager().mPending3D.mCount, 0);
    EXPECT_EQ(Manager().FindSounds("loop.wav")->mHead->sound->mInUse, 0);
}

TEST_F(SoundManagerTest, WithoutAVoiceLimitALoopThatLeavesTheRangePlaysAgainWhenItComesBack)
{
    Manager().mMaxSounds = -1;
    Sound3D* moving = Place(Vector3(0.0f, 50.0f, 0.0f));
    Sound3D* still = Place(Vector3(0.0f, 1500.0f, 0.0f));
    ASSERT_TRUE(moving != nullptr && still != nullptr);
    Manager().Update(0.02f, false);
    ASSERT_TRUE(moving->IsPlaying());
    for (const float y : {1200.0f, 50.0f, 1200.0f, 50.0f}) {
        SCOPED_TRACE(y);
        moving->SetPosition(Vector3(0.0f, y, 0.0f), true);
        Manager().Update(0.02f, false);
        EXPECT_EQ(moving->IsPlaying(), y < 1000.0f);
        EXPECT_EQ(Manager().mPending3D.Find(moving) != nullptr, y > 1000.0f);
        // The one still out of range keeps waiting, whichever comes first in the queue.
        EXPECT_FALSE(still->IsPlaying());
        EXPECT_NE(Manager().mPending3D.Find(still), nullptr);
    }
    // The listener's move brings the far one in.
    ASSERT_TRUE(Manager().SetListenerPosition(Vector3(0.0f, 1400.0f, 0.0f)));
    Manager().Update(0.02f, false);
    EXPECT_TRUE(still->IsPlaying());
    EXPECT_FALSE(moving->IsPlaying());
}

TEST_F(SoundManagerTest, ListenerFactorsAreCheckedAndPassedOn)
{
    platform::SetCallRecording(true);
    EXPECT_FALSE(Manager().SetDopplerFactor(10.5f));
    EXPECT_FALSE(Manager().SetRolloffFactor(-1.0f));
    EXPECT_TRUE(Calls("DirectSound3DListener::SetRolloffFactor").empty());
    EXPECT_TRUE(Manager().SetRolloffFactor(2.0f));
    EXPECT_EQ(Calls("DirectSound3DListener::SetRolloffFactor").size(), 1u);
    EXPECT_TRUE(Manager().SetDistanceFactor(1.0f));
}

TEST_F(SoundManagerTest, AGameSourceToTheLeftIsLouderOnTheLeft)
{
    // Facing game +x, game +y is to the left.
    Sound3D* sound = Place(Vector3(0.0f, 200.0f, 0.0f));
    sound->SetMinDistance(100.0f, true);
    sound->SetMaxDistance(1000.0f, true);
    Manager().Update(0.02f, false);
    const std::vector<int16_t> frames = Mix(100);
    int left = 0;
    int right = 0;
    for (size_t i = 0; i + 1 < frames.size(); i += 2) {
        left = std::max(left, std::abs(int(frames[i])));
        right = std::max(right, std::abs(int(frames[i + 1])));
    }
    EXPECT_GT(left, 1000);
    EXPECT_LT(right, left / 100);
}

TEST_F(SoundManagerTest, StreamingSlotsHoldFiveAndANameReplacesItsOldSound)
{
    for (int i = 0; i < 6; ++i)
        WriteWave("speech" + std::to_string(i) + ".wav", Pcm(22050, 16, 1), Tone(Pcm(22050, 16, 1), 0.2, 300.0));
    Sound* first = Manager().Play("speech0.wav", 0, false, true, false);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Manager().StartSound(first, 100.0f, false));
    Sound* again = Manager().Play("SPEECH0.wav", 0, false, true, false);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Manager().mActive2D.mCount, 0); // the old one went with its place in the list
    for (int i = 1; i < 5; ++i)
        ASSERT_NE(Manager().Play(("speech" + std::to_string(i) + ".wav").c_str(), 0, false, true, false), nullptr);
    int held = 0;
    for (StreamingSound* slot : Manager().mStreamingSlots)
        held += slot != nullptr ? 1 : 0;
    EXPECT_EQ(held, 5);
    // A sixth at once has no owner: refused.
    EXPECT_EQ(Manager().Play("speech5.wav", 0, false, true, false), nullptr);
    EXPECT_TRUE(Logged("no streaming slot free for speech5.wav"));
    Manager().StopEnvironmentSounds();
    EXPECT_NE(Manager().Play("speech5.wav", 0, false, true, false), nullptr);
}

TEST_F(SoundManagerTest, TheNameTableMapsEveryKeyToASlotAndRefusesWhenFull)
{
    SoundTable table(613);
    for (const char* key : {"\xE9t\xE9.wav", "\xFF\xFF\xFF", "a", "environmental\\wind.wav"}) {
        const int32_t slot = table.Hash(key);
        EXPECT_GE(slot, 0) << key;
        EXPECT_LT(slot, 613) << key;
    }
    EXPECT_EQ(table.Hash("ab"), (2 * ('a' + 'b')) % 613);
    // Two slots: the third name cannot be entered, and nothing is made for it.
    auto small = std::make_unique<TollamerSoundManager>();
    small->SetSoundFolder((mRoot + "/sounds/").c_str());
    ASSERT_TRUE(small->Initialize(mWindow, true, 2, 0));
    for (const char* name : {"one.wav", "two.wav", "three.wav"})
        WriteWave(name, Pcm(22050, 16, 1), Tone(Pcm(22050, 16, 1), 0.05, 300.0));
    EXPECT_NE(small->Play("one.wav", 0, false, false, false), nullptr);
    EXPECT_NE(small->Play("two.wav", 0, false, false, false), nullptr);
    EXPECT_EQ(small->Play("three.wav", 0, false, false, false), nullptr);
    EXPECT_TRUE(Logged("the sound table is full; cannot add three.wav"));
    EXPECT_EQ(small->mInstanceCount, 2);
}

TEST_F(SoundManagerTest, TheBudgetPurgeUnloadsThreeIdleSoundsAPass)
{
    Manager().mPurgeMode = SoundManager::kPurgeByBudget;
    Manager().mByteBudget = 0;
    Manager().mCopyToTemporary = 0;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "idle" + std::to_string(i) + ".wav";
        WriteWave(name, Pcm(22050, 16, 1), Tone(Pcm(22050, 16, 1), 0.05, 300.0));
        Sound* sound = Manager().Play(name.c_str(), 0, false, false, false);
        ASSERT_NE(sound, nullptr);
        Manager().StopSound(sound);
    }
    EXPECT_EQ(Manager().GetSoundBytes(false), 5 * 2204);
    Manager().Update(16.0f, true); // older than the age limit
    EXPECT_EQ(Manager().GetSoundBytes(false), 2 * 2204);
    EXPECT_EQ(Manager().GetSoundBytes(true), 5 * 2204);
    EXPECT_EQ(Manager().mLoadedBytes, 2 * 2204);
    Manager().Update(0.5f, true);
    EXPECT_EQ(Manager().GetSoundBytes(false), 0);
    // Unloaded sounds load again when they are played.
    EXPECT_TRUE(Manager().PlayAt("idle0.wav", 100.0f, false));
    EXPECT_EQ(Manager().mLoadedBytes, 2204);
}

TEST_F(SoundManagerTest, RealFilesAreHeardThroughPlayAt)
{
    struct Case {
        const char* name;
        double hertz; // 0: speech
    };
    for (const Case& c :
         {Case{"tone.wav", 440.0}, Case{"tone8.wav", 440.0}, Case{"speech.wav", 0.0}, Case{"piped.wav", 0.0}}) {
        CopyMade(c.name);
        ASSERT_TRUE(Manager().PlayAt(c.name, 100.0f, false)) << c.name;
        const std::vector<int16_t> frames = Mix(400);
        EXPECT_GT(Peak(frames), 1000) << c.name;
        if (c.hertz > 0.0) {
            EXPECT_NEAR(Frequency(frames), c.hertz, c.hertz * 0.01) << c.name;
        }
        Mix(3000);
        Manager().Update(0.02f, false);
    }
    CopyMade("deep.wav");
    mLog.clear();
    EXPECT_FALSE(Manager().PlayAt("deep.wav", 100.0f, false));
    EXPECT_TRUE(Logged("deep.wav"));
    // Volume 50 is -15.05 dB against 100.
    Manager().PlayAt("tone.wav", 100.0f, false);
    const int full = Peak(Mix(300));
    Mix(1000);
    Manager().Update(0.02f, false);
    Manager().PlayAt("tone.wav", 50.0f, false);
    const int half = Peak(Mix(300));
    EXPECT_NEAR(20.0 * std::log10(double(half) / double(full)), -15.05, 0.01);
}

// A file's next instance, made while the others play or wait (a weapon's shot, a voice spoken
// twice at once), shares their names: it takes from the heap only the instance itself.
TEST_F(SoundManagerTest, AFilesNextInstanceSharesTheNamesOfTheOthers)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    for (bool placed : {false, true}) {
        SCOPED_TRACE(placed ? "3-D" : "2-D");
        Sound* first = Manager().Play("Loop.wav", 0, placed, false, true);
        ASSERT_NE(first, nullptr);
        Sound* second = nullptr;
        const long made = [&] {
            const AllocationCount allocations;
            second = Manager().Play("LOOP.WAV", 0, placed, false, true);
            return allocations.Count();
        }();
        ASSERT_NE(second, nullptr);
        ASSERT_NE(second, first);
        EXPECT_EQ(made, 1);
        EXPECT_EQ(second->mName, "loop.wav");
        EXPECT_EQ(second->mPath, SoundPath("loop.wav").c_str());
        // Each loads and plays on its own.
        EXPECT_TRUE(Manager().StartSound(first, 100.0f, false));
        EXPECT_TRUE(Manager().StartSound(second, 100.0f, false));
        EXPECT_TRUE(first->IsPlaying() && second->IsPlaying());
        Mix(300);
        Manager().Update(0.02f, false);
    }
}

// Files loaded ahead, as a mission's voices (2-D, played through a lazy instance) and its hit
// sounds (3-D one-shots) are: each file of the folder that matches gets one idle, loaded instance,
// counted in the loaded bytes; its later play takes that instance without the heap and is heard as
// a first play that loads the file.
TEST_F(SoundManagerTest, FilesLoadedAheadPlayWithoutTheHeapAndSoundAsAFirstPlay)
{
    struct Case {
        const char* folder;    // on disk: "" or ending in '/'
        const char* subfolder; // as the game names it
        const char* prefix;
        bool placed; // 3-D one-shots, else voices
    };
    const Case cases[] = {{"English/", "english\\", "va_", false}, {"", "", "we_", true}};
    const WAVEFORMATEX format = Pcm(22050, 16, 1);
    WriteWave("Interface/click_long.wav", format, Tone(format, 0.05, 441.0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        const std::string pattern = std::string(c.prefix) + "*.wav";
        std::vector<std::string> keys;
        for (const auto& [name, seconds, hertz] :
             {std::tuple{"ga1.wav", 0.1, 441.0}, std::tuple{"ekt2.wav", 0.2, 660.0}}) {
            WriteWave(c.folder + std::string(c.prefix) + name, format, Tone(format, seconds, hertz));
            keys.push_back(c.subfolder + std::string(c.prefix) + name);
        }
        // Another side's file, a file of another kind and a folder whose name matches are left alone.
        WriteWave(c.folder + std::string("xx_ga1.wav"), format, Tone(format, 0.1, 441.0));
        WriteWave(c.folder + std::string(c.prefix) + "ga1.txt", format, Tone(format, 0.1, 441.0));
        std::filesystem::create_directories(SoundPath(c.folder + std::string(c.prefix) + "old.wav"));
        const auto play = [this, &c](const std::string& key) {
            if (c.placed)
                return Manager().PlayOneShot3D(key.c_str(), Vector3(100.0f, 20.0f, 0.0f), 150.0f, 1000.0f, 95.0f);
            Sound* sound = Manager().Play(key.c_str(), 0, false, false, true);
            return sound != nullptr && Manager().StartSound(sound, 80.0f, false);
        };
        // Heard from a first play that loads each file.
        std::vector<std::vector<int16_t>> firstPlays;
        for (const std::string& key : keys) {
            EXPECT_TRUE(play(key)) << key;
            firstPlays.push_back(Mix(300));
            EXPECT_GT(Peak(firstPlays.back()), 1000) << key;
            Manager().Update(0.02f, false);
        }
        mManager.reset();

        EXPECT_EQ(Manager().LoadAhead(c.subfolder, pattern.c_str(), c.placed), 2);
        EXPECT_EQ(Manager().mInstanceCount, 2);
        EXPECT_EQ(Manager().mLoadedBytes, 4410 + 8820);
        EXPECT_EQ(Manager().GetSoundBytes(false), Manager().mLoadedBytes);
        EXPECT_EQ(Manager().FindSounds((c.subfolder + std::string("xx_ga1.wav")).c_str()), nullptr);
        // Loading again makes nothing more.
        EXPECT_EQ(Manager().LoadAhead(c.subfolder, pattern.c_str(), c.placed), 2);
        EXPECT_EQ(Manager().mInstanceCount, 2);
        // The lists of playing sounds have taken their first nodes, and the manager's working key
        // room for the longest name.
        ASSERT_TRUE(Manager().PlayAt("Interface\\click_long.wav", 100.0f, false));
        ASSERT_TRUE(Manager().PlayOneShot3D("Interface\\click_long.wav", Vector3(), 150.0f, 1000.0f, 95.0f));
        Mix(300);
        Manager().Update(0.02f, false);
        const int32_t loaded = Manager().mLoadedBytes;
        const int32_t made = Manager().mInstanceCount;
        for (size_t i = 0; i < keys.size(); ++i) {
            bool played = false;
            const long allocated = [&] {
                const AllocationCount allocations;
                played = play(keys[i]);
                return allocations.Count();
            }();
            EXPECT_TRUE(played) << keys[i];
            if (AllocationCount::Available()) {
                EXPECT_EQ(allocated, 0) << keys[i];
            }
            EXPECT_EQ(Mix(300), firstPlays[i]) << keys[i];
            Manager().Update(0.02f, false);
        }
        EXPECT_EQ(Manager().mInstanceCount, made);
        EXPECT_EQ(Manager().mLoadedBytes, loaded);
        mManager.reset();
    }
    // Without a device nothing is loaded.
    EXPECT_EQ(SoundManager().LoadAhead("English\\", "va_*.wav", false), 0);
}

// A sound whose file is missing is looked for once, not at every play: a file that turns up later
// is found after the next purge or a change of the sound folder.
TEST_F(SoundManagerTest, AMissingFileIsLookedForOnceUntilThePurge)
{
    const WAVEFORMATEX format = Pcm(22050, 16, 1);
    for (bool lazy : {false, true}) {
        SCOPED_TRACE(lazy ? "lazy" : "loaded");
        const std::string name = lazy ? "late_lazy.wav" : "late.wav";
        EXPECT_EQ(Manager().Play(name.c_str(), 0, false, false, lazy), nullptr);
        EXPECT_TRUE(Manager().IsKnownMissing(("LATE" + name.substr(4)).c_str()));
        WriteWave(name, format, Tone(format, 0.05, 441.0));
        EXPECT_EQ(Manager().Play(name.c_str(), 0, true, false, lazy), nullptr);
        EXPECT_EQ(Manager().Play(name.c_str(), 0, false, true, lazy), nullptr); // streaming too
        EXPECT_FALSE(Manager().PlayAt(name.c_str(), 100.0f, false));
        Manager().PurgeSounds();
        EXPECT_FALSE(Manager().IsKnownMissing(name.c_str()));
        EXPECT_NE(Manager().Play(name.c_str(), 0, false, false, lazy), nullptr);
    }
    // A refused name is not a missing file; a new sound folder is looked through afresh.
    EXPECT_EQ(Manager().Play("..\\gone.wav", 0, false, false, false), nullptr);
    EXPECT_FALSE(Manager().IsKnownMissing("..\\gone.wav"));
    EXPECT_EQ(Manager().Play("gone.wav", 0, false, false, false), nullptr);
    EXPECT_TRUE(Manager().IsKnownMissing("gone.wav"));
    WriteWave("gone.wav", format, Tone(format, 0.05, 441.0));
    Manager().SetSoundFolder(SoundPath("").c_str());
    EXPECT_FALSE(Manager().IsKnownMissing("gone.wav"));
    EXPECT_NE(Manager().Play("gone.wav", 0, false, false, false), nullptr);
}

// A sound whose file cannot be had (never there, deleted once it was found, a named pipe or a
// folder in its place) is said once however often it is played, lazily or loaded, plain, 3-D or
// streaming: one line in the log, its name once in the list of files that could not be opened and,
// for what is refused, one line on standard error. After the purge it is looked for again.
TEST_F(SoundManagerTest, ASoundThatCannotBeHadIsSaidOnceHoweverOftenItIsPlayed)
{
    namespace fs = std::filesystem;
    const WAVEFORMATEX format = Pcm(22050, 16, 1);
    struct Case {
        const char* name;
        bool refused; // said on standard error
    };
    const Case cases[] = {{"never.wav", false}, {"deleted.wav", false}, {"pipe.wav", true}, {"folder.wav", true}};
    WriteWave("deleted.wav", format, Tone(format, 0.05, 441.0));
    Sound* found = Manager().Play("deleted.wav", 0, true, false, true);
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(fs::remove(SoundPath("deleted.wav")));
    ASSERT_EQ(mkfifo(SoundPath("pipe.wav").c_str(), 0644), 0);
    ASSERT_TRUE(fs::create_directory(SoundPath("folder.wav")));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first mission" : "after the purge");
        platform::ClearOpenFailures();
        mLog.clear();
        testing::internal::CaptureStderr();
        // Each case meets its file first through another way of playing it.
        const std::function<bool(const char*)> plays[] = {
            [&](const char* name) { return Manager().PlayAt(name, 100.0f, false); },
            // As a weapon keeps its shot.
            [&](const char* name) {
                return Manager().StartSound(Manager().Play(name, 0, true, false, true), 100.0f, false);
            },
            [&](const char* name) { return Manager().PlayOneShot3D(name, Vector3(), 50.0f, 1000.0f, 100.0f); },
            // As the briefing speaks.
            [&](const char* name) {
                return Manager().StartSound(Manager().Play(name, 0, false, true, false), 100.0f, false);
            },
        };
        for (int play = 0; play < 20; ++play) {
            for (size_t i = 0; i < std::size(cases); ++i)
                for (size_t k = 0; k < std::size(plays); ++k)
                    EXPECT_FALSE(plays[(i + k) % std::size(plays)](cases[i].name)) << cases[i].name << " " << k;
            Manager().Update(0.02f, true);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        const std::vector<std::string> failures = platform::OpenFailures();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = SoundPath(c.name);
            EXPECT_EQ(std::count(failures.begin(), failures.end(), path), 1);
            EXPECT_EQ(std::count_if(mLog.begin(), mLog.end(),
                                    [&](const std::string& line) { return line.find(path) != std::string::npos; }),
                      1);
            size_t lines = 0;
            for (size_t at = said.find(c.name); at != std::string::npos; at = said.find(c.name, at + 1))
                ++lines;
            EXPECT_EQ(lines, c.refused ? 1u : 0u) << said;
            EXPECT_TRUE(Manager().IsKnownMissing(c.name));
        }
        Manager().PurgeSounds();
    }
    platform::ClearOpenFailures();
}

// A file is read once: the instances made and the ones reloaded after an unload take its samples
// from the manager, and sound the same. A purge lets the samples go with the sounds.
TEST_F(SoundManagerTest, AFileIsReadOnceForAllItsInstances)
{
    Sound* first = Manager().Play("loop.wav", 0, false, false, false);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Manager().StartSound(first, 100.0f, false));
    const std::vector<int16_t> heard = Mix(60);
    ASSERT_GT(Peak(heard), 1000);
    // Gone from the disk: the next instance is made from the samples read.
    ASSERT_TRUE(std::filesystem::remove(SoundPath("loop.wav")));
    Sound* second = Manager().Play("loop.wav", 0, false, false, false);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->mByteSize, first->mByteSize);
    // A lazy instance too: the folder is not searched for a file whose samples are held.
    Sound* lazy = Manager().Play("loop.wav", 0, true, false, true);
    ASSERT_NE(lazy, nullptr);
    EXPECT_TRUE(lazy->Is3D());
    EXPECT_TRUE(lazy->Reload());
    EXPECT_EQ(lazy->mByteSize, first->mByteSize);
    Manager().StopSound(first);
    Mix(200);
    ASSERT_TRUE(Manager().StartSound(second, 100.0f, false));
    EXPECT_EQ(Mix(60), heard);
    Mix(200);
    Manager().Update(0.02f, false);
    // Unloaded and played again: reloaded from the same samples.
    ASSERT_TRUE(second->Unload(false));
    ASSERT_TRUE(second->Play(100.0f, false));
    EXPECT_EQ(Mix(60), heard);
    Mix(200);
    Manager().PurgeSounds();
    EXPECT_EQ(Manager().Play("loop.wav", 0, false, false, false), nullptr);
}

// A file found once for a lazy instance is not looked for on disk again until the purge or a change
// of the sound folder: a battle makes lazy instances of the same names while the others wait for a
// voice, before any of them loads its samples. After the purge a file gone is reported missing.
TEST_F(SoundManagerTest, AFileFoundOnceIsNotLookedForAgainUntilThePurgeOrANewFolder)
{
    const WAVEFORMATEX format = Pcm(22050, 16, 1);
    for (bool purge : {true, false}) {
        SCOPED_TRACE(purge ? "purge" : "new folder");
        WriteWave("found.wav", format, Tone(format, 0.05, 441.0));
        Sound* first = Manager().Play("found.wav", 0, true, false, true);
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first->mLazy, 0);
        ASSERT_TRUE(std::filesystem::remove(SoundPath("found.wav")));
        // The first is still reserved: a second instance is made, and the disk is not asked.
        Sound* second = Manager().Play("FOUND.wav", 0, true, false, true);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_FALSE(Manager().IsKnownMissing("found.wav"));
        if (purge) {
            Manager().PurgeSounds();
        } else {
            Manager().SetSoundFolder(SoundPath("").c_str());
            Manager().StopSound(first);
            Manager().StopSound(second);
        }
        // Both reserved again, or gone: a new instance looks on disk and finds nothing.
        Manager().Play("found.wav", 0, true, false, true);
        Manager().Play("found.wav", 0, true, false, true);
        EXPECT_EQ(Manager().Play("found.wav", 0, true, false, true), nullptr);
        EXPECT_TRUE(Manager().IsKnownMissing("found.wav"));
        Manager().PurgeSounds();
    }
}

// The cache keeps the files used last within its bytes; a file larger than all of them is read but
// not kept.
TEST_F(SoundManagerTest, TheWaveCacheKeepsTheFilesUsedLastWithinItsBytes)
{
    const WAVEFORMATEX format = Pcm(22050, 16, 1);
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        WriteWave(name, format, Tone(format, 0.1, 441.0));
    WriteWave("long.wav", format, Tone(format, 0.3, 441.0));
    WaveCache cache(2 * 4410);
    const auto get = [&](const char* name) { return cache.Get(SoundPath(name).c_str()); };
    ASSERT_NE(get("a.wav"), nullptr);
    ASSERT_NE(get("b.wav"), nullptr);
    ASSERT_NE(get("a.wav"), nullptr);
    ASSERT_NE(get("c.wav"), nullptr); // b goes
    EXPECT_EQ(cache.GetCount(), 2);
    EXPECT_EQ(cache.GetBytes(), size_t(2 * 4410));
    const WaveCache::Wave* longWave = get("long.wav");
    ASSERT_NE(longWave, nullptr);
    EXPECT_EQ(longWave->samples, Tone(format, 0.3, 441.0));
    EXPECT_EQ(cache.GetCount(), 2);
    for (const char* name : {"a.wav", "b.wav", "c.wav", "long.wav"})
        std::filesystem::remove(SoundPath(name));
    EXPECT_NE(get("a.wav"), nullptr);
    EXPECT_NE(get("c.wav"), nullptr);
    EXPECT_EQ(get("b.wav"), nullptr);
    EXPECT_EQ(get("long.wav"), nullptr);
    EXPECT_EQ(get("a.wav")->samples, Tone(format, 0.1, 441.0));
    EXPECT_EQ(cache.Get(nullptr), nullptr);
}

TEST_F(SoundManagerTest, TheDeviceIsChosenByEnumerationOrByGuid)
{
    struct Case {
        std::vector<std::string> devices;
        bool enumerate;
        bool knownGuid;
        const char* logged; // null: nothing of the choice
    };
    const Case cases[] = {
        {{"Speakers"}, true, false, "Selecting sound device Speakers"},
        {{}, true, false, nullptr}, // only the primary driver: the default device
        {{"Speakers"}, false, true, nullptr},
        {{"Speakers"}, false, false, "   error code is "},
    };
    for (const Case& c : cases) {
        platform::SetSoundDeviceList(c.devices);
        mLog.clear();
        auto manager = std::make_unique<TollamerSoundManager>();
        manager->mEnumerateDevices = c.enumerate ? 1 : 0;
        if (c.knownGuid) {
            auto probe = std::make_unique<TollamerSoundManager>();
            ASSERT_TRUE(probe->Initialize(mWindow, false, 7, 0));
            manager->mDeviceGuid = probe->mDeviceGuid;
            mLog.clear();
        } else if (!c.enumerate) {
            manager->mDeviceGuid = GUID{1, 2, 3, {4}};
        }
        EXPECT_TRUE(manager->Initialize(mWindow, true, 613, 0));
        EXPECT_NE(manager->mDevice, nullptr);
        if (c.logged != nullptr) {
            EXPECT_TRUE(Logged(c.logged)) << c.logged;
        } else {
            EXPECT_FALSE(Logged("Selecting sound device") || Logged("error code is"));
        }
        EXPECT_TRUE(Logged("EAX Support not available"));
    }
}

class NoCdManager : public TollamerSoundManager {
protected:
    std::unique_ptr<CdAudioPlayer> CreateCdPlayer() override { return nullptr; }
};

TEST_F(SoundManagerTest, WithoutACdPlayerInitializeSaysSoButSoundWorks)
{
    NoCdManager manager;
    manager.SetSoundFolder((mRoot + "/sounds/").c_str());
    EXPECT_FALSE(manager.Initialize(mWindow, true, 613, 0));
    EXPECT_EQ(manager.GetCdPlayer(), nullptr);
    EXPECT_TRUE(manager.PlayAt("loop.wav", 100.0f, false));
    // A device that cannot be had: no sound at all, and Play gives nothing.
    TollamerSoundManager silent;
    platform::InjectFailure("DirectSoundCreate", DSERR_NODRIVER, 0, 5);
    EXPECT_FALSE(silent.Initialize(mWindow, true, 613, 0));
    EXPECT_TRUE(Logged("ERROR creating primary DirectSound device: error code is "));
    EXPECT_EQ(silent.Play("loop.wav", 0, false, false, false), nullptr);
}

TEST_F(SoundManagerTest, StartUpDeletesOnlyLeftoverRegularCopies)
{
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, sizeof(windows)), 0u);
    std::string why;
    const std::string temp = platform::PrivateSubFolder(windows, "TEMP", &why);
    ASSERT_FALSE(temp.empty()) << why;
    const std::string outside = mRoot + "/precious.TMP";
    std::ofstream(outside) << "x";
    std::ofstream(temp + "/KTB1234.TMP") << "x";
    std::ofstream(temp + "/other.TMP") << "x";
    ASSERT_EQ(symlink(outside.c_str(), (temp + "/KTBlink.TMP").c_str()), 0);
    std::filesystem::create_directory(temp + "/KTBfolder.TMP");
    Manager();
    namespace fs = std::filesystem;
    EXPECT_FALSE(fs::exists(temp + "/KTB1234.TMP"));
    EXPECT_TRUE(fs::exists(temp + "/other.TMP"));
    EXPECT_TRUE(fs::is_symlink(temp + "/KTBlink.TMP"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::is_directory(temp + "/KTBfolder.TMP"));
}

// The environmental sounds run in the game state, from the terrain's record.
class EnvironmentTest : public SoundManagerTest {
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        for (const char* name : {"Environmental/wind.wav", "Environmental/bird.wav", "Environmental/owl.wav"})
            WriteWave(name, Pcm(22050, 16, 1), Tone(Pcm(22050, 16, 1), 0.2, 300.0));
        mEnvironment.ambientName = "wind.wav";
        mEnvironment.ambientVolume = 50.0f;
        mEnvironment.soundAName = "bird.wav";
        mEnvironment.soundAVolume = 100.0f;
        mEnvironment.soundBName = "owl.wav";
        mEnvironment.soundBVolume = 100.0f;
        mEnvironment.interval = 5.0f;
        mEnvironment.spread = 1.0f;
        gGameApp.mSettings = std::make_unique<GameSettings>(mRoot.c_str());
        gGameApp.mSettings->m2DSoundVolume = 80;
        gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        gGameApp.mState = GameApp::kStateGame;
    }
    void TearDown() override
    {
        gGameApp.mState = GameApp::kStateShell;
        gGameApp.mPaused = 0;
        gGameApp.mBattle.mTerrain.reset();
        gGameApp.mSettings.reset();
        SoundManagerTest::TearDown();
    }
    int Playing(const char* name)
    {
        const SoundList* list = Manager().FindSounds(name);
        int count = 0;
        for (SoundList::Node* node = list != nullptr ? list->mHead : nullptr; node != nullptr; node = node->next)
            count += node->sound->IsPlaying() ? 1 : 0;
        return count;
    }
    EnvironmentSounds mEnvironment;
};

TEST_F(EnvironmentTest, TheAmbientLoopsOnceAndTheRandomSoundsComeOnTheirTimer)
{
    LocalRandom().Seed(7);
    // The ambient sounds are this machine's own: they take none of the simulation's numbers.
    FastRandom::Seed(7);
    const int fast = FastRandom::Next();
    FastRandom::Seed(7);
    Manager().SelectEnvironmentSounds(mEnvironment);
    // Selected again when the battle starts: still one loop.
    Manager().SelectEnvironmentSounds(mEnvironment);
    EXPECT_EQ(Playing("environmental\\wind.wav"), 1);
    ASSERT_NE(Manager().mAmbientSound, nullptr);
    EXPECT_EQ(Manager().mAmbientSound->mVolume, 40.0f);
    EXPECT_GE(Manager().mEnvironmentTimer, 3.0f);
    EXPECT_LE(Manager().mEnvironmentTimer, 5.0f);
    // Paused, the timer waits.
    gGameApp.mPaused = 1;
    const float timer = Manager().mEnvironmentTimer;
    Manager().Update(10.0f, false);
    EXPECT_EQ(Manager().mEnvironmentTimer, timer);
    gGameApp.mPaused = 0;
    Manager().Update(timer + 0.1f, false);
    EXPECT_EQ(Playing("environmental\\bird.wav") + Playing("environmental\\owl.wav"), 1);
    // The setting follows every step.
    gGameApp.mSettings->m2DSoundVolume = 40;
    Manager().Update(0.01f, false);
    EXPECT_EQ(Manager().mAmbientSound->mVolume, 20.0f);
    EXPECT_EQ(FastRandom::Next(), fast);
}

TEST_F(EnvironmentTest, APurgeForgetsTheAmbientSound)
{
    Manager().SelectEnvironmentSounds(mEnvironment);
    ASSERT_NE(Manager().mAmbientSound, nullptr);
    Manager().PurgeSounds();
    EXPECT_EQ(Manager().mAmbientSound, nullptr);
    Manager().Update(0.02f, true); // touches nothing deleted
    EXPECT_EQ(Manager().GetSoundBytes(true), 0);
}

} // namespace
} // namespace sound_test
