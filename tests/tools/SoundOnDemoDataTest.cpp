// A battle of the demo set heard as a player hears it, every sound of the set made a loud tone
// and the mix captured under the driven clock: the battle is heard in stereo and never reaches
// full scale, and a sound sits where the camera's view shows it: to the left of the view it is
// louder on the left, to the right on the right, ahead alike on both. The ridge's computer force
// keeps away at first; a platoon of its own set down at the crossing opens the fight at once.
// A sound the battle cannot have is said once however often it is played.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "core/MathConstants.h"
#include "core/Matrix.h"
#include "effects/Observer.h"
#include "objects/WorldSound.h"
#include "platform/Files.h"
#include "platform/SoundMixer.h"
#include "platform/Time.h"
#include "sound/TollamerSoundManager.h"
#include "sound/WaveFile.h"
#include "tests/app/AppTestSupport.h"
#include "tests/tools/DemoDataSupport.h"

namespace soundondemo {
namespace {

namespace fs = std::filesystem;

// Within sight and reach of the player's start; its script attacks what it meets.
const char* const kPlatoonAtTheCrossing =
    "place Unit id 24 owner 2 group 1 at 3150 1090 heading 180 member Dragon member Dragon member Mule formation 3\n";

// The probe's pitch lies above every tone of the battle; it lasts less than the frames it is
// listened to and the two that place the camera for the next.
constexpr double kProbeHertz = 1000.0;

// A mono 16-bit tone at 22050 Hz as the bytes of a wave file's samples; amplitude as a share of
// full scale.
std::vector<uint8_t> Tone(double hertz, double seconds, double amplitude)
{
    std::vector<uint8_t> bytes(size_t(22050 * seconds) * 2);
    for (size_t i = 0; i < bytes.size() / 2; ++i) {
        const auto sample =
            int16_t(std::lround(32767.0 * amplitude * std::sin(2.0 * kPiDouble * hertz * double(i) / 22050.0)));
        bytes[2 * i] = uint8_t(sample);
        bytes[2 * i + 1] = uint8_t(uint16_t(sample) >> 8);
    }
    return bytes;
}

void WriteWave(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    WaveFile file;
    ASSERT_EQ(file.OpenWrite(path.string().c_str(), format), 0) << path;
    ASSERT_EQ(file.Write(bytes.data(), int32_t(bytes.size())), int32_t(bytes.size())) << path;
    ASSERT_TRUE(file.Close()) << path;
}

// Every wave file under the folder becomes a tone at nine tenths of full scale, of one of ten
// pitches between 150 and 600 Hz.
void MakeEverySoundLoud(const fs::path& folder)
{
    std::vector<std::vector<uint8_t>> tones;
    for (int i = 0; i < 10; ++i)
        tones.push_back(Tone(150.0 + 50.0 * i, 0.4, 0.9));
    size_t made = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (entry.is_regular_file() && extension == ".wav")
            WriteWave(entry.path(), tones[made++ % tones.size()]);
    }
    ASSERT_GT(made, 50u);
}

// The amplitude of one pitch in one side of captured frames (Goertzel, over a Hann window).
double Amplitude(const std::vector<int16_t>& frames, int side, double hertz)
{
    const size_t count = frames.size() / 2;
    const double coefficient = 2.0 * std::cos(2.0 * kPiDouble * hertz / platform::kMixRate);
    double previous = 0.0;
    double before = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * kPiDouble * double(i) / double(count));
        const double value = frames[2 * i + size_t(side)] * window + coefficient * previous - before;
        before = previous;
        previous = value;
    }
    return std::sqrt(previous * previous + before * before - coefficient * previous * before) / double(count);
}

class SoundOnDemoDataTest : public AppTest {
protected:
    void TearDown() override
    {
        platform::SetSoundCapture(false);
        AppTest::TearDown();
    }

    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            platform::AdvanceClock(20);
            gGameApp.Tick();
        }
    }
};

