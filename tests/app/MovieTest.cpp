// The movie player on real MPEG-1 files: frames by the driven clock, letterboxing, colours, the
// end of the stream, failures, and the intro's way from state 1 into the shell.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "app/MoviePlayer.h"
#include "AppTestSupport.h"
#include "platform/MediaStream.h"
#include "platform/SoundMixer.h"
#include "screens/ScreenManager.h"

namespace {

namespace fs = std::filesystem;

// The folder is a build-time definition. SetUp checks it for tiny.mpg before copying, so a build
// without movies stops there with a clear message.
const fs::path kMovies = QUENDRIL_MOVIES;
// One frame at 25 frames a second: 25 steps of 40 ms make the one second each of these movies
// lasts.
constexpr uint32_t kFrameMs = 40;
// A 16-bit value painted over the whole back buffer before a frame is drawn. A pixel that still
// holds it was not touched by the picture.
constexpr DWORD kUntouched = 0x1234;

// Frequency of the left channel of mixed frames, from its rising zero crossings.
double Frequency(const std::vector<int16_t>& frames)
{
    // Zero stands for "no crossing yet". It cannot be a real position, because the loop starts at
    // i = 2 and so the smallest index stored is 1.
    size_t first = 0;
    size_t last = 0;
    int crossings = 0;
    // The samples alternate left and right, so a step of two stays on the left channel and i / 2
    // is the frame's index.
    for (size_t i = 2; i < frames.size(); i += 2) {
        if (frames[i - 2] < 0 && frames[i] >= 0) {
            // The first crossing only opens the span and is not counted. That way crossings is the
            // number of whole periods between first and last.
            if (first == 0)
                first = i / 2;
            else
                ++crossings;
            last = i / 2;
        }
    }
    // Periods divided by the seconds they span: 44 periods over a tenth of kMixRate frames give
    // 440 Hz. Silence or a single crossing gives 0 and never reaches the division, where last -
    // first would be 0.
    return crossings > 0 ? double(crossings) * platform::kMixRate / double(last - first) : 0.0;
}

int Peak(const std::vector<int16_t>& frames)
{
    int peak = 0;
    // Both channels count here. The absolute value is taken as an int, since 32768, the size of
    // the lowest sample, does not fit 16 bits. An empty list gives 0, the same as silence.
    for (int16_t value : frames)
        peak = std::max(peak, std::abs(int(value)));
    return peak;
}

struct Rgb {
    int r, g, b;
};

// Starts the whole game with three movies in the test's own Videos folder. The tests drive the
// player the game itself owns, so mPlayer is borrowed and must not be deleted.
class MovieTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The player is read from gGameApp further down, so the application has to be started
        // first.
        StartApp();
        ASSERT_TRUE(fs::exists(kMovies / "tiny.mpg")) << "the movie set-up step made no movies";
        CopyMovie("tiny.mpg");
        CopyMovie("wide.mpg");
        CopyMovie("tall.mpg");
        mPlayer = gGameApp.mMoviePlayer.get();
        ASSERT_NE(mPlayer, nullptr);
    }

    void CopyMovie(const char* name)
    {
        fs::create_directories(mFolder / "Videos");
        // Overwriting lets a copy succeed when the folder already holds a file of that name.
        fs::copy_file(kMovies / name, mFolder / "Videos" / name, fs::copy_options::overwrite_existing);
    }

    static IDirectDrawSurface* BackBuffer() { return gRenderer.mBackBuffer.mSurface; }

    static void FillBackBuffer(DWORD value)
    {
        DDBLTFX fill;
        // With no rectangles given, the fill covers the whole surface, margins included.
        fill.dwFillColor = value;
        ASSERT_EQ(BackBuffer()->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fill), DD_OK);
    }

    static DWORD Pixel(int x, int y)
    {
        // If the read fails, the value stays 0 and the failure is reported with the coordinates;
        // the test itself goes on.
        DWORD value = 0;
        EXPECT_TRUE(platform::ReadPixel(BackBuffer(), x, y, &value)) << x << "," << y;
        return value;
    }

    static Rgb Colour(int x, int y)
    {
        // Splits a 5-6-5 pixel and shifts each part back up to the 0 to 255 scale. The lost low
        // bits stay zero, so a grey of 191 comes back as 184 in red and blue (23 << 3) and 188 in
        // green (47 << 2).
        const DWORD p = Pixel(x, y);
        return Rgb{int((p >> 11) & 0x1F) << 3, int((p >> 5) & 0x3F) << 2, int(p & 0x1F) << 3};
    }

    // DrawFrame every 40 ms of driven clock while the movie plays; the frames converted.
    int PlayToTheEnd()
    {
        // The converted-frame counter is a running total for the process, so only the difference
        // from this point belongs to this playback.
        const int before = platform::MovieFramesConverted();
        // The cap of 100 calls, four seconds of driven clock, keeps a movie that never ends from
        // hanging the test. The check after the loop then reports it.
        for (int call = 0; call < 100 && mPlayer->IsPlaying(); ++call) {
            EXPECT_TRUE(mPlayer->DrawFrame());
            platform::AdvanceClock(kFrameMs);
        }
        EXPECT_FALSE(mPlayer->IsPlaying());
        return platform::MovieFramesConverted() - before;
    }

    MoviePlayer* mPlayer = nullptr;
};

