// Screen descriptions: the fixture screen, nesting and closing rules, and every way a load can go wrong.
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/OutsideNames.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Parser.h"
#include "ui/VStaticText.h"
#include "ui/VTextComponent.h"

namespace {

// The trailing slash lets a bare file name be appended directly, and SetFolder gets its folders in
// this form too.
const std::string kFixtures = std::string(QUENDRIL_FIXTURES) + "/ui/";

// The tests feed screen text to Load, then read the outcome in three places: the returned flag,
// the root and slots of mManager, and the text gathered in mLog. The log grows over a test, so a
// test that looks for a line from one particular load clears it first.
class LoaderTest : public uitest::UiTest {
protected:
    // A root named Old, already installed, holding the focus and a radio group.
    VContainer* InstallOld()
    {
        // EXPECT is used because a googletest ASSERT cannot stand in a function that returns a
        // value. Callers that go on to use the returned pointer must check it for null themselves.
        EXPECT_TRUE(Load("VContainer Old 0 0 100 100\n{\nVComponent Kept 1 2 3 4\n{\n.add_radio_group\n"
                         ".set_selected\n}\n}\n"));
        return mManager->GetRoot();
    }
};

TEST_F(LoaderTest, TheFixtureScreenIsBuiltWithAbsolutePlaces)
{
    mManager->SetFolder(kFixtures.c_str());
    ASSERT_TRUE(mManager->LoadScreenDescription((kFixtures + "shell.txt").c_str()));
    VContainer* root = mManager->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "Root");
    // The checks from here on dereference the root, which is why a missing one stops the test on
    // the line before.
    EXPECT_TRUE(root->TestAttributes(VComponent::kKeyTarget));
    // 64 sits in bits 16 to 23, so the whole value is 0x400000.
    EXPECT_EQ(root->GetColor(), 64u << 16);
    // The cast gives null both when no child has the name and when the child is of another class,
    // so the ASSERTs below cover both.
    auto* title = dynamic_cast<VStaticText*>(root->FindChild("Title"));
    auto* panel = dynamic_cast<VContainer*>(root->FindChild("Panel"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(panel, nullptr);
    // The buttons are looked up from the panel rather than the root, which ties them to the right
    // parent.
    VComponent* ok = panel->FindChild("OkBtn");
    VComponent* cancel = panel->FindChild("CancelBtn");
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    struct Case {
        const VComponent* widget;
        int x, y, width, height;
    };
    // The numbers are sums along the chain of parents. The root is at 10, 20, the panel lies 50,
    // 60 further on and the OK button 10, 20 further again: x = 10 + 50 + 10 = 70 and y = 20 + 60
    // + 20 = 100.
    const Case cases[] = {
        {root, 10, 20, 600, 400}, {title, 15, 26, 200, 30},   {panel, 60, 80, 300, 200},
        {ok, 70, 100, 80, 24},    {cancel, 160, 100, 80, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget->GetName().GetText());
        EXPECT_EQ(c.widget->GetX(), c.x);
        EXPECT_EQ(c.widget->GetY(), c.y);
        EXPECT_EQ(c.widget->GetWidth(), c.width);
        EXPECT_EQ(c.widget->GetHeight(), c.height);
    }
    EXPECT_EQ(title->GetText(), "Main Menu");
    EXPECT_EQ(title->GetStyle(), VStaticText::kJustifyLeft | VStaticText::kCenterY);
    EXPECT_EQ(ok->GetHelpText(), "Start the mission");
    // Both buttons carry one group number, and that number is also the slot that holds the group's
    // selected button, here ok.
    const int group = WidgetManager::kFirstRadioGroup;
    EXPECT_EQ(ok->GetRadioGroup(), group);
    EXPECT_EQ(cancel->GetRadioGroup(), group);
    EXPECT_EQ(mManager->GetSlot(group), ok);
    // Nothing after the root's close was read.
    EXPECT_FALSE(Logged("Unread"));
}

TEST_F(LoaderTest, WidgetLinesNestUntilTheirCloseAndAClassAloneMakesAnEmptyWidget)
{
    // Three widget lines, one opening brace and three closes: the widget line itself starts a
    // level, so Inner lands inside Outer without a brace between them. Each close then ends the
    // innermost open widget.
    ASSERT_TRUE(Load("VContainer Outer 0 0 100 100\nVContainer Inner 5 6 10 10\nVComponent\n{\n}\n}\n}\n"));
    VContainer* outer = mManager->GetRoot();
    ASSERT_NE(outer, nullptr);
    auto* inner = dynamic_cast<VContainer*>(outer->FindChild("Inner"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetX(), 5);
    // This must stop the test on failure, because GetChild(0) below needs a child to return.
    ASSERT_EQ(inner->GetChildCount(), 1);
    const VComponent* bare = inner->GetChild(0);
    EXPECT_EQ(bare->GetName(), "");
    // A widget line may leave out all four numbers, which then count as zero. Giving only some of
    // them is an error, as the next test shows.
    EXPECT_EQ(bare->GetWidth() + bare->GetHeight() + bare->GetRelativeX() + bare->GetRelativeY(), 0);
}

TEST_F(LoaderTest, BadFilesEndTheLoadWithALogLineAndLeaveTheRootAlone)
{
    struct Case {
        const char* what;
        std::string text;
    };
    // Every text here must make Load return false. The long line is a comment of 603 characters,
    // so the length limit holds even for lines that carry no content. In the last case A has
    // already made a group and selected itself when .bad ends the load, so a slot has to be
    // emptied as A is dropped.
    const Case cases[] = {
        {"missing argument", "VContainer R 0 0 10 10\n{\n.set_color 1 2\n}\n"},
        {"short widget line", "VContainer R 0 0\n{\n}\n"},
        {"unknown keyword", "VContainer R 0 0 10 10\n{\n.no_such_keyword 1\n}\n"},
        {"property after a child's close", "VContainer R 0 0 10 10\n{\nVComponent C 0 0 1 1\n{\n}\n.set_value 1\n}\n"},
        {"property of an unknown class", "VContainer R 0 0 10 10\n{\nVMystery M 0 0 1 1\n{\n.set_value 1\n}\n}\n"},
        {"over-long line", "VContainer R 0 0 10 10\n{\n// " + std::string(600, 'x') + "\n}\n"},
        {"radio group of a dropped widget",
         "VContainer R 0 0 10 10\n{\nVComponent A 0 0 1 1\n{\n.add_radio_group\n.set_selected\n.bad\n}\n}\n"},
    };
    // Installed once for all cases: a failed load must leave this root in place, so each case also
    // starts from what the one before it left.
    VContainer* old = InstallOld();
    ASSERT_NE(old, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.clear();
        // Taken before the load, because a failed load may leave extra slots behind. The count may
        // grow but not shrink.
        const int slots = mManager->GetSlotCount();
        EXPECT_FALSE(Load(c.text));
        EXPECT_TRUE(Logged("the load ends"));
        EXPECT_EQ(mManager->GetRoot(), old);
        EXPECT_EQ(mManager->GetCurrentWidget(), nullptr);
        // The loop starts one past the first group, since that slot belongs to the radio group of
        // the old root, which is still installed.
        for (int slot = WidgetManager::kFirstRadioGroup + 1; slot < mManager->GetSlotCount(); ++slot)
            EXPECT_EQ(mManager->GetSlot(slot), nullptr) << slot; // nothing points at a deleted widget
        EXPECT_GE(mManager->GetSlotCount(), slots);
    }
    // Old was the first root and nothing has replaced it, so no tree may have been retired.
    EXPECT_EQ(mManager->GetRetiredCount(), 0u);
    // A file that cannot be opened fails with its own log line, not the one for a load that ends
    // midway.
    EXPECT_FALSE(mManager->LoadScreenDescription((mFolder / "absent.txt").c_str()));
    EXPECT_TRUE(Logged("could not be opened"));
}

// Files in a folder from outside: every line that names one names it escaped, as the system names it.
TEST_F(LoaderTest, FilesFromOutsideAreNamedEscaped)
{
    const std::filesystem::path folder = mFolder / testsupport::kHostileName;
    std::filesystem::create_directories(folder);
    const std::string outside = folder.string();
    // Only the part that came from outside is shown escaped. The expected text uses forward
    // slashes, although several steps below pass backslashes.
    const std::string shown = mFolder.string() + "/" + testsupport::kHostileNameEscaped;
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before any step loads it. The unknown keyword is on its third line, which is the line
    // number expected below.
    std::ofstream(folder / "bad.txt") << "VContainer R 0 0 10 10\n{\n.no_such_keyword 1\n}\n";
    VContainer container;
    VTextComponent text;
    mManager->SetFolder((mFolder.string() + "/").c_str());
    // The steps capture locals by reference, so they may run only while this test's variables are
    // alive. Each expected line is complete, with its newline.
    const struct {
        const char* what;
        std::function<void()> step;
        std::string line;
    } cases[] = {
        {"a screen that cannot be opened", [&] { mManager->LoadScreenDescription((outside + "\\absent.txt").c_str()); },
         "Screen description " + shown + "/absent.txt could not be opened\n"},
        {"a screen that ends its load", [&] { mManager->LoadScreenDescription((outside + "/bad.txt").c_str()); },
         "Screen description " + shown + "/bad.txt, line 3: a property line was refused; the load ends\n"},
        {"a tree that cannot be saved", [&] { container.SaveToFile((outside + "\\no\\tree.txt").c_str()); },
         "VContainer::SaveToFile() could not write " + shown + "/no/tree.txt\n"},
        {"a tree that cannot be read", [&] { container.LoadFromFile((outside + "\\tree.txt").c_str()); },
         "VContainer::LoadFromFile() could not read " + shown + "/tree.txt\n"},
        // Its controls keep it out of the data tree: it is refused, not looked for.
        {"a text file named from outside",
         [&] { text.LoadFile((std::string(testsupport::kHostileName) + "\\absent.txt").c_str()); },
         std::string("Screen description: refused the text file name \"") + testsupport::kHostileNameEscaped +
             "/absent.txt\"\n"},
        {"a text file that cannot be opened", [&] { text.LoadFile("Texts\\absent.txt"); },
         "VTextComponent::LoadFile() could not open Texts/absent.txt\n"},
        {"a name that climbs out",
         [&] { Parser::IsSafeDataName((std::string("..\\") + testsupport::kHostileName).c_str(), "text file"); },
         std::string("Screen description: refused the text file name \"../") + testsupport::kHostileNameEscaped +
             "\"\n"},
    };
    testsupport::ExpectEachNamedEscaped(cases, mLog);
}

TEST_F(LoaderTest, WidgetsThatCannotBeInstalledAreDroppedAndReadingGoesOn)
{
    struct Case {
        const char* what;
        const char* text;
        const char* root;     // null: no new root
        const char* children; // the root's children's names
    };
    // Load returns true for all of these: dropping a widget does not fail the load. In the last
    // case the first close ends C and the second ends VMystery, so After becomes a child of R. An
    // unknown class must therefore still count as a level, or After would be lost.
    const Case cases[] = {
        {"plain outermost widget", "VComponent C 0 0 1 1\n{\n}\n", nullptr, ""},
        {"plain outermost, then a root", "VComponent C 0 0 1 1\n{\n}\nVContainer R 0 0 9 9\n{\n}\n", "R", ""},
        {"file ends inside widgets", "VContainer R 0 0 10 10\n{\nVContainer P 0 0 1 1\n{\nVComponent C 0 0 1 1\n",
         nullptr, ""},
        {"child of a plain widget",
         "VContainer R 0 0 10 10\n{\nVComponent P 0 0 5 5\n{\nVComponent C 0 0 1 1\n{\n}\n}\n}\n", "R", "P"},
        {"close with nothing open", "}\n}\nVContainer R 0 0 10 10\n{\n}\n", "R", ""},
        {"unknown class closes only its line",
         "VContainer R 0 0 10 10\n{\nVMystery M 0 0 1 1\n{\n}\nVComponent After 0 0 1 1\n{\n}\n}\n", "R", "After"},
        {"child of an unknown class",
         "VContainer R 0 0 10 10\n{\nVMystery M 0 0 1 1\nVComponent C 0 0 1 1\n{\n}\n}\n"
         "VComponent After 0 0 1 1\n{\n}\n}\n",
         "R", "After"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Installed afresh for each case, because the case before may have put in its own root.
        VContainer* old = InstallOld();
        EXPECT_TRUE(Load(c.text));
        VContainer* root = mManager->GetRoot();
        // Either no container was outermost or the file ended before it was closed, so the old
        // root has to stay.
        if (c.root == nullptr) {
            EXPECT_EQ(root, old);
            continue;
        }
        ASSERT_NE(root, old);
        EXPECT_EQ(root->GetName(), c.root);
        // Joining the names checks the number of children as well: a widget that should have been
        // dropped would add its name to the string.
        std::string names;
        for (int i = 0; i < root->GetChildCount(); ++i)
            names += root->GetChild(i)->GetName().GetText();
        EXPECT_EQ(names, c.children);
    }
    // The log is not cleared in the loop, so the line from the earlier cases is still there.
    EXPECT_TRUE(Logged("unknown class \"VMystery\""));
}

TEST_F(LoaderTest, ANewRootRetiresTheOldTreeAndClearsEverySlot)
{
    VContainer* old = InstallOld();
    VComponent* kept = old->FindChild("Kept");
    ASSERT_NE(kept, nullptr);
    // Read before the load, so that this very slot can be checked once the tree it belonged to is
    // gone from the screen.
    const int group = kept->GetRadioGroup();
    // Focus and active are filled by hand, so that fixed slots as well as the radio group have
    // something to lose.
    mManager->SetSlot(kept, WidgetManager::kSlotFocus);
    mManager->SetSlot(old, WidgetManager::kSlotActive);
    ASSERT_TRUE(Load("VContainer New 0 0 10 10\n{\n}\n"));
    EXPECT_EQ(mManager->GetRoot()->GetName(), "New");
    for (int slot = 0; slot < mManager->GetSlotCount(); ++slot)
        EXPECT_EQ(mManager->GetSlot(slot), nullptr) << slot;
    // The slot count may have shrunk below this number, in which case the loop above did not reach
    // it.
    EXPECT_EQ(mManager->GetSlot(group), nullptr);
    // The application's pointers into the old tree stay good; nothing there is drawn or hit.
    EXPECT_EQ(kept->GetName(), "Kept");
    // The retired tree stays whole, with its parent links, and is not taken apart.
    EXPECT_EQ(kept->GetParent(), old);
    EXPECT_EQ(mManager->GetRetiredCount(), 1u);
    // The point 2, 3 lies within Kept's old place, which starts at 1, 2 and is 3 by 4.
    EXPECT_FALSE(Send(WM_LBUTTONDOWN, 2, 3));
}

TEST_F(LoaderTest, NestingAndLineCountsAreBounded)
{
    // Builds a chain of containers, each inside the one before, followed by one close for each.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "VContainer L" + std::to_string(i) + " 0 0 1 1\n";
        for (int i = 0; i < depth; ++i)
            text += "}\n";
        return text;
    };
    EXPECT_TRUE(Load(nested(64)));
    EXPECT_EQ(mManager->GetRoot()->GetName(), "L0");
    // Cleared so that the line found below can come only from the load that is one level too deep.
    mLog.clear();
    EXPECT_FALSE(Load(nested(65)));
    EXPECT_TRUE(Logged("deeper than 64"));

    // The 15,000th line is read; the 15,001st is not.
    auto closedAt = [](int line) {
        std::string text = "VContainer Late 0 0 1 1\n";
        for (int i = 2; i < line; ++i)
            text += "// filler\n";
        return text + "}\n";
    };
    EXPECT_TRUE(Load(closedAt(15000)));
    EXPECT_EQ(mManager->GetRoot()->GetName(), "Late");
    VContainer* late = mManager->GetRoot();
    // The close is the line that is not read, so the new root is never finished and is dropped
    // without failing the load. Both roots are named Late, so the check compares pointers.
    EXPECT_TRUE(Load(closedAt(15001)));
    EXPECT_EQ(mManager->GetRoot(), late);
}

TEST_F(LoaderTest, NamesThatCouldLeaveTheDataTreeAreRefused)
{
    // The file exists and would load, so a name that is turned down is turned down for its form.
    Write("inside.txt", "KEY Inside\n");
    mManager->SetFolder((mFolder.string() + "/").c_str());
    struct Case {
        const char* line;
        bool refused;
    };
    // The refused forms are a climb to the parent folder, a path from the root, a drive prefix and
    // a wildcard. A line with no name at all is not a refusal.
    const Case cases[] = {
        {"Stringtable ../outside.txt", true},
        {"Stringtable /etc/passwd", true},
        {"Stringtable C:inside.txt", true},
        {"Stringtable in*.txt", true},
        {"Stringtable", false},
        {"Stringtable inside.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        mLog.clear();
        // A refused name loses only its own line; the load itself still succeeds.
        EXPECT_TRUE(Load(std::string(c.line) + "\n"));
        EXPECT_EQ(Logged("refused"), c.refused);
    }
    // Shows that the accepted name was really read, from the folder set above.
    EXPECT_EQ(mManager->LookupText("KEY"), "Inside");
    VComponent widget;
    // Both kinds of slash are tried. After C++ escaping, the wallpaper line names \\server\x.bmp.
    for (const char* line : {".set_surface ../x.bmp", ".wallpaper \\\\server\\x.bmp", ".set_sound ..\\beep.wav"}) {
        SCOPED_TRACE(line);
        mLog.clear();
        // The line counts as handled even though its name is refused, so it would not end a load
        // as an unknown keyword does.
        EXPECT_TRUE(widget.ParsePropertyLine(line));
        EXPECT_TRUE(Logged("refused"));
    }
    EXPECT_EQ(widget.GetSurface(), nullptr);
    EXPECT_EQ(widget.GetWallpaper(), nullptr);
    EXPECT_EQ(widget.GetSound(), "");
}

} // namespace