TEST_F(SoundOnDemoDataTest, ABattleIsHeardInStereoBelowFullScaleAndEachSoundWhereTheViewShowsIt)
{
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    ASSERT_TRUE(demodatatest::RewriteWorld(mFolder.string(), report, "ridge", kPlatoonAtTheCrossing, "", error))
        << error;
    MakeEverySoundLoud(mFolder / "Sounds");
    WriteWave(mFolder / "Sounds" / "probe.wav", Tone(kProbeHertz, 0.12, 0.5));
    demodatatest::StartAlike();
    platform::SetSoundCapture(true);
    StartApp("window gogogo kazfile=ridge.IDX");
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    ASSERT_NE(gGameApp.mSoundManager, nullptr);
    ASSERT_NE(gGameApp.mBattle.mObserver, nullptr);

    // The first three seconds of the battle, the camera as the game places it: the platoons
    // acknowledge together, the engines start, the guns open up.
    platform::TakeCapturedSound();
    Frames(150);
    const std::vector<int16_t> battle = platform::TakeCapturedSound();
    ASSERT_EQ(battle.size(), 2u * 150u * 441u);
    int fullScale = 0;
    int differ = 0;
    int peak = 0;
    for (size_t i = 0; i < battle.size(); i += 2) {
        for (const int16_t value : {battle[i], battle[i + 1]}) {
            fullScale += value >= 32767 || value <= -32768 ? 1 : 0;
            peak = std::max(peak, std::abs(int(value)));
        }
        differ += battle[i] != battle[i + 1] ? 1 : 0;
    }
    EXPECT_EQ(fullScale, 0);
    EXPECT_GT(peak, 20000) << "too quiet to tell";
    EXPECT_GT(differ, platform::kMixRate / 10) << "left and right alike";

    // The camera set down away from the battle, looking two ways; a short probe tone 60 units from
    // it in the view's directions.
    enum class Heard { Left, Right, Alike, MoreLeft };
    struct Place {
        const char* what;
        float right; // along the view's right
        float ahead; // along the view's forward
        Heard heard;
    };
    const Place places[] = {
        {"left", -1.0f, 0.0f, Heard::Left},
        {"right", 1.0f, 0.0f, Heard::Right},
        {"ahead", 0.0f, 1.0f, Heard::Alike},
        {"ahead and to the left", -0.7071f, 0.7071f, Heard::MoreLeft},
    };
    for (const Vector3& look : {Vector3(1.0f, 0.0f, -0.3f), Vector3(-0.6f, 0.6f, -0.5f)}) {
        Vector3 forward = look;
        forward.Normalize();
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(place.what) + " looking " + std::to_string(look.x) + " " + std::to_string(look.y) +
                         " " + std::to_string(look.z));
            Observer& camera = *gGameApp.mBattle.mObserver;
            camera.Follow(nullptr);
            camera.SetPlacement(Vector3(1500.0f, 2600.0f, 120.0f), Observer::OrientationFromForward(forward));
            Frames(2);
            // The view's own axes: what the player sees to the right of the screen and ahead.
            Matrix view;
            camera.GetViewMatrix(view);
            const Vector3 right(view.m[0], view.m[3], view.m[6]);
            const Vector3 ahead(view.m[2], view.m[5], view.m[8]);
            const Vector3 at = camera.GetPosition() + (right * place.right + ahead * place.ahead) * 60.0f;
            platform::TakeCapturedSound();
            ASSERT_TRUE(gGameApp.mSoundManager->PlayOneShot3D("probe.wav", at, 50.0f, 1000.0f, 100.0f));
            Frames(5);
            const std::vector<int16_t> heard = platform::TakeCapturedSound();
            const double left = Amplitude(heard, 0, kProbeHertz);
            const double rightSide = Amplitude(heard, 1, kProbeHertz);
            EXPECT_GT(std::max(left, rightSide), 300.0) << "not heard";
            switch (place.heard) {
            case Heard::Left: EXPECT_GT(left, 10.0 * rightSide); break;
            case Heard::Right: EXPECT_GT(rightSide, 10.0 * left); break;
            case Heard::Alike: EXPECT_NEAR(left, rightSide, 0.05 * std::max(left, rightSide)); break;
            case Heard::MoreLeft:
                EXPECT_GT(left, 1.5 * rightSide);
                EXPECT_GT(rightSide, 0.05 * left);
                break;
            }
        }
    }
}

