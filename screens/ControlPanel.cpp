// The in-game control panel.
#include "screens/ControlPanel.h"

#include <vector>

#include "app/DebugConsole.h"
#include "app/GameApp.h"
#include "app/GameInputHandler.h"
#include "common/renderer/Surface.h"
#include "core/DebugLog.h"
#include "core/MessageList.h"
#include "effects/Observer.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "platform/Window.h"
#include "screens/GameLinks.h"
#include "screens/MapPanel.h"
#include "screens/PlatoonActions.h"
#include "screens/PlatoonPanel.h"
#include "screens/StrategicView.h"
#include "screens/WidgetCalls.h"
#include "session/Arbiter.h"
#include "session/Router.h"
#include "ui/VButton.h"
#include "ui/VDropDownListBox.h"
#include "ui/VTextComponent.h"
#include "units/Unit.h"
#include "world/MissionDescription.h"
#include "battle/RunningBattle.h"

namespace {

// The text is dropped when there is no display or the display has no text list, so callers need no
// check of their own.
void AddMessageLine(const std::string& text)
{
    if (gGameApp.mDisplay != nullptr && gGameApp.mDisplay->GetTextList() != nullptr)
        gGameApp.mDisplay->GetTextList()->AddLine(text.c_str(), 0, MessageList::kWhite);
}

using screens::ShowWidget;

// A null widget counts as hidden, so children that were never found can be passed in. The text
// line can pass this test while the panel itself is hidden; DrawClipped relies on that.
bool IsShown(const VComponent* widget)
{
    return widget != nullptr && widget->TestAttributes(VComponent::kVisible);
}

} // namespace

const String& ControlPanel::GetClassName() const
{
    static const String kName("ControlPanel");
    return kName;
}

// Makes text fit for one message line: cut to kMaxShownLine first, then control characters become
// spaces, so a tab in "a\tb" shows as "a b". Null gives an empty string.
std::string ControlPanel::ShownText(const char* text)
{
    std::string shown(text != nullptr ? text : "");
    if (shown.size() > kMaxShownLine)
        shown.resize(kMaxShownLine);
    // The unsigned cast matters: where char is signed, bytes from 0x80 up would be negative, fall
    // below 0x20 and be blanked, losing accented letters.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return shown;
}

// Replaces the first "%s" only, by plain text search, so percent signs in the inserted text stay
// literal: "%s left" with "P1" gives "P1 left". A format without "%s" comes back unchanged, and a
// null argument counts as empty.
std::string ControlPanel::InsertText(const char* format, const char* text)
{
    std::string result(format != nullptr ? format : "");
    const size_t at = result.find("%s");
    if (at != std::string::npos)
        result.replace(at, 2, text != nullptr ? text : "");
    return result;
}

int ControlPanel::GetBottomPanelHeight() const
{
    return mPlatoonPanel != nullptr ? mPlatoonPanel->GetHeight() : 0;
}

// Binds the children by name. A child that is missing or of another type leaves its pointer null,
// which is why the other methods test each pointer before using it.
void ControlPanel::Reset()
{
    mTextLine = dynamic_cast<VTextComponent*>(FindChild("Command"));
    mMapPanel = FindChild("MapPanel");
    // The mission's map picture, or none: the panel then draws its black square.
    if (auto* map = dynamic_cast<MapPanel*>(mMapPanel)) {
        const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
        map->SetMapImage(rules != nullptr ? ScenarioPicture(rules->mMission.mMapPicture) : nullptr);
    }
    mBankAH = dynamic_cast<PlatoonSelectors*>(FindChild("AThroughH"));
    mBankIP = dynamic_cast<PlatoonSelectors*>(FindChild("IThroughP"));
    mPlatoonPanel = dynamic_cast<PlatoonPanel*>(FindChild("Platoon"));
    mActions = dynamic_cast<PlatoonActions*>(FindChild("PlatoonActions"));
    mRoeList = dynamic_cast<VDropDownListBox*>(FindChild("RoeDD"));
    mFormationList = dynamic_cast<VDropDownListBox*>(FindChild("FormationDD"));
    mStratButton = dynamic_cast<VButton*>(FindChild("Strat"));
    mNextButton = FindChild("NextPlatoon");
    mPrevButton = FindChild("PrevPlatoon");
    // Both updates come last because they work through the pointers bound above.
    UpdateOrderDropDowns();
    UpdateActionButtons();
}

