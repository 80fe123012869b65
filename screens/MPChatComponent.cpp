// The chat panel of the multiplayer shell screens.
#include "screens/MPChatComponent.h"

#include <algorithm>

#include "common/renderer/BitmapFont.h"
#include "multiplayer/NetworkNode.h"
#include "objects/MessageSymbols.h"
#include "screens/ControlPanel.h"
#include "screens/GameLinks.h"
#include "screens/ScreenManager.h"
#include "session/Router.h"
#include "ui/VButton.h"
#include "ui/VTextComponent.h"
#include "ui/WidgetManager.h"

namespace {

// Keeps a ring of chat lines and shows the newest that fit, sends what the local player types, and
// gives four buttons the name, state and colour of the players in the game. ApplyColorKey binds
// the child widgets by name, and one that is not found stays null and is skipped later. SendLine
// only sends: lines reach the display when OnGameMessage receives a chat message or a player's
// removal. Unsent text is kept in the screen manager's mPendingChat, from which Show fills the
// entry again.
constexpr int32_t kFirstArrow = 37;
constexpr int32_t kLastArrow = 40;
// The line of the message texts that says a player left, with the name in its one "%s".
constexpr int kPlayerNoticeText = 4;
// Button states by a lobby player's status 0, 1 and 2; any other status shows kStateNone.
constexpr int32_t kLobbyStates[3] = {1, 2, 0};
constexpr int32_t kStateNone = 3;
// Index into the application's force colours for a player who holds no force yet.
// RefreshPlayerButton uses it without the range check, so that table needs at least 21 entries.
constexpr int kNoForceColour = 20;

const char* const kButtonNames[MPChatComponent::kPlayerButtons] = {"PlayerBtn1", "PlayerBtn2", "PlayerBtn3",
                                                                   "PlayerBtn4"};

// A network id sent as one, or as an integer.
bool ReadSlot(const MessageArg& arg, int32_t& slot)
{
    // A negative id stays negative when widened to int32_t, and RefreshPlayerButton then ignores
    // it.
    int8_t id = 0;
    if (arg.ReadNetworkId(id)) {
        slot = id;
        return true;
    }
    return arg.ReadInteger(slot);
}

// Climbs the parent links from the widget: the container itself counts as inside, and a null
// widget gives false.
bool IsUnderOrIs(const VComponent* widget, const VComponent* container)
{
    for (const VComponent* at = widget; at != nullptr; at = at->GetParent())
        if (at == container)
            return true;
    return false;
}

} // namespace

MPChatComponent::MPChatComponent()
{
    for (std::string& line : mLines)
        line.reserve(kMaxLineLength);
    // Room for a full ring of the longest lines, each with its newline: 100 * 256 = 25600
    // characters.
    mShown.reserve(size_t(kKeptLines) * (kMaxLineLength + 1));
}

const String& MPChatComponent::GetClassName() const
{
    static const String kName("MPChatComponent");
    return kName;
}

void MPChatComponent::ApplyColorKey()
{
    ProcessContainer::ApplyColorKey();
    BindChildren();
}

void MPChatComponent::BindChildren()
{
    // The cast gives null both for a missing child and for one of another class, so users of these
    // pointers test them first.
    for (int i = 0; i < kPlayerButtons; ++i)
        mPlayerButtons[size_t(i)] = dynamic_cast<VButton*>(FindChild(kButtonNames[i]));
    mDisplay = dynamic_cast<VTextComponent*>(FindChild("MPChatDisplay"));
    mEntry = dynamic_cast<VTextComponent*>(FindChild("MPChatEntry"));
    // HandleEvent relies on these key reports to keep the unsent text and to pass arrow keys on.
    if (mEntry != nullptr)
        mEntry->SetReportKeys(true);
    RefreshPlayerButtons();
}

std::string MPChatComponent::ShownName(const char* name)
{
    std::string shown = ControlPanel::ShownText(name);
    if (shown.size() > kMaxNameLength)
        shown.resize(kMaxNameLength);
    return shown;
}

int MPChatComponent::FindForceOfSlot(int slot)
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    if (rules == nullptr)
        return -1;
    // Force 0 is skipped, and the first force whose side is played from this slot is the answer.
    for (int force = 1; force < RulesEngine::kForceCount; ++force)
        if (rules->GetSideMachine(force) == slot)
            return force;
    return -1;
}

