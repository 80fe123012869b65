// The dialog framework's model and its headless back end: units, controls, the user's actions,
// modal runs, the system menu, icons and painting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/CallRecorder.h"
#include "platform/Dialog.h"
#include "tests/support/OutsideNames.h"

namespace {

// The template the tests share. Positions and sizes are in dialog units, so IDOK, placed at 80 and
// 14 high, has its bottom at 94; the unit test works from these numbers. Changing a control here
// changes what several tests expect.
DialogResource TestResource(int id = 7)
{
    DialogResource d;
    d.id = id;
    d.title = "Test";
    d.width = 200;
    d.height = 100;
    d.controls = {
        {ControlKind::kDefPushButton, IDOK, "OK", 10, 80, 50, 14},
        {ControlKind::kPushButton, IDCANCEL, "Cancel", 70, 80, 50, 14},
        {ControlKind::kComboBox, 100, "", 10, 10, 120, 56},
        {ControlKind::kCheckBox, 101, "Option", 10, 40, 80, 10},
        {ControlKind::kPushButton, 102, "Nested", 140, 80, 50, 14},
        {ControlKind::kLabel, IDC_STATIC, "Label", 140, 10, 40, 8},
    };
    return d;
}

// Records the commands that reach it; button 102 opens a nested dialog; may refuse to cancel.
class RecordingDialog : public Dialog {
public:
    // The id ends up in the recorded DoModal arguments, which is how a test tells the outer
    // dialog, 7, from the nested one, 8.
    explicit RecordingDialog(int id = 7, Dialog* parent = nullptr) : Dialog(TestResource(id), parent) {}
    std::vector<int> mCommands;
    // Stays 0 until a nested run returns, so an expected IDOK proves that the run took place.
    INT_PTR mNestedResult = 0;
    bool mRefuseCancel = false;

protected:
    // Gives combo box 100 its two entries before any user action arrives, so 0 and 1 are its valid
    // indices in the tests.
    BOOL OnInitDialog() override
    {
        GetDlgItem(100)->AddString("zero");
        GetDlgItem(100)->AddString("one");
        return TRUE;
    }
    BOOL OnCommand(int id) override
    {
        // Recorded before it is handled, so 102 stands in the list ahead of whatever happens once
        // the nested run has ended. The nested dialog keeps a list of its own, which is gone when
        // this call returns.
        mCommands.push_back(id);
        if (id == 102) {
            RecordingDialog nested(8, this);
            mNestedResult = nested.DoModal();
            return TRUE;
        }
        // The base has to see the other commands: the modal tests expect IDOK and IDCANCEL to end
        // the run.
        return Dialog::OnCommand(id);
    }
    // Leaving out the base call is the refusal: the cancel command arrives but does not end the
    // dialog by itself.
    void OnCancel() override
    {
        if (!mRefuseCancel)
            Dialog::OnCancel();
    }
};

// The headless switch and the queue of posted actions belong to the platform, not to a dialog, so
// the queue is emptied before and after a test to keep leftovers from driving the next one.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetHeadless(true);
        platform::ClearDialogActions();
    }
    void TearDown() override { platform::ClearDialogActions(); }
};