TEST_F(MovieTest, FramesComeByTheClockLetterboxedInTheBackBuffer)
{
    struct Case {
        const char* file;
        RECT drawn; // where the picture lands on the 640x480 screen
    };
    // The expected rectangles keep each picture's shape. A 640 by 240 picture leaves 240 rows
    // over, 120 above and 120 below; a 320 by 480 one leaves 160 columns on either side.
    const Case cases[] = {
        {"tiny.mpg", {0, 0, 640, 480}},
        {"wide.mpg", {0, 120, 640, 360}},
        // A taller shape than the screen's: fitted to the height, centred across.
        {"tall.mpg", {160, 0, 480, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(mPlayer->Open(c.file));
        // Opening prepares the movie but does not start it; that takes Play.
        EXPECT_FALSE(mPlayer->IsPlaying());
        ASSERT_TRUE(mPlayer->Play());
        // The fill comes right before the draw, so any other value found afterwards was written by
        // this one frame.
        FillBackBuffer(kUntouched);
        ASSERT_TRUE(mPlayer->DrawFrame());
        const RECT& d = c.drawn;
        EXPECT_NE(Pixel(d.left, d.top), kUntouched);
        // The right and bottom edges of a RECT lie just outside it, so the last drawn pixel is one
        // less on each axis. The margin checks below read at the edge itself.
        EXPECT_NE(Pixel(d.right - 1, d.bottom - 1), kUntouched);
        // The margins are probed only where there are some. For tiny.mpg the bottom edge is row
        // 480, which is already off the screen.
        if (d.top > 0) {
            EXPECT_EQ(Pixel(320, d.top - 1), kUntouched);
            EXPECT_EQ(Pixel(320, d.bottom), kUntouched);
        }
        if (d.left > 0) {
            EXPECT_EQ(Pixel(d.left - 1, 240), kUntouched);
            EXPECT_EQ(Pixel(d.right, 240), kUntouched);
        }

        // The seven bars across the upper part, left to right, within a tolerance.
        const Rgb bars[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                            {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
        // Each bar is a seventh of the width, and (2 * bar + 1) / 14 of it is the bar's middle. At
        // 640 wide the first is sampled at x = 45 and the last at x = 594, well away from the
        // blurred edges. The row is a quarter of the way down the picture, 180 for wide.mpg.
        const int width = d.right - d.left;
        const int y = d.top + (d.bottom - d.top) / 4;
        for (int bar = 0; bar < 7; ++bar) {
            SCOPED_TRACE(bar);
            const Rgb got = Colour(d.left + (2 * bar + 1) * width / 14, y);
            // The tolerance takes in the lossy coding and the low bits a 16-bit pixel drops, yet
            // is far too small to confuse 191 with 0.
            EXPECT_NEAR(got.r, bars[bar].r, 40);
            EXPECT_NEAR(got.g, bars[bar].g, 40);
            EXPECT_NEAR(got.b, bars[bar].b, 40);
        }

        // One second at 25 frames a second: 24 more frames, then the end stops the movie.
        platform::AdvanceClock(kFrameMs);
        EXPECT_EQ(PlayToTheEnd(), 24);
        // Reaching the end stops playback but leaves the movie open, so the test has to close it
        // before the next case.
        EXPECT_TRUE(mPlayer->IsOpen());
        mPlayer->Close();
    }
    // Everything the three openings created must be gone once each has been closed.
    EXPECT_EQ(platform::LiveMediaObjects(), 0);
}

TEST_F(MovieTest, TheDrivenClockNeverWaitsAndHoldsTheFrame)
{
    ASSERT_TRUE(mPlayer->Open("tiny.mpg"));
    ASSERT_TRUE(mPlayer->Play());
    const int before = platform::MovieFramesConverted();
    // The clock stands still here, so the first call converts the frame that is due and the other
    // four must succeed without converting it again.
    for (int call = 0; call < 5; ++call)
        ASSERT_TRUE(mPlayer->DrawFrame());
    EXPECT_EQ(platform::MovieFramesConverted() - before, 1);
    EXPECT_TRUE(mPlayer->IsPlaying());
    // Late by three frames: only the one due now is drawn.
    platform::AdvanceClock(3 * kFrameMs);
    // The clock now stands at 120 ms. The frames due at 40 and 80 ms are skipped, so the count
    // goes from 1 to 2 and not to 4.
    ASSERT_TRUE(mPlayer->DrawFrame());
    EXPECT_EQ(platform::MovieFramesConverted() - before, 2);
}

TEST_F(MovieTest, PlayingAgainStartsOverAndPlayWithoutAMovieChangesNothing)
{
    // With nothing open, Play and DrawFrame both report success and do nothing. Callers therefore
    // cannot take a true result as a sign that a movie is running.
    EXPECT_TRUE(mPlayer->Play());
    EXPECT_FALSE(mPlayer->IsPlaying());
    EXPECT_TRUE(mPlayer->DrawFrame());

    ASSERT_TRUE(mPlayer->Open("wide.mpg"));
    ASSERT_TRUE(mPlayer->Play());
    // Ten of the 25 frames are used up before the second Play. Had it merely carried on, 15 would
    // be left; the 25 counted below show that it went back to the start.
    for (int frame = 0; frame < 10; ++frame) {
        ASSERT_TRUE(mPlayer->DrawFrame());
        platform::AdvanceClock(kFrameMs);
    }
    ASSERT_TRUE(mPlayer->Play());
    EXPECT_EQ(PlayToTheEnd(), 25);
}

TEST_F(MovieTest, TheMovieSoundPlaysWithThePictureAndStopsWithIt)
{
    platform::SetSoundCapture(true);
    // Taken before any movie is opened, as the baseline for the leak check at the end of the test.
    const int buffersBefore = platform::CountSoundBuffers(false);
    auto listen = [this](int frames) {
        // Whatever was captured earlier is thrown away, so the result holds only the sound of the
        // frames played here. It comes back shorter than asked for if the movie ends first.
        platform::TakeCapturedSound();
        std::vector<int16_t> heard;
        for (int frame = 0; frame < frames && mPlayer->IsPlaying(); ++frame) {
            EXPECT_TRUE(mPlayer->DrawFrame());
            platform::AdvanceClock(kFrameMs);
            const std::vector<int16_t> mixed = platform::TakeCapturedSound();
            heard.insert(heard.end(), mixed.begin(), mixed.end());
        }
        return heard;
    };
    // The peak over the next 1.5 seconds, with earlier sound discarded first. That is longer than
    // the whole movie, so 0 means that nothing is still playing.
    auto silenceAfter = [] {
        platform::TakeCapturedSound();
        platform::AdvanceClock(1500);
        return Peak(platform::TakeCapturedSound());
    };

    ASSERT_TRUE(mPlayer->Open("tiny.mpg"));
    EXPECT_EQ(silenceAfter(), 0) << "sound before the movie runs";
    ASSERT_TRUE(mPlayer->Play());
    // The 440 Hz sine, heard from the start and all through the second of picture (past the
    // decoder's first few milliseconds of near silence).
    std::vector<int16_t> heard = listen(20);
    // Twenty frames of 40 ms are 800 ms of sound at two samples per mixed frame, less 64 samples
    // for rounding. This has to hold before the iterator arithmetic below, which would otherwise
    // run past the end.
    ASSERT_GT(heard.size(), size_t(2 * platform::kMixRate * 20 * kFrameMs / 1000 - 64));
    EXPECT_NEAR(Frequency(std::vector<int16_t>(heard.begin() + 2 * 2205, heard.end())), 440.0, 2.0);
    // The first and the last 441 mixed frames are checked apart, so a late start or an early stop
    // shows even when the middle is loud.
    EXPECT_GT(Peak(std::vector<int16_t>(heard.begin(), heard.begin() + 2 * 441)), 1000);
    EXPECT_GT(Peak(std::vector<int16_t>(heard.end() - 2 * 441, heard.end())), 1000);
    // Only five frames are left, so this leaves its loop because the movie ended and not because
    // of the count.
    listen(100);
    EXPECT_FALSE(mPlayer->IsPlaying());
    EXPECT_EQ(silenceAfter(), 0) << "sound after the end of the movie";

    // Played again from the start while it plays, then stopped halfway: the sound stops with it.
    ASSERT_TRUE(mPlayer->Open("tiny.mpg"));
    ASSERT_TRUE(mPlayer->Play());
    EXPECT_GT(Peak(listen(5)), 1000);
    // Playing again must restart the sound too. The listening that follows drops what was captured
    // before, so it cannot pass on the old playback's sound.
    ASSERT_TRUE(mPlayer->Play());
    EXPECT_GT(Peak(listen(5)), 1000) << "no sound after playing again while it played";
    mPlayer->Stop();
    EXPECT_EQ(silenceAfter(), 0) << "sound after the movie stopped";

    // A movie without sound plays silent; closing leaves no buffer behind.
    ASSERT_TRUE(mPlayer->Open("wide.mpg"));
    ASSERT_TRUE(mPlayer->Play());
    EXPECT_EQ(Peak(listen(5)), 0);
    mPlayer->Close();
    // Compared after Close, since an open movie may still hold a buffer of its own.
    EXPECT_EQ(platform::CountSoundBuffers(false), buffersBefore);
    platform::SetSoundCapture(false);
}

TEST_F(MovieTest, AMovieThatCannotBeOpenedLeavesThePlayerClosed)
{
    // An MPEG-1 sequence header with its 12-bit width and height replaced.
    auto withSize = [this](int width, int height) {
        std::ifstream in(mFolder / "Videos" / "tiny.mpg", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The bound keeps the last byte written, i + 6, inside the file. Adding on the left also
        // avoids the wrap-around that size() - 6 would give for a very short file.
        for (size_t i = 0; i + 6 < bytes.size(); ++i) {
            // Char may be signed, and 0xB3 would then read as a negative number and never match
            // without the cast.
            if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && uint8_t(bytes[i + 3]) == 0xB3) {
                // The two 12-bit sizes share three bytes: the width's upper 8 bits, then its lower
                // 4 with the height's upper 4, then the height's lower 8. A width of 2560 (0xA00)
                // and a height of 120 (0x078) become A0 00 78.
                bytes[i + 4] = char(width >> 4);
                bytes[i + 5] = char(((width & 0xF) << 4) | (height >> 8));
                bytes[i + 6] = char(height & 0xFF);
            }
        }
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the player opens the file.
        std::ofstream(mFolder / "Videos" / "resized.mpg", std::ios::binary)
            .write(bytes.data(), std::streamsize(bytes.size()));
        return "resized.mpg";
    };
    struct Case {
        const char* what;
        // Called only when its case runs. The cases that resize a movie share one file name, so
        // each file must be made just before it is opened.
        std::function<const char*()> file;
        std::string failing; // a call made to fail, or none
    };
    // The first six cases use bad input. The last four use a good movie and make one call fail,
    // each at a later stage of opening, so that more has already been created by then.
    const Case cases[] = {
        {"missing file", [] { return "missing.mpg"; }, ""},
        {"not a movie",
         [this] {
             WriteFile(mFolder / "Videos" / "text.mpg", "hello");
             return "text.mpg";
         },
         ""},
        {"no width", [&] { return withSize(0, 120); }, ""},
        {"no height", [&] { return withSize(160, 0); }, ""},
        {"wider than 2048", [&] { return withSize(2560, 120); }, ""},
        {"a folder",
         [this] {
             fs::create_directories(mFolder / "Videos" / "dir.mpg");
             return "dir.mpg";
         },
         ""},
        {"no stream object", [] { return "tiny.mpg"; }, "COM::CoCreateInstance"},
        {"file refused", [] { return "tiny.mpg"; }, "MultiMediaStream::OpenFile"},
        {"no format", [] { return "tiny.mpg"; }, "MediaStream::GetFormat"},
        {"no sample", [] { return "tiny.mpg"; }, "MediaStream::CreateSample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.failing.empty())
            platform::InjectFailure(c.failing, E_FAIL);
        EXPECT_FALSE(mPlayer->Open(c.file()));
        // Cleared straight after Open, so a failure that was not used up cannot reach the checks
        // below or the next case.
        platform::ClearInjectedFailures();
        EXPECT_FALSE(mPlayer->IsOpen());
        // A half-finished opening has to release what it had already created.
        EXPECT_EQ(platform::LiveMediaObjects(), 0);
        EXPECT_TRUE(mPlayer->Play());
        EXPECT_FALSE(mPlayer->IsPlaying());
    }
}

TEST_F(MovieTest, OpenMakesTheStreamingCallsInOrder)
{
    platform::SetCallRecording(true);
    // Drops anything recorded earlier, so the list starts with this Open.
    platform::ClearRecordedCalls();
    ASSERT_TRUE(mPlayer->Open("tiny.mpg"));
    const std::vector<std::string> expected = {"COM::CoCreateInstance",
                                               "MultiMediaStream::Initialize",
                                               "MultiMediaStream::AddMediaStream",
                                               "MultiMediaStream::AddMediaStream",
                                               "MultiMediaStream::OpenFile",
                                               "MultiMediaStream::GetMediaStream",
                                               "MediaStream::GetFormat",
                                               "MediaStream::CreateSample"};
    // Calls of other subsystems may be recorded in between, so only the names with the streaming
    // prefixes are kept. A search with rfind from position 0 is a plain "starts with" test.
    std::vector<std::string> calls;
    for (const std::string& name : platform::RecordedCallNames())
        if (name.rfind("COM::", 0) == 0 || name.rfind("Multi", 0) == 0 || name.rfind("MediaStream::", 0) == 0)
            calls.push_back(name);
    platform::SetCallRecording(false);
    EXPECT_EQ(calls, expected);
}

TEST_F(MovieTest, TheIntroPlaysFromStateOneThenTheShellFollows)
{
    // Exactly the intro's size: the movie with nothing after its end.
    fs::copy_file(mFolder / "Videos" / "tiny.mpg", mFolder / "Videos" / "intro.mpg");
    // The game takes intro.mpg only at exactly this size, so the copy has to be brought to it or
    // the movie would be passed over.
    fs::resize_file(mFolder / "Videos" / "intro.mpg", GameApp::kIntroMovieSize);
    gGameApp.SetState(GameApp::kStateIntro);
    const int before = platform::MovieFramesConverted();
    gGameApp.Tick();
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateMovie);
    ASSERT_TRUE(mPlayer->IsPlaying());
    // Each tick comes one frame's time after the last, so no frame is late and none is skipped.
    // The cap ends the loop if the state never changes.
    for (int tick = 0; tick < 100 && gGameApp.GetState() == GameApp::kStateMovie; ++tick) {
        platform::AdvanceClock(kFrameMs);
        gGameApp.Tick();
    }
    EXPECT_EQ(platform::MovieFramesConverted() - before, 25);
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateShell);
    // The player alone leaves a finished movie open; it is the game that closes it on the way to
    // the shell.
    EXPECT_FALSE(mPlayer->IsOpen());
    ASSERT_NE(gGameApp.mScreenManager, nullptr);
    EXPECT_EQ(gGameApp.mScreenManager->GetCurrentScreen(), ScreenManager::kMainMenu);
}

TEST_F(MovieTest, AMovieKeyOrButtonReleaseSkipsTheMovie)
{
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        bool stops;
    };
    const Case cases[] = {
        {"Escape", WM_KEYDOWN, VK_ESCAPE, true},
        {"Space", WM_KEYDOWN, VK_SPACE, true},
        {"Enter", WM_KEYDOWN, VK_RETURN, true},
        {"another key", WM_KEYDOWN, 'A', false},
        {"button press", WM_LBUTTONDOWN, MK_LBUTTON, false},
        {"button release", WM_LBUTTONUP, 0, true},
        {"right release", WM_RBUTTONUP, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This state installs the movie's input handler, which is what the messages below must
        // reach.
        gGameApp.SetState(GameApp::kStateEndMovie);
        ASSERT_TRUE(mPlayer->Open("tiny.mpg"));
        ASSERT_TRUE(mPlayer->Play());
        // The message goes straight to the game's handler, not through the queue, so its effect
        // can be checked at once.
        gGameApp.HandleWindowMessage(gGameApp.GetMainWindow(), c.message, c.wParam, MakeLParam(10, 10));
        // It is the release of a mouse button that skips, not the press.
        EXPECT_EQ(mPlayer->IsPlaying(), !c.stops);
        mPlayer->Close();
    }
}

} // namespace