void MPChatComponent::RefreshPlayerButton(int slot)
{
    if (slot < 0 || slot >= kPlayerButtons)
        return;
    VButton* button = mPlayerButtons[size_t(slot)];
    if (button == nullptr)
        return;
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const Player* player = rules != nullptr ? rules->GetPlayer(slot) : nullptr;
    const NetworkNode* node = gGameApp.mBattle.mNetworkNode.get();
    // Without a multiplayer game or a player in the slot, state, text and colour are all reset, so
    // nothing of a player who has left stays on the button.
    if (rules == nullptr || !rules->IsMultiplayer() || player == nullptr || node == nullptr) {
        button->SetState(kStateNone);
        button->SetText("");
        button->SetTextColor(gGameApp.mNoPlayerColour);
        button->Invalidate();
        return;
    }
    const int force = FindForceOfSlot(slot);
    int32_t state = 0;
    switch (node->GetPhase()) {
    // Status 0, 1 and 2 give states 1, 2 and 0. The range is tested before the table is read, so a
    // status of 7 gives kStateNone.
    case 1: state = player->mStatus >= 0 && player->mStatus <= 2 ? kLobbyStates[player->mStatus] : kStateNone; break;
    case 2: {
        // During placement the button has state 1 until the force passes its position check, then
        // 2, and 0 once the player is ready too. A player without a force stays at 1.
        const Force* record = force > 0 ? rules->GetForce(force) : nullptr;
        if (record != nullptr && record->CheckUnitPositions())
            state = player->mReady != 0 ? 0 : 2;
        else
            state = 1;
        break;
    }
    default: state = 0; break;
    }
    button->SetState(state);
    button->SetText(ShownName(player->mName.GetText()).c_str());
    int colour = kNoForceColour;
    if (force > 0) {
        // The colour table has five entries to a colour set: force 2 with set 3 reads entry 2 + 5
        // * 3 = 17. The sum is made in 64 bits so that a huge set number cannot wrap into range; a
        // result outside the table ends as mNoPlayerColour.
        const int64_t index = int64_t(force) + 5 * int64_t(rules->mColourSets[size_t(force)]);
        colour = index >= 0 && index < int64_t(gGameApp.mForceColours.size()) ? int(index) : -1;
    }
    button->SetTextColor(colour >= 0 ? gGameApp.mForceColours[size_t(colour)] : gGameApp.mNoPlayerColour);
    button->Invalidate();
}

void MPChatComponent::RefreshPlayerButtons()
{
    for (int slot = 0; slot < kPlayerButtons; ++slot)
        RefreshPlayerButton(slot);
}

void MPChatComponent::AddLine(const char* text)
{
    // With a full ring the slot after the newest line is the oldest one. If mFirstLine is 7, (7 +
    // 100) % 100 = 7 is overwritten and mFirstLine moves on to 8.
    const int at = (mFirstLine + mLineCount) % kKeptLines;
    if (mLineCount == kKeptLines)
        mFirstLine = (mFirstLine + 1) % kKeptLines;
    else
        ++mLineCount;
    std::string& line = mLines[size_t(at)];
    line.clear();
    for (const char* c = text; c != nullptr && *c != '\0' && line.size() < kMaxLineLength; ++c) {
        // Compared as unsigned: where char is signed, letters from 0x80 up would be negative and
        // be blanked like control characters.
        const auto byte = static_cast<unsigned char>(*c);
        line.push_back(byte < 0x20 || byte == 0x7F ? ' ' : *c);
    }
    RebuildDisplay();
}

void MPChatComponent::ClearLines()
{
    // Only the counters go back; the strings keep their reserved room for the next lines.
    mFirstLine = 0;
    mLineCount = 0;
    RebuildDisplay();
}

const std::string& MPChatComponent::GetLine(int index) const
{
    static const std::string kEmpty;
    if (index < 0 || index >= mLineCount)
        return kEmpty;
    return mLines[size_t((mFirstLine + index) % kKeptLines)];
}

void MPChatComponent::ShowLinesFrom(int first)
{
    // Needs a display, which RebuildDisplay has tested. GetLine maps each index to the ring, so
    // the text runs from older to newer.
    mShown.clear();
    for (int i = first; i < mLineCount; ++i) {
        if (i > first)
            mShown.push_back('\n');
        mShown += GetLine(i);
    }
    if (mShown.empty())
        mDisplay->Clear();
    else
        mDisplay->SetText(mShown.c_str());
}

int MPChatComponent::ShownRows() const
{
    // The number of rows is one less than the number of line starts, and an empty text still
    // counts as one row.
    const size_t starts = mDisplay->GetLineStarts().size();
    return starts > 1 ? int(starts - 1) : 1;
}

