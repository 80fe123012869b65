// The multiplayer set-up screen's game-list step with 64 servers listed: a steady frame, a frame
// whose server list changed (the list is rebuilt), and the address book's 32 entries matched
// against the 64 answers.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/GameApp.h"
#include "bench/AllocationCounter.h"
#include "core/DebugLog.h"
#include "core/GameSettings.h"
#include "net/ServerBrowser.h"
#include "screens/MPSetup.h"
#include "ui/VButton.h"
#include "ui/VSlider.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"

namespace {

namespace fs = std::filesystem;

// Also the last byte of each server's address, plus one, so it has to stay below 255.
constexpr int kServers = 64;

// Creates a widget, prepares it and hangs it under its parent. The returned pointer is for further
// set-up or for adding children; callers do not delete it. Widget can be any type that has these
// setters and can be a child of a VContainer.
template <typename Widget>
Widget* Make(VContainer& parent, const char* name, int x, int y, int width, int height)
{
    auto* widget = new Widget;
    widget->Init();
    widget->SetName(name);
    widget->SetPosition(x, y, false);
    widget->SetSize(width, height);
    parent.AddChild(widget);
    return widget;
}

// The screen with its list and address book, settings of its own and 64 servers answering.
class ListSession {
public:
    explicit ListSession(bool addressBook)
    {
        gDebugLog.SetDebuggerOutput(false);
        mFolder = fs::temp_directory_path() / ("quendril-mpsetup-bench-" + std::to_string(getpid()));
        fs::create_directories(mFolder);
        // The settings live in a temporary folder of their own, so the benchmark neither reads nor
        // changes a player's. They are put in place before the screen is created.
        gGameApp.mSettings = std::make_unique<GameSettings>(mFolder.c_str());
        GameSettings& settings = *gGameApp.mSettings;
        settings.mAnnouncePort = 0;
        // Book entries that no server matches: every pair is compared.
        for (int k = 0; k < MultiplayerSetup::kEntries; ++k)
            settings.mIpAddress[k] = ("127.0.2." + std::to_string(k + 1) + ":" + std::to_string(3000 + k)).c_str();

        mScreen = std::make_unique<MultiplayerSetup>();
        mScreen->Init();
        // The list has four rows of 20, exactly its height of 80, for 64 servers. Row names count
        // from 1, so row 0 is TextBtn1.
        auto* list = Make<VTextBtnBox>(*mScreen, "AvailableGamesList", 20, 40, 200, 80);
        for (int row = 0; row < 4; ++row)
            Make<VButton>(*list, ("TextBtn" + std::to_string(row + 1)).c_str(), 0, row * 20, 200, 20)
                ->SetStyle(VButton::kToggle);
        // Comes after the rows are added, just as the same call on the screen comes after the list
        // and the book are complete.
        list->ApplyColorKey();
        auto* book = Make<VContainer>(*mScreen, "IPContainer", 20, 130, 220, 150);
        for (int row = 0; row < MultiplayerSetup::kRows; ++row)
            Make<VTextComponent>(*book, ("Ip" + std::to_string(row + 1)).c_str(), 0, row * 20, 180, 20);
        Make<VSlider>(*book, "AddressSlider", 190, 0, 20, 140)->ApplyColorKey();
        mScreen->ApplyColorKey();
        // Comes before the servers are added, since AddServer reaches them through the screen's
        // browser.
        mScreen->Browse();
        if (addressBook)
            mScreen->SetAddressBookMode(true);
        for (int i = 0; i < kServers; ++i)
            AddServer(i);
        // The first build of the list happens here, untimed. A steady frame therefore starts with
        // the list already made.
        mScreen->StepGameList();
    }
    // The screen goes before the settings, and the settings before their folder. A failed removal
    // is ignored, because a destructor should not throw.
    ~ListSession()
    {
        mScreen.reset();
        gGameApp.mSettings.reset();
        std::error_code ignored;
        fs::remove_all(mFolder, ignored);
    }

    void AddServer(int i)
    {
        NetAddress addresses[3];
        addresses[ServerBrowser::kInfoAddress] = NetAddress(NetAddress::kUdp, "10.9.9.9", 2348);
        addresses[ServerBrowser::kGameAddress] = NetAddress(NetAddress::kTcpIp, "10.9.9.9", 2346);
        const std::string source = "127.0.3." + std::to_string(i + 1);
        mScreen->GetBrowser()->AddServer(NetAddress(NetAddress::kUdp, source.c_str(), 2347), 7,
                                         String(("Game " + std::to_string(i)).c_str()), addresses);
    }

    MultiplayerSetup& Screen() { return *mScreen; }

private:
    fs::path mFolder;
    std::unique_ptr<MultiplayerSetup> mScreen;
};

void BM_GameListSteady(benchmark::State& state)
{
    ListSession session(false);
    // Read after the session is built, so the widgets, settings and first list are not counted.
    const uint64_t before = AllocationCount();
    int64_t frames = 0;
    for (auto _ : state) {
        session.Screen().StepGameList();
        ++frames;
    }
    state.counters["allocations/frame"] = double(AllocationCount() - before) / double(frames);
}
BENCHMARK(BM_GameListSteady);

void BM_GameListRebuilt(benchmark::State& state)
{
    ListSession session(false);
    for (auto _ : state) {
        // The clock stops while the answer is delivered, so only the step that notices the change
        // and rebuilds the list is timed.
        state.PauseTiming();
        // The remainder keeps the index within the 64 servers already listed, so the list does not
        // grow during the run.
        session.AddServer(int(state.iterations() % kServers)); // an answer again: the list changed
        state.ResumeTiming();
        session.Screen().StepGameList();
    }
}
BENCHMARK(BM_GameListRebuilt);

void BM_GameListAddressBook(benchmark::State& state)
{
    // The book's entries use 127.0.2.x and the servers 127.0.3.x, so no search ends early on a
    // match: 32 entries against 64 answers make 2,048 pairs.
    ListSession session(true);
    for (auto _ : state) {
        state.PauseTiming();
        // A repeated answer makes the step match the whole book again; without it this would be
        // another steady frame.
        session.AddServer(int(state.iterations() % kServers));
        state.ResumeTiming();
        session.Screen().StepGameList();
    }
}
BENCHMARK(BM_GameListAddressBook);

} // namespace
