// The text form of widget trees: a saved screen reads back the same; broken saves are refused.
#include <sstream>
#include <string>

#include "tests/ui/UiTestSupport.h"
#include "ui/Parser.h"

namespace {

// Loads a screen from a fixture, saves it and reads it into an empty container, then compares the
// two through the text each one writes. Hand-written texts fed to LoadFromStream probe the
// refusals: each must return false and log a line under the name given for the stream.
const std::string kTreeFixtures = std::string(QUENDRIL_FIXTURES) + "/ui/";

class SavedTreeTest : public uitest::UiTest {
protected:
    static std::string Written(const VComponent& widget)
    {
        std::ostringstream out;
        widget.Write(out);
        return out.str();
    }
};

TEST_F(SavedTreeTest, ASavedScreenReadsBackTheSame)
{
    mManager->SetFolder(kTreeFixtures.c_str());
    ASSERT_TRUE(mManager->LoadScreenDescription((kTreeFixtures + "shell.txt").c_str()));
    VContainer* root = mManager->GetRoot();
    ASSERT_NE(root, nullptr);
    root->FindChild("Title")->ParsePropertyLine(".set_transparent_color 1 2 3");
    root->FindChild("Title")->ParsePropertyLine(".set_sound click.wav");
    const std::string file = (mFolder / "saved.txt").string();
    ASSERT_TRUE(root->SaveToFile(file.c_str()));
    VContainer copy;
    copy.Init();
    ASSERT_TRUE(copy.LoadFromFile(file.c_str()));
    // Comparing the written forms can't show a field that Write leaves out, so the radio group and
    // the sound are also read from the copy itself.
    EXPECT_EQ(Written(copy), Written(*root));
    const auto* panel = dynamic_cast<const VContainer*>(copy.FindChild("Panel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->FindChild("OkBtn")->GetRadioGroup(), WidgetManager::kFirstRadioGroup);
    EXPECT_EQ(copy.FindChild("Title")->GetSound(), "click.wav");
}

TEST_F(SavedTreeTest, BrokenSavesAreRefusedWithALogLine)
{
    // Containers inside one another, each with one child but the last.
    auto nested = [](int depth) {
        // The last number on each line is the child count. The depth counts the levels below the
        // top, so nested(64) makes 65 containers, which are refused, and nested(63) makes 64,
        // which still load.
        std::string text;
        for (int i = 0; i <= depth; ++i)
            text +=
                std::string("VContainer \"L\" 0 0 1 1 0 -1 100 0 -1 \"\" 0 0 0 0 0 ") + (i < depth ? "1" : "0") + "\n";
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"cut short", "VContainer \"Top\" 0 0 1 1 0"},
        {"negative count", "VContainer \"Top\" 0 0 1 1 0 -1 100 0 -1 \"\" 0 0 0 0 0 -3"},
        {"unknown class", "VContainer \"Top\" 0 0 1 1 0 -1 100 0 -1 \"\" 0 0 0 0 0 1 VMystery"},
        {"count beyond the children", "VContainer \"Top\" 0 0 1 1 0 -1 100 0 -1 \"\" 0 0 0 0 0 2000000000 VComponent"},
        {"too deep", nested(64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, or a line logged by an earlier one would satisfy the check below.
        mLog.clear();
        std::istringstream in(c.text);
        VContainer target;
        EXPECT_FALSE(target.LoadFromStream(in, "saved"));
        EXPECT_TRUE(Logged("saved: "));
    }
    std::istringstream deepest(nested(63));
    VContainer target;
    EXPECT_TRUE(target.LoadFromStream(deepest, "saved"));
}

} // namespace