void MPChatComponent::RebuildDisplay()
{
    if (mDisplay == nullptr)
        return;
    ShowLinesFrom(0);
    const BitmapFont* font = mDisplay->GetFont();
    const int32_t step = mDisplay->GetLineHeight();
    if (font == nullptr || step <= 0 || mLineCount <= 1)
        return;
    // The newest line stays in sight at the bottom: the oldest lines give way to the rows the
    // display holds (the first of the kept lines that still fits, found by halving).
    const int64_t room =
        int64_t(mDisplay->GetHeight()) - mDisplay->GetInsetTop() - mDisplay->GetInsetBottom() - font->GetCellHeight();
    // The last row needs only the font's cell height, the rows above it a full step each. With
    // height 100, insets of 5 and 5, cell height 12 and step 15, room is 78 and 78 / 15 + 1 = 6
    // rows fit.
    const int fit = room > 0 ? int(room / step) + 1 : 1;
    if (ShownRows() <= fit)
        return;
    int low = 1;
    int high = mLineCount - 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        ShowLinesFrom(middle);
        if (ShownRows() <= fit)
            high = middle;
        else
            low = middle + 1;
    }
    // The last try may have left another start on the display, so the one found is set again.
    ShowLinesFrom(low);
}

void MPChatComponent::SendLine()
{
    if (mEntry == nullptr)
        return;
    // Entry and pending text are emptied before the checks below, so a line that cannot be sent is
    // dropped and does not come back at the next Show.
    const String text = mEntry->GetText();
    mEntry->Clear();
    if (ScreenManager* screens = gGameApp.mScreenManager.get())
        screens->mPendingChat = "";
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    Router* router = screens::GameRouter();
    if (text.Length() == 0 || rules == nullptr || router == nullptr)
        return;
    const MessageArg sender(int8_t(rules->mLocalNetworkId));
    if (!mTeamChat) {
        router->SendMessage(Router::kTargetNone, MessageArg(), GameSymbol::kChat, sender, MessageArg(text));
        return;
    }
    // Team lines go to the local team alone and are marked by brackets: "hi" is sent as "[hi]".
    String framed("[");
    framed += text;
    framed += "]";
    router->SendMessage(Router::kTargetTeam, MessageArg(uint32_t(rules->GetLocalTeam())), GameSymbol::kChat, sender,
                        MessageArg(framed));
}

void MPChatComponent::ForwardArrowKey(int32_t key, int32_t phase)
{
    ScreenManager* screens = gGameApp.mScreenManager.get();
    VContainer* parent = GetParent();
    // On other screens the arrow keys end here. On the placement screen they steer the map, though
    // the entry holds the focus.
    if (parent == nullptr || screens == nullptr || screens->GetCurrentScreen() != kForcePlacementScreen)
        return;
    const ui::Event forwarded(ui::kEventKeyDown, key, phase, this);
    if (phase == VTextComponent::kReportArrowDown)
        parent->OnKeyDown(forwarded);
    else if (phase == VTextComponent::kReportArrowUp)
        parent->OnKeyUp(forwarded);
}

bool MPChatComponent::HandleEvent(const ui::Event& event)
{
    if (event.mSource != nullptr && event.mSource == mEntry) {
        if (event.mType == ui::kEventEditFinished) {
            SendLine();
            return true;
        }
        // From the entry this event also reports keys: mA is the key and mB its phase. The text is
        // saved each time, so it survives a change of screen.
        if (event.mType == ui::kEventClicked) {
            if (ScreenManager* screens = gGameApp.mScreenManager.get())
                screens->mPendingChat = mEntry->GetText();
            if (event.mA >= kFirstArrow && event.mA <= kLastArrow)
                ForwardArrowKey(event.mA, event.mB);
            return true;
        }
    }
    if (event.mSource != nullptr && event.mSource == mDisplay)
        return true;
    return ProcessContainer::HandleEvent(event);
}

bool MPChatComponent::HoldsFocus() const
{
    if (gWidgetManager == nullptr)
        return false;
    return IsUnderOrIs(gWidgetManager->GetSlot(WidgetManager::kSlotFocus), this) ||
           IsUnderOrIs(gWidgetManager->GetSlot(WidgetManager::kSlotActive), this);
}