// Standard error as captured from its making until it is taken, or the end of the scope.
class CapturedStandardError {
public:
    CapturedStandardError() { testing::internal::CaptureStderr(); }
    ~CapturedStandardError()
    {
        if (!mTaken)
            testing::internal::GetCapturedStderr();
    }
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;
    std::string Take()
    {
        mTaken = true;
        return testing::internal::GetCapturedStderr();
    }

private:
    bool mTaken = false;
};

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A named pipe in the place of the tanks' gun, a folder in the place of a tank's idling engine, and
// a platoon's moving engine and a voice deleted once the battle has read the set: the battle fires,
// and plays each of them again and again as the vehicles, effects and platoons play theirs. Each is
// said once: one line in the game's log, one in the list of the data it could not open and, for
// what is refused, one on standard error.
TEST_F(SoundOnDemoDataTest, ASoundTheBattleCannotHaveIsSaidOnceHoweverOftenItIsPlayed)
{
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    fs::remove(mFolder / "tollamer.rsf");
    ASSERT_TRUE(demodatatest::RewriteWorld(mFolder.string(), report, "ridge", kPlatoonAtTheCrossing, "", error))
        << error;
    const fs::path sounds = mFolder / "Sounds";
    ASSERT_TRUE(fs::remove(sounds / "gun_cannon.wav"));
    ASSERT_EQ(mkfifo((sounds / "gun_cannon.wav").c_str(), 0644), 0);
    ASSERT_TRUE(fs::remove(sounds / "vm_sti.wav"));
    ASSERT_TRUE(fs::create_directory(sounds / "vm_sti.wav"));
    const fs::path list = mFolder / "missing.txt";
    ASSERT_EQ(setenv("QUENDRIL_MISSING_FILES", list.c_str(), 1), 0);
    platform::ClearOpenFailures();
    demodatatest::StartAlike();
    std::string said;
    {
        CapturedStandardError captured;
        StartApp("window gogogo kazfile=ridge.IDX");
        if (gGameApp.GetState() == GameApp::kStateGame && gGameApp.mBattle.mObserver != nullptr) {
            EXPECT_TRUE(fs::remove(sounds / "vm_mtmg.wav"));
            EXPECT_TRUE(fs::remove(sounds / "English" / "us_place1.wav"));
            const Vector3 near = gGameApp.mBattle.mObserver->GetPosition() + Vector3(40.0f, 0.0f, 0.0f);
            for (int round = 0; round < 40; ++round) {
                // As a weapon fires its kept instance, and as engines and hits play theirs.
                Sound* shot = WorldSound::Play3D("gun_cannon.wav");
                WorldSound::Place(shot, near, WorldSound::kWeaponDistances);
                WorldSound::Start(shot, WorldSound::Volume(1.0f), false);
                for (const char* name : {"gun_cannon.wav", "vm_sti.wav", "vm_mtmg.wav"})
                    EXPECT_FALSE(WorldSound::PlayAt(name, near, WorldSound::kEngineDistances, 1.0f)) << name;
                WorldSound::PlayVoice("us_place1.wav");
                Frames(2);
            }
        }
        said = captured.Take();
    }
    EXPECT_EQ(unsetenv("QUENDRIL_MISSING_FILES"), 0);
    platform::ClearOpenFailures();
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    std::ifstream in(list);
    std::vector<std::string> listed;
    for (std::string line; std::getline(in, line);)
        listed.push_back(line);
    struct Case {
        const char* name;
        size_t refusals; // lines on standard error
    };
    for (const Case& c :
         {Case{"gun_cannon.wav", 1}, Case{"vm_sti.wav", 1}, Case{"vm_mtmg.wav", 0}, Case{"us_place1.wav", 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CountOf(said, c.name), c.refusals) << said;
        // The data name as the game gave it: the sound folder's, and the voices' language folder.
        const std::string ending = std::string("\\") + c.name;
        EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                                [&](const std::string& line) {
                                    return line.rfind(".\\Sounds\\", 0) == 0 && line.size() > ending.size() &&
                                           line.compare(line.size() - ending.size(), ending.size(), ending) == 0;
                                }),
                  1);
        EXPECT_EQ(std::count_if(mLog.begin(), mLog.end(),
                                [&](const std::string& line) { return line.find(c.name) != std::string::npos; }),
                  1);
    }
}

} // namespace
} // namespace soundondemo
