/*
 * One class serves all three credits pages: the page index set in the constructor picks the class
 * name, the button held down and the screen Tab leads to. Buttons and keys that turn the page or
 * leave go through screens::SwitchTo, and other events fall through to ProcessContainer.
 */
#include "screens/CreditsScreen.h"

#include "app/GameApp.h"
#include "screens/GameLinks.h"
#include "screens/ScreenManager.h"
#include "ui/VButton.h"

namespace {

constexpr const char* kClassNames[CreditsScreen::kPageCount] = {"Credits", "Credits1", "Credits2"};
constexpr const char* kPageButtonNames[CreditsScreen::kPageCount] = {"CreditsBtn", "Credits1Btn", "Credits2Btn"};

} // namespace

// The name and id tables are indexed with mPage unchecked, so it must stay within 0 to 2.
CreditsScreen::CreditsScreen(int page) : mPage(page >= 0 && page < kPageCount ? page : 0) {}

const String& CreditsScreen::GetClassName() const
{
    static const String kNames[kPageCount] = {String(kClassNames[0]), String(kClassNames[1]), String(kClassNames[2])};
    return kNames[mPage];
}

int CreditsScreen::PageOfButton(const String& name)
{
    for (int page = 0; page < kPageCount; ++page)
        if (name == kPageButtonNames[page])
            return page;
    return -1;
}

void CreditsScreen::ApplyColorKey()
{
    ProcessContainer::ApplyColorKey();
    if (auto* own = dynamic_cast<VButton*>(FindChild(kPageButtonNames[mPage])))
        own->SetPressed(true);
}

bool CreditsScreen::HandleEvent(const ui::Event& event)
{
    if (event.mSource != nullptr) {
        const String& name = event.mSource->GetName();
        if (event.mType == ui::kEventClicked && name == "ExitBtn") {
            screens::SwitchTo(ScreenManager::kMainMenu);
            return true;
        }
        const int page = PageOfButton(name);
        // Every event from the page's own button ends here, so pressing it does not switch to the
        // same screen again.
        if (page == mPage)
            return true;
        if (page >= 0 && event.mType == ui::kEventPressed) {
            // Let up before the switch, so this page is not left with two buttons down.
            if (auto* button = dynamic_cast<VButton*>(event.mSource))
                button->SetPressed(false);
            screens::SwitchTo(kPageIds[page]);
            return true;
        }
    }
    return ProcessContainer::HandleEvent(event);
}

bool CreditsScreen::OnChar(const ui::Event& event)
{
    if (event.mA == kCharTab) {
        // Wraps round: from page 2, (2 + 1) % 3 gives page 0.
        screens::SwitchTo(kPageIds[(mPage + 1) % kPageCount]);
        return true;
    }
    if (event.mA == kCharEscape) {
        screens::SwitchTo(ScreenManager::kMainMenu);
        return true;
    }
    return ProcessContainer::OnChar(event);
}