void MPChatComponent::GiveFocusToParent()
{
    if (gWidgetManager == nullptr)
        return;
    // The two slots are tested separately, so one that points outside the panel is left alone.
    for (int slot : {WidgetManager::kSlotFocus, WidgetManager::kSlotActive})
        if (IsUnderOrIs(gWidgetManager->GetSlot(slot), this))
            gWidgetManager->SetSlot(GetParent(), slot);
}

void MPChatComponent::Show(bool on)
{
    if (!on) {
        // The focus moves before the panel is hidden, so that keys do not go on to a hidden entry.
        if (HoldsFocus())
            GiveFocusToParent();
        ProcessContainer::Show(false);
        return;
    }
    ProcessContainer::Show(true);
    RefreshPlayerButtons();
    mTeamChat = false;
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const NetworkNode* node = gGameApp.mBattle.mNetworkNode.get();
    if (rules != nullptr && node != nullptr && node->GetPhase() == 2) {
        const int32_t team = rules->GetLocalTeam();
        // Limited to the last valid force index, whatever force count the rules hold.
        const int last = std::min<int32_t>(rules->mForceCount, RulesEngine::kForceCount - 1);
        for (int index = 1; index <= last && !mTeamChat; ++index) {
            const Force* force = rules->GetForce(index);
            // Team chat needs another force on the local team that no computer controls; an ally
            // run by the computer does not count.
            mTeamChat = index != rules->mLocalForce && force != nullptr && force->mComputerControlled == 0 &&
                        rules->GetForceTeam(index) == team;
        }
    }
    if (mEntry != nullptr) {
        const ScreenManager* screens = gGameApp.mScreenManager.get();
        if (screens != nullptr && screens->mPendingChat.Length() > 0)
            mEntry->SetText(screens->mPendingChat.GetText());
        else
            mEntry->Clear();
    }
    if (gWidgetManager != nullptr) {
        gWidgetManager->SetSlot(nullptr, WidgetManager::kSlotActive);
        if (mEntry != nullptr)
            gWidgetManager->SetSlot(mEntry, WidgetManager::kSlotFocus);
    }
}

void MPChatComponent::Enable(bool on)
{
    if (!on && HoldsFocus())
        GiveFocusToParent();
    ProcessContainer::Enable(on);
}

void MPChatComponent::OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                    const MessageArg& arg2)
{
    // Chat lines are kept even while the panel is hidden. The buttons can wait, since Show
    // refreshes them all.
    const bool visible = IsVisible();
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    int32_t slot = -1;
    switch (symbol) {
    case GameSymbol::kChat: {
        const String* text = arg2.GetString();
        // An unreadable sender or an empty slot still gives a line, with " : " in place of the
        // name.
        const Player* player = rules != nullptr && ReadSlot(arg1, slot) ? rules->GetPlayer(slot) : nullptr;
        std::string line = player != nullptr ? std::string(player->mName.GetText()) + ": " : std::string(" : ");
        if (text != nullptr)
            line += text->GetText();
        AddLine(line.c_str());
        break;
    }
    case GameSymbol::kClearChat: ClearLines(); break;
    case ForceSymbol::kPlace:
    case ForceSymbol::kAddVehicle:
    case ForceSymbol::kRemoveVehicle:
    case ForceSymbol::kCloseSetup:
    case ForceSymbol::kResetPurchases: {
        // These messages are addressed to a force, so the button is found through the machine that
        // plays its side.
        int32_t force = -1;
        if (visible && kind == Router::kTargetForce && rules != nullptr && target.ReadInteger(force))
            RefreshPlayerButton(rules->GetSideMachine(force));
        break;
    }
    case GameSymbol::kPlayerReady:
    case GameSymbol::kMissionStatus:
        if (visible && ReadSlot(arg1, slot))
            RefreshPlayerButton(slot);
        break;
    case GameSymbol::kRemovePlayer: {
        // The notice is a data file's text: its "%s" takes the name, nothing else is a format.
        const String* name = arg2.GetString();
        AddLine(ControlPanel::InsertText(gGameApp.GetNetworkText(kPlayerNoticeText).GetText(),
                                         name != nullptr ? name->GetText() : "")
                    .c_str());
        if (visible && ReadSlot(arg1, slot))
            RefreshPlayerButton(slot);
        break;
    }
    case GameSymbol::kAssignSide:
    case GameSymbol::kLoadMission:
        if (visible)
            RefreshPlayerButtons();
        break;
    default: break;
    }
    // Handled or not, the message goes on to the base container.
    ProcessContainer::OnGameMessage(kind, target, symbol, arg1, arg2);
}