TEST_F(DialogTest, DialogUnitsFollowTheDialogFontsAverageCharacter)
{
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    // A dialog that already exists cannot be created a second time.
    EXPECT_FALSE(dialog.Create());
    // The average letter of the 8-point sans face, measured the way the text calls measure it.
    LOGFONTA font;
    // MulDiv rounds: 8 * 96 / 72 is 10.67, so the height becomes -11. The minus sign asks for the
    // height of the characters, not of the whole cell.
    font.lfHeight = -MulDiv(8, 96, 72);
    std::snprintf(font.lfFaceName, sizeof(font.lfFaceName), "Liberation Sans");
    HFONT handle = CreateFontIndirectA(&font);
    ASSERT_NE(handle, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, handle);
    SIZE letters;
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters));
    // The context goes first because the font is still selected into it.
    DeleteDC(dc);
    DeleteObject(handle);
    // The width of 52 letters over 52, rounded to the nearest: for 338 pixels, 338 / 26 is 13 and
    // (13 + 1) / 2 gives 7, where the exact average is 6.5.
    EXPECT_EQ(dialog.GetBaseUnitX(), (letters.cx / 26 + 1) / 2);
    EXPECT_EQ(dialog.GetBaseUnitY(), letters.cy);

    const RECT& ok = dialog.GetDlgItem(IDOK)->GetRect();
    // Horizontal units are quarters of the base unit and vertical ones eighths. With a base width
    // of 6, left is 10 * 6 / 4 = 15.
    EXPECT_EQ(ok.left, MulDiv(10, dialog.GetBaseUnitX(), 4));
    EXPECT_EQ(ok.bottom, MulDiv(94, dialog.GetBaseUnitY(), 8));
    RECT client;
    dialog.GetClientRect(&client);
    EXPECT_EQ(client.right, MulDiv(200, dialog.GetBaseUnitX(), 4));
    // The label exists in the template, yet its shared static id finds nothing, just like an id
    // that no control has.
    EXPECT_EQ(dialog.GetDlgItem(IDC_STATIC), nullptr);
    EXPECT_EQ(dialog.GetDlgItem(555), nullptr);
}

TEST_F(DialogTest, ComboBoxesAndCheckBoxesKeepTheirState)
{
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    DialogItem& combo = *dialog.GetDlgItem(100);
    DialogItem& check = *dialog.GetDlgItem(101);
    EXPECT_EQ(combo.GetCount(), 2);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);

    // The bad indices, one past the end and a negative one, follow good ones, so the table shows
    // that a failed call drops the earlier selection and its text.
    const struct {
        int index;
        int answer;
        int selected;
        const char* text;
    } cases[] = {{1, 1, 1, "one"}, {2, CB_ERR, CB_ERR, ""}, {0, 0, 0, "zero"}, {-5, CB_ERR, CB_ERR, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(combo.SetCurSel(c.index), c.answer);
        EXPECT_EQ(combo.GetCurSel(), c.selected);
        EXPECT_EQ(combo.GetEditText(), c.text);
    }
    // The user's choices: inside the list only; typing selects nothing, even an entry's text.
    EXPECT_FALSE(dialog.UserSelect(100, 2));
    EXPECT_TRUE(dialog.UserSelect(100, 1));
    EXPECT_TRUE(dialog.UserType(100, "zero"));
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(combo.GetEditText(), "zero");
    EXPECT_FALSE(dialog.UserType(101, "x"));
    EXPECT_FALSE(dialog.UserSelect(101, 0));

    // Calls of another kind do nothing.
    EXPECT_EQ(check.AddString("x"), CB_ERR);
    EXPECT_EQ(check.GetCurSel(), CB_ERR);
    combo.SetCheck(BST_CHECKED);
    EXPECT_EQ(combo.GetCheck(), BST_UNCHECKED);

    EXPECT_EQ(check.GetCheck(), BST_UNCHECKED);
    EXPECT_TRUE(dialog.UserClick(101));
    EXPECT_EQ(check.GetCheck(), BST_CHECKED);
    EXPECT_TRUE(dialog.UserClick(101));
    EXPECT_EQ(check.GetCheck(), BST_UNCHECKED);
    // The list also shows that selecting and typing in combo box 100 sent no command.
    EXPECT_EQ(dialog.mCommands, (std::vector<int>{101, 101})); // a click is the box's command too
    EXPECT_FALSE(dialog.UserClick(IDC_STATIC));
}