// Lays the panel out anew on every show, from the current display size. Hiding needs only the
// container's step and the closing of the text line.
void ControlPanel::Show(bool on)
{
    ProcessContainer::Show(on);
    // Done for both directions, so the panel never reappears with an old entry still open.
    ShowWidget(mTextLine, false);
    if (!on)
        return;
    gGameApp.mFlags |= GameApp::kFlagInterface;
    // The keys too: the grave key's character must reach the panel to open the text line.
    if (UIManager* ui = screens::Manager()) {
        ui->SetSlot(this, WidgetManager::kSlotActive);
        ui->SetSlot(this, WidgetManager::kSlotFocus);
    }
    const int width = gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetWidth() : 0;
    const int height = gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetHeight() : 0;
    const int view = gGameApp.GetScreenWidth();
    SetPosition(width - GetWidth(), 0);
    // Centred in the width the panel leaves free. With a view of 800, a panel of 160 and a line of
    // 400, x is (800 - 400 - 160) / 2 = 120, leaving 120 on either side.
    if (mTextLine != nullptr)
        mTextLine->SetPosition((view - mTextLine->GetWidth() - GetWidth()) / 2, 0);
    VComponent* borderRight = FindChild("BorderRight");
    if (mPlatoonPanel != nullptr) {
        mPlatoonPanel->SetPosition(0, height - mPlatoonPanel->GetHeight());
        if (borderRight != nullptr) {
            // Up to a width of 640 the right border is hidden; from 641 it starts where the
            // platoon panel ends.
            if (width < 641) {
                borderRight->Show(false);
            } else {
                borderRight->SetPosition(mPlatoonPanel->GetX() + mPlatoonPanel->GetWidth(), mPlatoonPanel->GetY());
                borderRight->Show(true);
            }
        }
    }
    if (VComponent* borderBottom = FindChild("BorderBottom")) {
        // The same idea for the height: above 480 there is room below the panel, and the bottom
        // border goes there.
        if (height > 480) {
            borderBottom->SetPosition(GetX(), GetY() + GetHeight());
            borderBottom->Show(true);
        } else {
            borderBottom->Show(false);
        }
    }
}

// The result tells whether the press belongs to the panel. The container gets the event first, but
// its answer is not used: only the pixel of the panel's image under the pointer decides.
bool ControlPanel::OnMouseButton(const ui::Event& event)
{
    ProcessContainer::OnMouseButton(event);
    Surface* image = GetSurface();
    // The point in the image's own pixels; off the image the press is the 3-D view's.
    const int x = event.GetX() - GetX();
    const int y = event.GetY() - GetY();
    if (image == nullptr || x < 0 || y < 0 || x >= image->GetWidth() || y >= image->GetHeight())
        return false;
    // Only two-byte pixels are examined. At another depth the whole image rectangle counts as
    // panel, as it does when the lock fails.
    if (image->GetBytesPerPixel() != 2)
        return true;
    const auto* pixels = static_cast<const uint8_t*>(image->Lock());
    if (pixels == nullptr)
        return true;
    // The pitch is in bytes and may exceed the width times two, so rows are stepped by pitch and
    // columns by two: with a pitch of 512, x = 10 and y = 2 lie at byte 1044.
    const DWORD pixel = Surface::ReadPixelValue(pixels + std::ptrdiff_t(y) * image->GetPitch() + x * 2, 2);
    image->Unlock();
    // Without a transparent colour there are no holes in the image, so the press is the panel's.
    if (!HasTransparentColor())
        return true;
    // The colour key is converted to the surface's own pixel format before comparing, since the
    // value read above is a raw pixel. A match means a hole, and the press goes to the view
    // behind.
    return pixel != image->RGBToPixel(mTransparentRed, mTransparentGreen, mTransparentBlue);
}

