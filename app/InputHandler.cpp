/*
 * Turns key strokes into command numbers and runs them, and carries out an action once the player
 * has confirmed it. OnKey looks the stroke up in the binding tree and hands its command to the
 * virtual ExecuteCommand, so a derived handler gives the numbers their meaning. Confirmation takes
 * another path: ConfirmPendingAction picks a branch by mPendingAction and works on the battle's
 * rules, arbiter or network node.
 */
#include "app/InputHandler.h"

#include "app/GameApp.h"
#include "multiplayer/NetworkNode.h"
#include "objects/MessageSymbols.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"

namespace {

void Disconnect()
{
    if (gGameApp.mBattle.mNetworkNode != nullptr)
        gGameApp.mBattle.mNetworkNode->Shutdown();
}

// The local force gives up; the victory check runs again.
void Surrender(RulesEngine& rules, Arbiter& arbiter)
{
    rules.mVictoryCheckDisabled = 0;
    arbiter.SendOutcomeLost(rules.mLocalForce);
}

void SendLeaveText(Arbiter& arbiter)
{
    Router* router = arbiter.GetRouter();
    // Without a router the text is dropped silently; the caller still goes on to send the outcome.
    if (router == nullptr)
        return;
    MessageArg text;
    text.SetString(gGameApp.GetNetworkText(0));
    router->SendMessage(Router::kTargetNone, MessageArg(), GameSymbol::kGameText, text, MessageArg());
}

} // namespace

uint32_t KeyStrokeOrder(const KeyEvent& key)
{
    // The flags fill the bits below the code, so different strokes get different numbers while the
    // code fits 16 bits. Key 27 let go with Shift held gives 27 x 65536 + 8 + 4 = 1769484.
    return key.mKeyCode * 65536u + uint32_t(key.mReleased != 0) * 8u + uint32_t(key.mShift != 0) * 4u +
           uint32_t(key.mControl != 0) * 2u + uint32_t(key.mAlt != 0);
}

KeyEvent MakeStroke(uint32_t code, bool released, bool shift, bool control, bool alt)
{
    KeyEvent key;
    key.mKeyCode = code;
    key.mReleased = released ? 1 : 0;
    key.mShift = shift ? 1 : 0;
    key.mControl = control ? 1 : 0;
    key.mAlt = alt ? 1 : 0;
    return key;
}

bool InputHandler::Find(const RBTree<uint32_t, int32_t>& bindings, const KeyEvent& key, int32_t& command)
{
    // Codes above 0xFFFF would wrap onto other strokes.
    if (key.mKeyCode > 0xFFFF)
        return false;
    const auto* node = bindings.Find(KeyStrokeOrder(key));
    if (node == nullptr)
        return false;
    // Written on a hit only: after a miss the caller's value is unchanged.
    command = node->GetValue();
    return true;
}

bool InputHandler::Bind(RBTree<uint32_t, int32_t>& bindings, int32_t command, const KeyEvent& key, bool replace)
{
    if (key.mKeyCode > 0xFFFF)
        return false;
    const uint32_t order = KeyStrokeOrder(key);
    if (bindings.Find(order) != nullptr) {
        if (!replace)
            return false;
        // The old entry goes before the insert, so a stroke keeps a single command.
        bindings.Erase(order);
    }
    bindings.Insert(order, command);
    return true;
}

bool InputHandler::BindKey(int32_t command, const KeyEvent& key, bool replace)
{
    return Bind(mBindings, command, key, replace);
}

bool InputHandler::FindBinding(const KeyEvent& key, int32_t& command) const
{
    return Find(mBindings, key, command);
}

bool InputHandler::OnKey(const KeyEvent& key)
{
    int32_t command = 0;
    if (!FindBinding(key, command))
        return false;
    // A bound key counts as consumed even if ExecuteCommand ignores the command.
    ExecuteCommand(command);
    return true;
}

void InputHandler::ConfirmPendingAction(bool confirmed)
{
    RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    Arbiter* arbiter = gGameApp.mBattle.mArbiter.get();
    if (!confirmed)
        return;
    switch (mPendingAction) {
    case 1:
        if (rules != nullptr && arbiter != nullptr)
            Surrender(*rules, *arbiter);
        break;
    case 3:
        if (rules == nullptr || arbiter == nullptr)
            break;
        if (rules->mGameType == RulesEngine::kSinglePlayer) {
            // The player alone gives the battle up: the game text says the battle was ended.
            rules->mVictoryCheckDisabled = 0;
            SendLeaveText(*arbiter);
            arbiter->SendOutcomeLost(rules->mLocalForce);
        } else if (rules->mIsServer != 0) {
            // The server ends the battle for all: forces count from 1, so with three of them the
            // outcome goes out for 1, 2 and 3.
            SendLeaveText(*arbiter);
            for (int32_t force = 1; force <= rules->mForceCount; ++force)
                arbiter->SendOutcomeLost(force);
        } else {
            // A network client sends neither text nor outcome here, it just shuts its node down.
            Disconnect();
        }
        break;
    case 5: Disconnect(); break;
    default: break;
    }
}
