// Routed game messages as peers and scripts can make them: symbols with arguments of any type,
// offered to the battle interface's root (control panel, action buttons, pop-up).
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "app/Display.h"
#include "app/GameApp.h"
#include "fuzz/MessageReader.h"
#include "screens/ProcessContainer.h"
#include "screens/UIManager.h"
#include "objects/MessageArg.h"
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

struct InterfaceWorld {
    InterfaceWorld()
    {
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        gGameApp.mBattle.mRulesEngine->AddPlayer(1, String("Ann"));
        gGameApp.mDisplay = std::make_unique<Display>(800, 600, 800, 600, true, false);
        // Besides %s the text holds %n, %d and a lone % at its end, so a departure message built
        // from it meets more than a plain name field.
        gGameApp.mNetworkDisconnectTexts[4] = "%s has left %n %d %";
        mUi.Init();
        std::istringstream in(kInterface);
        // The description is fixed, so a failure here is not the input's doing. The root must be a
        // ProcessContainer because the entry point calls OnGameMessage through that pointer
        // without testing it.
        if (!mUi.LoadScreenDescription(in, "interface") || ProcessContainer::Of(mUi.GetRoot()) == nullptr)
            __builtin_trap();
        mUi.EnterGameInterface();
    }
    UIManager mUi;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and kept for the whole process, so what one input's messages change
    // in the interface is still there for the next.
    static InterfaceWorld world;
    ProcessContainer* root = ProcessContainer::Of(world.mUi.GetRoot());
    fuzzing::Reader in(data, size);
    // One input gives at most 64 messages, and fewer when the reader reaches its end first.
    for (int messages = 0; !in.AtEnd() && messages < 64; ++messages) {
        // The remainder keeps the kind within 0 to 5: a byte of 200 gives 200 % 6 = 2.
        const int32_t kind = in.Byte() % 6;
        const int32_t symbol = in.Byte() % kMessageSymbolCount;
        // The three arguments are read in separate statements because C++ does not fix the order
        // in which call arguments are evaluated. Read inside the call, the same bytes could make
        // different messages under different compilers.
        const MessageArg target = in.Arg();
        const MessageArg arg1 = in.Arg();
        const MessageArg arg2 = in.Arg();
        root->OnGameMessage(kind, target, symbol, arg1, arg2);
    }
    return 0;
}
