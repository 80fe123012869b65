// The display device list: the primary display without a GUID, then the devices tests add, each
// telling who it is through IDirectDraw4.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/CallRecorder.h"
#include "platform/DirectDraw.h"

namespace {

// Checks the order of the display device list and what each device says of itself through
// IDirectDraw4. The list is state shared by the cases, so the fixture resets it before and after
// each one. Enumerate copies the list out through the callback, while Identify creates a driver,
// asks it for the later interface, reads the identifier and gives both references back. The cases
// compare those results, then check that the count of live display objects has returned to zero.
constexpr GUID kCardGuid = {0xCA4D0001, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
constexpr GUID kOtherGuid = {0xCA4D0002, 1, 2, {3, 4, 5, 6, 7, 8, 9, 11}};

// One callback entry, copied so it can be read after the enumeration ends. `guid` means something
// only when `hasGuid` is true: the flag keeps a null pointer apart from a GUID of zeros.
struct Listed {
    bool hasGuid = false;
    GUID guid;
    std::string description;
};

class DisplayIdentifierTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ResetDisplayDevice(); }
    void TearDown() override { platform::ResetDisplayDevice(); }

    // The enumeration, stopping after `keep` entries (0: never).
    static std::vector<Listed> Enumerate(size_t keep = 0)
    {
        struct State {
            std::vector<Listed> listed;
            size_t keep;
        } state{{}, keep};
        // The lambda captures nothing, since it must convert to a plain function pointer; the
        // state travels through the context argument instead. The result is DD_OK even when the
        // callback stops early.
        EXPECT_EQ(DirectDrawEnumerateA(
                      [](GUID* guid, char* description, char*, void* context) -> BOOL {
                          auto* s = static_cast<State*>(context);
                          s->listed.push_back({guid != nullptr, guid != nullptr ? *guid : GUID{}, description});
                          // With keep 2, the first entry gives 1 < 2 and goes on; the second gives
                          // 2 < 2, which is FALSE and ends it.
                          return s->keep == 0 || s->listed.size() < s->keep;
                      },
                      &state),
                  DD_OK);
        return state.listed;
    }

    // Who the driver of that GUID says it is ("description / driver"); empty when a step fails.
    static std::string Identify(GUID* guid)
    {
        IDirectDraw* directDraw = nullptr;
        if (FAILED(DirectDrawCreate(guid, &directDraw, nullptr)))
            return "";
        IDirectDraw4* four = nullptr;
        std::string said;
        // From here each path reaches the driver's Release, so a failed query or identifier call
        // leaves no object behind.
        if (SUCCEEDED(directDraw->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&four)))) {
            DDDEVICEIDENTIFIER identifier;
            if (SUCCEEDED(four->GetDeviceIdentifier(&identifier, 0)))
                said = std::string(identifier.szDescription) + " / " + identifier.szDriver;
            four->Release();
        }
        directDraw->Release();
        return said;
    }
};

TEST_F(DisplayIdentifierTest, AddedDevicesFollowThePrimaryAndNameThemselves)
{
    platform::AddDisplayDevice({kCardGuid, "Card", "card", "Made-up Card"});
    platform::AddDisplayDevice({kOtherGuid, "Other", "other", std::string(600, 'x')});
    const std::vector<Listed> listed = Enumerate();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_FALSE(listed[0].hasGuid);
    EXPECT_EQ(listed[1].guid, kCardGuid);
    EXPECT_EQ(listed[2].description, "Other");
    EXPECT_EQ(Enumerate(2).size(), 2u); // the callback's FALSE stops it

    EXPECT_EQ(Identify(nullptr), "Primary Display Driver / display");
    // A copy, because the call takes a non-const pointer and the constant cannot be passed.
    GUID card = kCardGuid;
    EXPECT_EQ(Identify(&card), "Made-up Card / card");
    // A description longer than the record is cut and still terminated.
    GUID other = kOtherGuid;
    EXPECT_EQ(Identify(&other), std::string(MAX_DDDEVICEID_STRING - 1, 'x').append(" / other"));
    GUID unknown = {0xDEAD, 0, 0, {}};
    IDirectDraw* none = nullptr;
    EXPECT_EQ(DirectDrawCreate(&unknown, &none, nullptr), DDERR_INVALIDDIRECTDRAWGUID);
    EXPECT_EQ(platform::LiveDisplayObjects(), 0);

    platform::ResetDisplayDevice();
    EXPECT_EQ(Enumerate().size(), 1u);
}

TEST_F(DisplayIdentifierTest, TheLaterFaceSharesTheDriversLife)
{
    IDirectDraw* directDraw = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw, nullptr), DD_OK);
    IDirectDraw4* four = nullptr;
    // The query adds a reference to the shared count: 1 from creation, now 2, so the first Release
    // below returns 1.
    ASSERT_EQ(directDraw->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&four)), DD_OK);
    DDDEVICEIDENTIFIER identifier;
    EXPECT_EQ(four->GetDeviceIdentifier(&identifier, 1), DDERR_INVALIDPARAMS);
    EXPECT_EQ(four->GetDeviceIdentifier(nullptr, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(directDraw->Release(), 1u); // the face still holds the driver
    EXPECT_EQ(platform::LiveDisplayObjects(), 1);
    IDirectDraw2* two = nullptr;
    ASSERT_EQ(four->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&two)), DD_OK);
    EXPECT_EQ(four->Release(), 1u);
    EXPECT_EQ(two->Release(), 0u);
    EXPECT_EQ(platform::LiveDisplayObjects(), 0);
}

TEST_F(DisplayIdentifierTest, EachStepCanBeMadeToFail)
{
    for (const char* call :
         {"DirectDrawCreate", "DirectDraw::QueryInterface(DirectDraw4)", "DirectDraw::GetDeviceIdentifier"}) {
        SCOPED_TRACE(call);
        // The three names fail at different depths, leaving nothing, the driver, or both
        // interfaces to release.
        platform::InjectFailure(call, DDERR_GENERIC);
        EXPECT_EQ(Identify(nullptr), "");
        EXPECT_EQ(Identify(nullptr), "Primary Display Driver / display"); // once only
        EXPECT_EQ(platform::LiveDisplayObjects(), 0);
        platform::ClearInjectedFailures();
    }
}

} // namespace