// Positive values show the second bank and negative ones the first. Zero changes nothing, yet the
// event still counts as handled.
bool ControlPanel::OnWheel(const ui::Event& event)
{
    if (event.mA >= 1)
        ShowBank(true);
    else if (event.mA < 0)
        ShowBank(false);
    return true;
}

// Each bank is shown with only the button that leads to the other one. Keep the pairs in step:
// Refresh tells which bank is up by which button is visible.
void ControlPanel::ShowBank(bool secondBank)
{
    // The page buttons are looked up each time: the screen may hold none.
    ShowWidget(FindChild("NextPlatoon"), !secondBank);
    ShowWidget(FindChild("PrevPlatoon"), secondBank);
    ShowWidget(mBankAH, !secondBank);
    ShowWidget(mBankIP, secondBank);
}

// A visible map is tested before the container's children, so it wins where another widget
// overlaps it. The right and bottom edges are exclusive.
VComponent* ControlPanel::HitTest(int x, int y)
{
    if (mMapPanel != nullptr && IsShown(mMapPanel)) {
        const int dx = x - mMapPanel->GetX();
        const int dy = y - mMapPanel->GetY();
        if (dx >= 0 && dy >= 0 && dx < mMapPanel->GetWidth() && dy < mMapPanel->GetHeight())
            return mMapPanel;
    }
    return ProcessContainer::HitTest(x, y);
}

void ControlPanel::DrawClipped(Surface* target)
{
    // The map surface goes down first, so that whatever the container draws lies on top of it.
    if (mMapPanel != nullptr)
        mMapPanel->DrawSurface(target);
    ProcessContainer::DrawClipped(target);
    // The text line can be open while the panel is hidden, and then it has to be drawn separately.
    if (!TestAttributes(kVisible) && IsShown(mTextLine))
        mTextLine->DrawClipped(target);
}

// Carries the local platoon to the arbiter and then to the widgets. The arbiter has to be told as
// well, because Refresh reads its selection from there. Without a local platoon the present
// selection stays.
void ControlPanel::SyncSelection()
{
    Unit* platoon = screens::LocalPlatoon();
    if (platoon == nullptr)
        return;
    if (gGameApp.mBattle.mArbiter != nullptr)
        gGameApp.mBattle.mArbiter->mSelectedPlatoon = platoon;
    SetSelectedPlatoon(platoon);
}

// Sends the chosen entry as an order to the local platoon. The platoon's own field is not written
// here; the value travels through the arbiter.
void ControlPanel::SendOrderValue(VDropDownListBox* list, int32_t symbol, int32_t highest)
{
    Unit* platoon = screens::LocalPlatoon();
    // Focus returns to the panel before the checks, so the list does not keep it even when the
    // order is refused.
    if (UIManager* ui = screens::Manager())
        ui->SetSlot(this, WidgetManager::kSlotFocus);
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    // Only a platoon of the local force may be given orders. On refusal the lists are set back to
    // the platoon's real values, or disabled if there is none.
    if (platoon == nullptr || rules == nullptr || platoon->GetOwner() != rules->mLocalForce ||
        gGameApp.mBattle.mArbiter == nullptr) {
        UpdateOrderDropDowns();
        return;
    }
    // Entries count from 0 and order values from 1, so the third entry sends 3. An index of -1
    // gives 0, which is out of range and becomes 1, as does a value above the highest.
    int32_t value = list->GetSelectedIndex() + 1;
    if (value < 1 || value > highest)
        value = 1;
    gGameApp.mBattle.mArbiter->SendToObjectId(platoon->mId, symbol, MessageArg(uint32_t(value)), MessageArg());
}

