// Return and Esc pressed while an entry of a network screen holds the focus act at the first press:
// the keys come as the window gets them (key down, the character the message loop makes, key up).
#include "tests/screens/MPScreensWorld.h"

namespace screentest {
namespace {

class EntryKeysTest : public MPScreensWorld {
protected:
    VComponent* Focus() { return Ui().GetSlot(WidgetManager::kSlotFocus); }
};

TEST_F(EntryKeysTest, EscLeavesAPreGameScreenWhileItsChatEntryHasTheFocus)
{
    struct Row {
        const char* label;
        int screen;
    };
    for (const Row& row :
         {Row{"forces", ScreenManager::kMPSetupForces}, Row{"game information", ScreenManager::kMPGameInfo},
          Row{"force placement", ScreenManager::kMPForcePlacement}}) {
        SCOPED_TRACE(row.label);
        Screens().SwitchTo(row.screen);
        ASSERT_EQ(Screens().GetCurrentScreen(), row.screen);
        const auto* chat = Child<VContainer>(*ScreenOf<VContainer>(row.screen), "Chat");
        ASSERT_NE(chat, nullptr);
        auto* entry = Child<VTextComponent>(*chat, "MPChatEntry");
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(Focus(), entry);
        const std::string typed = std::string(entry->GetText().GetText()) + "h";
        Key('H');
        EXPECT_EQ(std::string(entry->GetText().GetText()), typed);
        Key(VK_ESCAPE);
        EXPECT_EQ(Screens().GetCurrentScreen(),
                  ScreenManager::kMultiplayerSetup); // a client goes back to the network set-up
    }
}

TEST_F(EntryKeysTest, ReturnInThePasswordEntrySendsItAsOkDoes)
{
    auto& joining = Shown<JoiningMPGame>(ScreenManager::kJoiningMPGame);
    Hear(Router::kTargetNetworkId, MessageArg(int8_t(0)), GameSymbol::kPasswordPrompt, MessageArg(), MessageArg());
    VComponent* dialog = Child(joining, "PasswordDialog");
    auto* entry = Child<VTextComponent>(joining, "PassEntry");
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(dialog->IsVisible());
    for (const int key : {int('A'), int('7'), int(VK_RETURN)})
        Key(key);
    ASSERT_EQ(mRouter->mSent.size(), 1u);
    EXPECT_EQ(mRouter->mSent[0].mSymbol, GameSymbol::kPassword);
    ASSERT_NE(mRouter->mSent[0].mArg1.GetString(), nullptr);
    EXPECT_EQ(*mRouter->mSent[0].mArg1.GetString(), "a7");
    ASSERT_EQ(mNode->mChanges.size(), 1u);
    EXPECT_EQ(mNode->mChanges[0].mState, NetworkNode::kUserPendingEntry);
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_EQ(entry->GetText(), "");
}

} // namespace
} // namespace screentest
