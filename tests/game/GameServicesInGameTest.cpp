// The game's services as the application installs them.
#include <gtest/gtest.h>

#include <memory>

#include "app/Display.h"
#include "app/GameApp.h"
#include "core/MessageList.h"
#include "world/GameServices.h"

namespace {

TEST(GameServicesTest, AReportLineGoesToTheDisplaysListAndIsDroppedWithoutOne)
{
    // Needs an application without a display, so the line posted next has no list to go to.
    ASSERT_EQ(gGameApp.mDisplay, nullptr);
    PostReportLine("nobody shows this", 0);
    gGameApp.mDisplay = std::make_unique<Display>(640, 480, 640, 480, true, false);
    // Its destructor also runs when a failed ASSERT leaves the test early, so the global display
    // never outlives it.
    struct DropDisplay {
        ~DropDisplay() { gGameApp.mDisplay.reset(); }
    } dropDisplay;
    MessageList& lines = *gGameApp.mDisplay->GetTextList();
    lines.Clear();
    // Level 0 passes this limit and 101 is just above it, which leaves one line.
    lines.SetFilter(MessageList::kFilterAtMost, 100);
    PostReportLine("Commander effects disabled.", 0);
    PostReportLine("filtered out", 101);
    ASSERT_EQ(lines.GetLineCount(), 1);
    EXPECT_STREQ(lines.GetLine(0).GetText(), "Commander effects disabled.");
    EXPECT_EQ(lines.GetLineColour(0), MessageList::kWhite);
}

} // namespace