bool ControlPanel::HandleEvent(const ui::Event& event)
{
    VComponent* source = event.mSource;
    if (event.mType == ui::kEventClicked && source != nullptr) {
        const String& name = source->GetName();
        if (name == "DisplayMap") {
            ShowWidget(mMapPanel, !IsShown(mMapPanel));
            return true;
        }
        if (name == "Strat") {
            // The view being left has its motion stopped before the switch, so it is not still
            // turning or travelling when the player comes back to it.
            if (gGameApp.mViewMode == 1) {
                if (gGameApp.mStrategicView != nullptr) {
                    gGameApp.mStrategicView->StopRotation();
                    gGameApp.mStrategicView->StopTilt();
                }
                gGameApp.SetViewMode(0);
            } else {
                if (Observer* camera = gGameApp.mBattle.mObserver) {
                    camera->StopForward();
                    camera->StopSideways();
                    camera->StopVertical();
                    camera->StopTurn();
                    camera->StopPitch();
                }
                gGameApp.SetViewMode(1);
            }
            // Must follow SetViewMode: with a local platoon this ends in UpdateActionButtons,
            // where StBridge depends on the view mode.
            SyncSelection();
            return true;
        }
        if (name == "PrevPlatoon" || name == "NextPlatoon") {
            ShowBank(name == "NextPlatoon");
            SyncSelection();
            return true;
        }
        return ProcessContainer::HandleEvent(event);
    }
    if (event.mType == ui::kEventPressed && source != nullptr) {
        if (source == mFormationList && mFormationList != nullptr) {
            SendOrderValue(mFormationList, PlatoonSymbol::kFormation, 4);
            return true;
        }
        if (source == mRoeList && mRoeList != nullptr) {
            SendOrderValue(mRoeList, PlatoonSymbol::kRules, 3);
            return true;
        }
        return ProcessContainer::HandleEvent(event);
    }
    if (event.mType == ui::kEventEditFinished) {
        EnterLine();
        return true;
    }
    return ProcessContainer::HandleEvent(event);
}

// Takes the finished entry: in a network game non-empty text becomes chat, otherwise it goes to
// the debug console.
void ControlPanel::EnterLine()
{
    if (mTextLine == nullptr)
        return;
    // OpenTextLine(true) sets this flag, and it is used up by one finished edit. That edit is
    // ignored and the line stays open for the real entry.
    if (mSwallowNextEntry) {
        mSwallowNextEntry = false;
        return;
    }
    // Only the line typed here is read: no event carries a text of its own into the console.
    const String text = mTextLine->GetText();
    // An empty entry leaves the remembered line alone, so the Up key can still recall it.
    if (text.Length() > 0)
        mLastLine = text;
    mTextLine->Show(false);
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    Router* router = SessionRouter();
    if (screens::IsNetworkGame() && text.Length() > 0) {
        // Chat without a router is dropped rather than handed to the console as a command.
        if (router == nullptr)
            return;
        // Sent as an int8_t because the kChat case in OnGameMessage reads the sender back in that
        // type.
        const MessageArg sender(int8_t(rules->mLocalNetworkId));
        // With mToAll the text goes out as typed and without a target. Otherwise it is addressed
        // to the local team and bracketed, so "go" arrives as "[go]".
        if (mToAll) {
            router->SendMessage(Router::kTargetNone, MessageArg(), GameSymbol::kChat, sender, MessageArg(text));
        } else {
            String wrapped("[");
            wrapped += text;
            wrapped += "]";
            router->SendMessage(Router::kTargetTeam, MessageArg(uint32_t(rules->GetLocalTeam())), GameSymbol::kChat,
                                sender, MessageArg(wrapped));
        }
        return;
    }
    // The console cuts its line up in place: a copy.
    std::vector<char> line(text.GetText(), text.GetText() + text.Length());
    // The copied range has no terminator. Adding it also gives an empty entry a valid one-byte
    // string.
    line.push_back('\0');
    DispatchDebugCommand(line.data());
}

// The grave key toggles the text line and is never typed into it. Other characters are taken only
// while the line is open.
bool ControlPanel::OnChar(const ui::Event& event)
{
    const bool lineShown = IsShown(mTextLine);
    if (event.mA == '`') {
        if (lineShown) {
            // Closes the line without calling EnterLine, so nothing is sent from here and
            // mLastLine keeps its value.
            mTextLine->Show(false);
            return false;
        }
        OpenTextLine(false);
        return true;
    }
    if (!lineShown)
        return false;
    // Straight to the line: the panel is no key target, so the container's routing would drop it.
    mTextLine->OnChar(event);
    return true;
}