// The click on 102 does not return until the nested run has ended. Both runs read one queue, so
// the inner dialog uses up its two actions before the outer one goes on.
TEST_F(DialogTest, HeadlessModalRunsTakeThePostedActionsInnermostFirst)
{
    using Kind = platform::DialogAction::Kind;
    platform::PostDialogAction({Kind::kSelect, 100, 1, ""});
    platform::PostDialogAction({Kind::kClick, 102, 0, ""}); // opens the nested dialog...
    platform::PostDialogAction({Kind::kClick, 101, 0, ""}); // ...which takes these two
    platform::PostDialogAction({Kind::kClick, IDOK, 0, ""});
    platform::PostDialogAction({Kind::kClick, 101, 0, ""}); // back in the first
    platform::PostDialogAction({Kind::kClick, IDOK, 0, ""});
    platform::PostDialogAction({Kind::kClick, IDCANCEL, 0, ""}); // left over
    platform::SetCallRecording(true);
    platform::ClearRecordedCalls();
    RecordingDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.mNestedResult, IDOK);
    // The nested dialog's 101 and IDOK are missing here because they went to its own list.
    EXPECT_EQ(dialog.mCommands, (std::vector<int>{102, 101, IDOK}));
    EXPECT_EQ(dialog.GetDlgItem(100)->GetCurSel(), 1);
    // One click reached this box. Had the nested click come here too, the second would have
    // unchecked it again.
    EXPECT_EQ(dialog.GetDlgItem(101)->GetCheck(), BST_CHECKED);
    std::vector<std::string> shown;
    for (const platform::RecordedCall& call : platform::RecordedCalls())
        if (call.name == "Dialog::DoModal")
            shown.push_back(call.args);
    EXPECT_EQ(shown, (std::vector<std::string>{"7", "8"}));
    platform::SetCallRecording(false);
    // Fails even though the IDCANCEL action is still queued, so the queue has to be emptied before
    // the next part.
    EXPECT_EQ(dialog.DoModal(), -1); // shown once only

    // With nothing left the dialog is closed; one that refuses to close still ends.
    platform::ClearDialogActions();
    // In both cases the cancel command arrives exactly once: a refusal is not asked again, and the
    // result is still IDCANCEL.
    for (bool refuse : {false, true}) {
        RecordingDialog closed;
        closed.mRefuseCancel = refuse;
        EXPECT_EQ(closed.DoModal(), IDCANCEL);
        EXPECT_EQ(closed.mCommands, (std::vector<int>{IDCANCEL}));
    }
    platform::InjectFailure("Dialog::DoModal", E_FAIL);
    RecordingDialog failed;
    EXPECT_EQ(failed.DoModal(), -1);
    // Keeps the injected failure from reaching a later test.
    platform::ClearInjectedFailures();
}

TEST_F(DialogTest, TheSystemMenuAndItsDefaultCommands)
{
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    Menu* menu = dialog.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    const size_t items = menu->Items().size();
    EXPECT_TRUE(menu->AppendMenu(MF_SEPARATOR, 0, nullptr));
    // 16 is 0x10. Its low four bits are clear, so it survives the masking that a system command
    // goes through.
    EXPECT_TRUE(menu->AppendMenu(MF_STRING, 16, "&Item"));
    // A text item needs a text, while the separator above does without. The two refused calls must
    // leave the item count as it was.
    EXPECT_FALSE(menu->AppendMenu(MF_STRING, 17, ""));
    EXPECT_FALSE(menu->AppendMenu(0x8, 18, "checked"));
    EXPECT_EQ(menu->Items().size(), items + 2);

    dialog.UserSysCommand(SC_MINIMIZE | 0x2); // the low bits are the system's
    EXPECT_TRUE(dialog.IsIconic());
    dialog.UserSysCommand(SC_RESTORE);
    EXPECT_FALSE(dialog.IsIconic());
    dialog.UserSysCommand(16); // nobody's: ignored
    EXPECT_FALSE(dialog.IsEnded());
    dialog.UserSysCommand(SC_CLOSE);
    EXPECT_EQ(dialog.GetResult(), IDCANCEL);
    // An ended dialog takes no more input.
    EXPECT_FALSE(dialog.UserClick(101));

    DialogResource bare = TestResource();
    bare.systemMenu = false;
    Dialog plain(bare);
    EXPECT_EQ(plain.GetSystemMenu(FALSE), nullptr);
}

