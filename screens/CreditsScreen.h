// The three pages of the credits (screens 1, 19 and 20): their texts are the screen file's; the
// page only turns to the others and back to the main menu.
#pragma once

#include "screens/ProcessContainer.h"
#include "screens/ScreenManager.h"

class CreditsScreen : public ProcessContainer {
public:
    static constexpr int kPageCount = 3;
    static constexpr int kPageIds[kPageCount] = {ScreenManager::kCredits, ScreenManager::kCredits1,
                                                 ScreenManager::kCredits2};
    static constexpr int32_t kCharTab = 9;
    static constexpr int32_t kCharEscape = 27;

    // Page 0, 1 or 2 (Credits, Credits1, Credits2); any other page is the first.
    explicit CreditsScreen(int page);
    const String& GetClassName() const override;
    // Presses the page's own button.
    void ApplyColorKey() override;
    bool HandleEvent(const ui::Event& event) override;
    // Tab turns to the next page, Esc goes to the main menu.
    bool OnChar(const ui::Event& event) override;

    int GetScreenId() const { return kPageIds[mPage]; }

private:
    // The page of a page button's name, or -1.
    static int PageOfButton(const String& name);

    int mPage = 0;
};