// While the line is open every key counts as handled, though only Up does something: it puts the
// last entry back for editing. With the line closed the key is left to others.
bool ControlPanel::OnKeyDown(const ui::Event& event)
{
    if (!IsShown(mTextLine))
        return false;
    if (event.mA == VK_UP)
        mTextLine->SetText(mLastLine.GetText());
    return true;
}

bool ControlPanel::OnKeyUp(const ui::Event& event)
{
    if (!IsShown(mTextLine))
        return false;
    // Windows normally reports Print Screen only on release, so it is handled here and not in
    // OnKeyDown.
    if (event.mA == VK_SNAPSHOT && gGameApp.mDisplay != nullptr)
        gGameApp.mDisplay->SaveScreenShot();
    return true;
}

// The cases only add the panel's own reactions. They leave with break and not return, so that
// every message still reaches the container at the end.
void ControlPanel::OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                 const MessageArg& arg2)
{
    switch (symbol) {
    case ObjectSymbol::kDamage:
    case PlatoonSymbol::kStopJamming:
    case PlatoonSymbol::kStartJamming:
    case PlatoonSymbol::kToggleJamming: UpdateActionButtons(); break;
    case PlatoonSymbol::kTransferVehicle:
        UpdateActionButtons();
        if (mPlatoonPanel != nullptr)
            mPlatoonPanel->RefreshVehicles();
        break;
    case PlatoonSymbol::kSwapVehicles:
        if (mPlatoonPanel != nullptr)
            mPlatoonPanel->RefreshVehicles();
        break;
    case GameSymbol::kGameText:
        // The message carries a key and not the words themselves; the text is looked up in the
        // mission description.
        if (const String* key = arg1.GetString())
            AddMessageLine(ShownText(MissionDescription::LookupText(*key).GetText()));
        break;
    case GameSymbol::kChat: {
        const String* text = arg2.GetString();
        int8_t sender = 0;
        if (text == nullptr)
            break;
        const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
        // The name is found only when there are rules, the sender's id can be read and that player
        // exists. Otherwise the line starts with " : ". The length limit in ShownText then covers
        // name and text together.
        const Player* player = rules != nullptr && arg1.ReadNetworkId(sender) ? rules->GetPlayer(sender) : nullptr;
        std::string line = player != nullptr ? std::string(player->mName.GetText()) + ": " : std::string(" : ");
        line += text->GetText();
        AddMessageLine(ShownText(line.c_str()));
        break;
    }
    case GameSymbol::kRemovePlayer:
        // The notice is a data file's text: its "%s" takes the name, nothing else is a format.
        if (const String* name = arg2.GetString())
            AddMessageLine(ShownText(InsertText(gGameApp.GetNetworkText(4).GetText(), name->GetText()).c_str()));
        break;
    default: break;
    }
    ProcessContainer::OnGameMessage(kind, target, symbol, arg1, arg2);
}

// Picks the first slot whose platoon still has vehicles, tells the force, points the camera at it
// and updates the panel. If no slot qualifies, the selection stays as it was.
void ControlPanel::SelectFirstPlatoon()
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const Force* force = screens::LocalForce();
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    if (force == nullptr || objects == nullptr || force->GetPlatoonCount() == 0)
        return;
    Unit* platoon = nullptr;
    // Only the first sixteen entries count; reading them never grows the list.
    for (int i = 0; i < Force::kUnitSlots && platoon == nullptr; ++i) {
        // An id that finds no unit gives null and is passed over, like a platoon that has lost all
        // its vehicles.
        Unit* candidate = objects->FindUnit(force->GetUnitAt(i));
        if (candidate != nullptr && candidate->CountVehicles() != 0)
            platoon = candidate;
    }
    if (platoon == nullptr)
        return;
    // The force is told by message, with the platoon's id and not its pointer. Without a router
    // the camera and panel still follow the choice.
    if (Router* router = SessionRouter())
        router->SendMessage(Router::kTargetForce, MessageArg(int32_t(rules->mLocalForce)), ForceSymbol::kSelect,
                            MessageArg(uint32_t(platoon->mId)), MessageArg());
    if (gGameApp.mBattle.mObserver != nullptr)
        gGameApp.mBattle.mObserver->Follow(platoon);
    SetSelectedPlatoon(platoon);
    // Indices from 8 up are on the second bank. A lower index leaves the current bank showing.
    if (platoon->mListIndex >= 8)
        ShowBank(true);
}