TEST_F(DialogTest, IconsDrawOnlyIntoPaintContexts)
{
    // Alpha, red, green, blue, with the top row first. The alphas 0x80 and 0x7F sit on either side
    // of the limit: the first is drawn solid, the second not at all.
    const uint32_t pixels[4] = {0xFF112233, 0x00FFFFFF, 0x80445566, 0x7F778899};
    EXPECT_EQ(CreateIconFromPixels(0, 2, pixels), nullptr);
    EXPECT_EQ(CreateIconFromPixels(2, 257, pixels), nullptr);
    EXPECT_EQ(CreateIconFromPixels(2, 2, nullptr), nullptr);
    HICON icon = CreateIconFromPixels(2, 2, pixels);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);

    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    // Outlives the block below, so that a handle whose paint context has ended can be tried
    // afterwards.
    HDC kept = nullptr;
    {
        PaintContext dc(dialog);
        kept = dc.Get();
        EXPECT_EQ(dialog.SendMessage(WM_ICONERASEBKGND, WPARAM(dc.Get()), 0), 1);
        // At x = -1 the left column falls outside and the right one, transparent in both rows,
        // lands on column 0. Pixels (0, 0) and (0, 1) therefore stay grey; a column shifted or
        // wrapped into view would show up there.
        EXPECT_TRUE(DrawIcon(dc.Get(), -1, 0, icon)); // clipped at the edge
        EXPECT_TRUE(DrawIcon(dc.Get(), 10, 20, icon));
    }
    const struct {
        int x, y;
        uint32_t colour;
    } cases[] = {{10, 20, 0x112233}, {11, 20, 0xC0C0C0}, {10, 21, 0x445566},
                 {11, 21, 0xC0C0C0}, {0, 0, 0xC0C0C0},   {0, 1, 0xC0C0C0}};
    for (const auto& c : cases) {
        uint32_t seen = 0;
        ASSERT_TRUE(dialog.ReadPixel(c.x, c.y, &seen));
        EXPECT_EQ(seen, c.colour) << c.x << "," << c.y;
    }
    uint32_t seen = 0;
    EXPECT_FALSE(dialog.ReadPixel(-1, 0, &seen));
    // A context that ended, or one never handed out, draws nothing.
    EXPECT_FALSE(DrawIcon(kept, 0, 0, icon));
    EXPECT_EQ(dialog.SendMessage(WM_ICONERASEBKGND, WPARAM(kept), 0), 0);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
    // The context is live again, so the refusal comes from the destroyed icon.
    PaintContext dc(dialog);
    EXPECT_FALSE(DrawIcon(dc.Get(), 0, 0, icon));
}

TEST_F(DialogTest, HeadlessUnlessADisplayIsUsed)
{
    EXPECT_STREQ(platform::DialogBackendName(), "headless");
}

// A $DISPLAY that GTK cannot open is named on standard error escaped. GTK starts once a process:
// the start runs in a child.
TEST(DialogGtkDeathTest, ADisplayGtkCannotOpenIsNamedEscaped)
{
    // In this style the child runs the test program afresh instead of going on from a fork of a
    // process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto start = [] {
        // A display number no server answers, and after it the name's own tricks.
        std::string display = ":5999";
        // Starting from the process id spreads parallel runs over different numbers: process 12345
        // begins at 4345. A number counts as free when neither its socket nor its lock file
        // exists; if none is free, :5999 stays.
        for (int number = 4000 + int(getpid() % 1000); number < 6000; ++number)
            if (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) != 0 &&
                access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) != 0) {
                display = ":" + std::to_string(number);
                break;
            }
        setenv("DISPLAY", (display + testsupport::kHostileName).c_str(), 1);
        // With a Wayland display set, GTK could open that one and not fail.
        unsetenv("WAYLAND_DISPLAY");
        // Exit code 0 means that no host was made, which is the outcome the test wants.
        std::_Exit(platform::CreateGtkDialogHost() == nullptr ? 0 : 1);
    };
    // The number is chosen at run time, so a pattern matches it. The last matcher looks through
    // the whole output for raw control characters, which the escaped name alone would not rule
    // out.
    EXPECT_EXIT(
        start(), testing::ExitedWithCode(0),
        testing::AllOf(
            testing::ContainsRegex("GTK could not open the display :[0-9]+Raid"),
            testing::HasSubstr(std::string(testsupport::kHostileNameEscaped) + ": the dialog cannot be shown\n"),
            testing::Truly([](const std::string& said) { return testsupport::RawControlIn(said).empty(); })));
}

} // namespace
