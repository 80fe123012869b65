#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "units/CommanderProfiles.h"

namespace {

TEST(CommanderProfilesTest, TheListFillsAtMost22ProfilesWithTheirKinds)
{
    std::string list = "Smith \"Col. Smith\" recon 3.5 2 1.25 1\nJones Jones Recon 1 1 1 0\n";
    for (int i = 0; i < 25; ++i)
        list += "Extra Extra armor 1 1 1 0\n";
    std::istringstream in(list);
    SideRecord side;
    CommanderProfiles::ReadList(side, in, "nowhere\\");
    EXPECT_EQ(side.mProfileCount, SideRecord::kProfileCount);
    const CommanderProfile& smith = CommanderProfiles::GetProfile(side, 0);
    EXPECT_EQ(smith.mIndex, 0);
    EXPECT_EQ(smith.mListText, "Col. Smith");
    EXPECT_EQ(smith.mKind, 0);
    EXPECT_FLOAT_EQ(smith.mRating1, 3.5f);
    EXPECT_FLOAT_EQ(smith.mRating3, 1.25f);
    EXPECT_TRUE(smith.mFlagB);
    EXPECT_EQ(smith.mName, ""); // no profile file
    EXPECT_EQ(CommanderProfiles::GetProfile(side, 1).mKind, 4); // the words are exact
    EXPECT_EQ(CommanderProfiles::GetProfile(side, 21).mKind, 1);
    for (int32_t outside : {-1, 22, 1000})
        EXPECT_EQ(&CommanderProfiles::GetProfile(side, outside), &smith) << outside;
}

TEST(CommanderProfilesTest, AMissingListLeavesTheSideAsItWas)
{
    SideRecord side;
    side.mProfiles[0].mName = "Kept";
    EXPECT_FALSE(CommanderProfiles::Read(side, "no\\such\\list.txt"));
    EXPECT_FALSE(CommanderProfiles::Read(side, nullptr));
    EXPECT_EQ(side.mProfiles[0].mName, "Kept");
    EXPECT_EQ(side.mProfileCount, 0);
}

} // namespace