// With null, the marks and the platoon panel keep their state and only the lists and buttons are
// refreshed. Those two updates read screens::LocalPlatoon() and not the argument, so the local
// selection should be current before this is called.
void ControlPanel::SetSelectedPlatoon(Unit* platoon)
{
    if (platoon != nullptr && mBankAH != nullptr && mBankIP != nullptr && mPlatoonPanel != nullptr) {
        // Old marks go first. Both banks then receive the same full list index, whichever of them
        // is visible.
        ClearSelectorMarks();
        mBankAH->Mark(platoon->mListIndex);
        mBankIP->Mark(platoon->mListIndex);
        mPlatoonPanel->ShowPlatoon(platoon);
    }
    UpdateOrderDropDowns();
    UpdateActionButtons();
}

void ControlPanel::Refresh()
{
    Unit* selected = gGameApp.mBattle.mArbiter != nullptr ? gGameApp.mBattle.mArbiter->mSelectedPlatoon : nullptr;
    SetSelectedPlatoon(selected);
    if (selected != nullptr) {
        // The bank is switched only if the platoon is on the other one: index 3 while PrevPlatoon
        // is visible means the second bank is up, so the first is shown.
        if (selected->mListIndex < 8 && IsShown(FindChild("PrevPlatoon")))
            ShowBank(false);
        else if (selected->mListIndex >= 8 && IsShown(FindChild("NextPlatoon")))
            ShowBank(true);
    }
    // Needed for a null selection, which SetSelectedPlatoon does not pass on to the platoon panel.
    if (mPlatoonPanel != nullptr)
        mPlatoonPanel->ShowPlatoon(selected);
}

// Shows the local platoon's standing orders, the reverse of SendOrderValue: a stored formation of
// 3 selects entry 2. Without a platoon the lists are disabled and their entries left alone.
void ControlPanel::UpdateOrderDropDowns()
{
    const Unit* platoon = screens::LocalPlatoon();
    if (mRoeList != nullptr) {
        mRoeList->Enable(platoon != nullptr);
        if (platoon != nullptr)
            mRoeList->SelectEntry(platoon->mRulesOfEngagement - 1);
    }
    if (mFormationList != nullptr) {
        mFormationList->Enable(platoon != nullptr);
        if (platoon != nullptr)
            mFormationList->SelectEntry(platoon->mFormation - 1);
    }
}

void ControlPanel::OnStandingOrdersChanged(uint32_t platoonId)
{
    const Unit* platoon = screens::LocalPlatoon();
    // The lists show one platoon only, so changes to any other are ignored. Ids are compared
    // because the caller has no pointer to give.
    if (platoon != nullptr && platoon->mId == platoonId)
        UpdateOrderDropDowns();
}

void ControlPanel::OpenTextLine(bool toAll)
{
    // Both flags are set before the early return, so a call while the line is open still changes
    // who receives the text being typed.
    mToAll = toAll;
    mSwallowNextEntry = toAll;
    if (mTextLine == nullptr || IsShown(mTextLine))
        return;
    mTextLine->Show(true);
    mTextLine->SetText("");
    BringToTop(mTextLine);
    // The panel takes the focus, not the text line; OnChar then passes the characters on.
    if (UIManager* ui = screens::Manager())
        ui->SetSlot(this, WidgetManager::kSlotFocus);
}

void ControlPanel::ClearSelectorMarks()
{
    if (mBankAH != nullptr)
        mBankAH->ClearMarks();
    if (mBankIP != nullptr)
        mBankIP->ClearMarks();
}

