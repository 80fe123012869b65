// Routed game messages as peers and scripts can make them: symbols with arguments of any type,
// offered to the battle interface's root (control panel, action buttons, pop-up).
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "app/Display.h"
#include "app/GameApp.h"
#include "core/Quat.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "screens/ProcessContainer.h"
#include "screens/UIManager.h"
#include "session/MessageArg.h"
#include "session/RulesEngine.h"

namespace {

// The battle's interface: the control panel with the children it binds, and the OK pop-up.
const char kInterface[] = R"(ProcessContainer Game 0 0 800 600
{
ControlPanel ControlPanel 640 0 160 480
{
MapPanel MapPanel 5 5 150 150
{
}
VTextComponent Command 0 0 300 20
{
.set_style EDITABLE RETURN_FINISHES
}
PlatoonSelectors AThroughH 5 160 150 40
{
}
PlatoonSelectors IThroughP 5 160 150 40
{
}
PlatoonPanel Platoon -640 480 640 120
{
}
PlatoonActions PlatoonActions 5 230 150 150
{
VButton StMove 0 0 48 34
{
.set_style BUTTON_TOGGLE
}
VButton StAirstrike 50 0 48 34
{
.set_style BUTTON_TOGGLE
}
}
StratTacBtn Strat 5 450 70 20
{
}
}
DialogOkPopup RootDialog 250 200 300 200
{
VButton OkBtn 20 150 80 24
{
}
}
}
)";

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool AtEnd() const { return mAt >= mSize; }
    uint8_t Byte() { return mAt < mSize ? mData[mAt++] : 0; }
    uint32_t Word()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(Byte()) << (8 * i);
        return value;
    }
    float Float()
    {
        const uint32_t bits = Word();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string Text()
    {
        const size_t length = std::min<size_t>(Byte() | (size_t(Byte()) << 8), mSize - std::min(mAt, mSize));
        std::string text(reinterpret_cast<const char*>(mData + mAt), length);
        mAt += length;
        return text;
    }

    MessageArg Arg()
    {
        MessageArg arg;
        switch (Byte() % 10) {
        case 1: arg.SetNetworkId(int8_t(Byte())); break;
        case 2: arg.SetInt(int32_t(Word())); break;
        case 3: arg.SetUnsigned(Word()); break;
        case 4: arg.SetFloat(Float()); break;
        case 5: arg.SetVector3(Vector3(Float(), Float(), Float())); break;
        case 6: arg.SetVector2(Vector2(Float(), Float())); break;
        case 7: arg.SetQuat(Quat(Float(), Float(), Float(), Float())); break;
        case 8: arg.SetString(Text().c_str()); break;
        case 9: arg.SetObject(nullptr); break;
        default: break;
        }
        return arg;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

struct World {
    World()
    {
        gGameApp.mRulesEngine = std::make_unique<RulesEngine>();
        gGameApp.mRulesEngine->AddPlayer(1, String("Ann"));
        gGameApp.mDisplay = std::make_unique<Display>(800, 600, 800, 600, true, false);
        gGameApp.mNetworkDisconnectTexts[4] = "%s has left %n %d %";
        mUi.Init();
        std::istringstream in(kInterface);
        if (!mUi.LoadScreenDescription(in, "interface") || ProcessContainer::Of(mUi.GetRoot()) == nullptr)
            __builtin_trap();
        mUi.EnterGameInterface();
    }
    UIManager mUi;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    ProcessContainer* root = ProcessContainer::Of(world.mUi.GetRoot());
    Reader in(data, size);
    for (int messages = 0; !in.AtEnd() && messages < 64; ++messages) {
        const int32_t kind = in.Byte() % 6;
        const int32_t symbol = in.Byte() % 126;
        const MessageArg target = in.Arg();
        const MessageArg arg1 = in.Arg();
        const MessageArg arg2 = in.Arg();
        root->OnGameMessage(kind, target, symbol, arg1, arg2);
    }
    return 0;
}