void ControlPanel::SwapToggleCaption()
{
    if (mStratButton != nullptr)
        mStratButton->SwapTexts();
}

// Each list is judged separately, so a press inside one still closes the other. A hit on a widget
// without a parent counts as a press on empty ground and closes both.
void ControlPanel::CloseDropDownsAt(int x, int y)
{
    const VComponent* hit = HitTest(x, y);
    const bool onAWidget = hit != nullptr && hit->GetParent() != nullptr;
    // A press anywhere in a list keeps it open: on its field and arrow, and on the rows of its open
    // box, whose parent is the box rather than the list.
    for (VDropDownListBox* list : {mRoeList, mFormationList})
        if (list != nullptr && (!onAWidget || !list->Holds(hit)))
            list->SetOpen(false);
}

// Works out every button afresh from the current platoon, force and input mode, so it can be
// called after any change. A button appears pressed while its command is being given or its effect
// is in force.
void ControlPanel::UpdateActionButtons()
{
    if (mActions == nullptr)
        return;
    const Force* force = screens::LocalForce();
    const Unit* platoon = screens::LocalPlatoon();
    const int32_t mode = gGameApp.mInputHandler != nullptr ? gGameApp.mInputHandler->GetCommandMode() : 0;
    const int32_t order = platoon != nullptr ? platoon->GetCurrentOrderType() : 0;
    // One capable vehicle is enough for the whole platoon, and without a platoon the answer is no.
    auto accepts = [platoon](int32_t symbol) { return platoon != nullptr && platoon->AnyVehicleCan(symbol); };
    // Enabled first; a button left disabled keeps its pressed state.
    auto set = [this](const char* name, bool enabled, bool pressed) {
        auto* button = dynamic_cast<VButton*>(mActions->FindChild(name));
        if (button == nullptr)
            return;
        button->Enable(enabled);
        if (enabled)
            button->SetPressed(pressed);
    };
    const bool exists = platoon != nullptr;
    set("StMove", exists, mode == GameInputHandler::kModeMove);
    set("StPatrol", exists, mode == GameInputHandler::kModePatrol || order == 4);
    // A platoon may have no controller. StRally stays pressed as long as a rally point is set,
    // even after the input mode has ended.
    const PlatoonController* controller = platoon != nullptr ? platoon->GetController() : nullptr;
    set("StRally", exists,
        mode == GameInputHandler::kModeRally || (controller != nullptr && controller->HasRallyPoint()));
    // Only enabled or disabled here; its pressed state is not touched.
    if (auto* hold = dynamic_cast<VButton*>(mActions->FindChild("StHold")))
        hold->Enable(exists);
    if (auto* strike = dynamic_cast<VButton*>(mActions->FindChild("StAirstrike"))) {
        // The caption is the force's vehicle count, or 0 without a force, and is renewed even when
        // the button ends up disabled.
        strike->SetText(std::to_string(force != nullptr ? force->CountVehicles() : 0).c_str());
        const bool usable = force != nullptr && force->IsActive() && force->HasUsableStrike();
        strike->Enable(usable);
        if (usable)
            strike->SetPressed(mode == GameInputHandler::kModeAirStrike);
    }
    // Judged over the whole force, as the air strike is, so the button can be enabled with no
    // platoon selected.
    const bool artillery = force != nullptr && force->HasUnitWithProperty63();
    set("StArtillery", artillery,
        mode == GameInputHandler::kModeArtillery || (force != nullptr && force->HasUnitOfClass6()));
    set("StEWMode", accepts(66), platoon != nullptr && platoon->HasJammingVehicle());
    set("StHeliHeight", accepts(69), platoon != nullptr && platoon->mHeightHigh);
    set("StMinefield", accepts(56), order == 11 || order == 12);
    set("StBridge", (accepts(53) || accepts(54)) && gGameApp.mViewMode == 0, order == 9 || order == 10);
    set("StCamo", accepts(67), platoon != nullptr && platoon->mCamouflaged != 0);
    set("StFortify", accepts(68), platoon != nullptr && platoon->mFortified != 0);
}
