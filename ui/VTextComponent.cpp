// Text components: line layout, drawing with the caret, typed and pasted input, files and properties.
#include "ui/VTextComponent.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>

#include "common/renderer/BitmapFont.h"
#include "common/renderer/Surface.h"
#include "core/DebugLog.h"
#include "platform/Files.h"
#include "platform/Time.h"
#include "ui/Parser.h"
#include "ui/VContainer.h"
#include "ui/WidgetManager.h"

namespace {

// The set_style property compares each of its words with this table from the top and stops at the
// first match.
struct JustifyWord {
    const char* word;
    uint32_t bits;
};

// The justification words name a whole field; JUSTIFY_NONE (0) clears both.
constexpr JustifyWord kJustifyWords[] = {
    {"JUSTIFY_NONE", 0},
    {"JUSTIFY_LEFT", VTextComponent::kJustifyLeft},
    {"JUSTIFY_RIGHT", VTextComponent::kJustifyRight},
    {"CENTER_X", VTextComponent::kCenterX},
    {"JUSTIFY_TOP", VTextComponent::kJustifyTop},
    {"JUSTIFY_BOTTOM", VTextComponent::kJustifyBottom},
    {"CENTER_Y", VTextComponent::kCenterY},
    {"NO_BACKGROUND", VTextComponent::kNoBackground},
    {"HIGHLIGHT_ON_MOUSE_MOVE", VTextComponent::kHighlightOnMouseMove},
    {"POP_UP_MENU", VTextComponent::kPopUpMenu},
    {"HTML", VTextComponent::kHtml},
    {"EDITABLE", VTextComponent::kEditable},
    {"RETURN_FINISHES", VTextComponent::kReturnFinishes},
    {"NUMBERS_ONLY", VTextComponent::kNumbersOnly},
    {"IP_ADDRESS", VTextComponent::kIpAddress},
    {"DROP_SHADOW_1", VTextComponent::kDropShadow1},
    {"DROP_SHADOW_2", VTextComponent::kDropShadow2},
    {"BACKGROUND_WITH_BORDER", VTextComponent::kBackgroundWithBorder},
    {"MULTISTATE", VTextComponent::kMultistate},
};

// Saved line tables hold no more entries than this.
constexpr int32_t kMaxSavedLines = 1 << 20;
// The text form's lines are short (its reader takes 1,023 characters): a text is saved in parts of
// this many characters and a line table this many entries to a line.
constexpr size_t kSavedTextPart = 400;
// An entry takes at most 11 characters and its separator one, so 32 entries stay within 384
// characters, well under the reader's 1,023.
constexpr size_t kSavedEntriesPerLine = 32;

constexpr int32_t kBackspace = 8;
constexpr int32_t kTab = 9;
constexpr int32_t kReturn = 13;
constexpr int32_t kEscape = 27;
// These codes are keys, not characters: as characters 35 to 40 and 46 are punctuation such as '#'
// and '.'. Only OnKeyDown and OnKeyUp may compare with them; OnChar would swallow typed
// punctuation.
constexpr int32_t kHome = 36;
constexpr int32_t kEnd = 35;
constexpr int32_t kDelete = 46;
constexpr int32_t kFirstArrowKey = 37;
constexpr int32_t kLastArrowKey = 40;

// Return that finishes nothing here, and Escape, belong to the screen the field sits on: they are
// offered to its containers, nearest first, up to the screen (the root's children); the first
// that takes the key has it. A container that routes a character to its fields hands it back down
// while it is passed up: that copy is left alone.
bool gPassingKey = false;

// The loop stops before the component that has no parent, so the root itself is never asked. The
// flag is shared by all text components: a nested call from any of them returns false at once, and
// the outer walk goes on.
bool PassToContainers(VComponent* parent, const ui::Event& event, bool character)
{
    if (gPassingKey)
        return false;
    gPassingKey = true;
    bool taken = false;
    // Nothing is asked of a container after one took the key: its screen may have gone on.
    for (VComponent* up = parent; up != nullptr && up->GetParent() != nullptr; up = up->GetParent())
        if ((taken = character ? up->OnChar(event) : up->OnKeyDown(event)))
            break;
    gPassingKey = false;
    return taken;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsWordBreak(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Negative insets are allowed; they let the text start or end outside the component's edge.
int32_t ClampInset(int32_t value)
{
    return std::clamp(value, -Parser::kMaxCoordinate, Parser::kMaxCoordinate);
}

} // namespace

VTextComponent::~VTextComponent()
{
    DropFont(mFont);
}

const String& VTextComponent::GetClassName() const
{
    static const String kName("VTextComponent");
    return kName;
}

// The insets are in the order left, right, top, bottom: text starts one pixel in from the side and
// three down from the top.
bool VTextComponent::Init()
{
    VComponent::Init();
    SetAttributes(kEnabled | kKeyTarget | kClipChildren, true);
    SetInsets(1, 1, 3, 0);
    return true;
}

// The base class has the first say. A text set by event goes through SetText, so it is cut to the
// length limits, but it is not put through the Accepts filter.
bool VTextComponent::ProcessEvent(const ui::Event& event)
{
    if (VComponent::ProcessEvent(event))
        return true;
    if (event.mType != ui::kEventSetEditText)
        return false;
    SetText(event.mText);
    return true;
}

// The active slot only drives the highlight and is not passed on to the base. The focus slot is
// handled here only for an enabled, editable component; in other cases the base gets it.
void VTextComponent::Notify(bool on, int slot)
{
    if (slot == WidgetManager::kSlotActive) {
        if ((mStyle & kHighlightOnMouseMove) != 0) {
            SetAttributes(kHighlighted, on);
            Invalidate();
        }
        return;
    }
    if (slot == WidgetManager::kSlotFocus && TestAttributes(kEnabled) && IsEditable()) {
        // mCursor is the index of the character just before the caret, so "abc" gives 2 and an
        // empty text -1. Losing the focus also sets -1 although the text stays, so -1 alone
        // doesn't prove that the text is empty.
        mHasFocus = on;
        if (!on || mText.Length() == 0) {
            mCaretX = 0;
            mCursor = -1;
        } else {
            mCaretX = int32_t(StringWidth(mText.GetText()) + 1);
            mCursor = int32_t(mText.Length()) - 1;
        }
        Invalidate();
        return;
    }
    VComponent::Notify(on, slot);
}

// A pop-up component only tells its parent that it was pressed and leaves the focus where it is. A
// selectable one takes the focus before the base class sees the click.
bool VTextComponent::OnMouseButton(const ui::Event& event)
{
    if (!TestAttributes(kEnabled))
        return false;
    if ((mStyle & kPopUpMenu) != 0) {
        if (mParent != nullptr)
            mParent->HandleEvent(ui::Event(ui::kEventPressed, 0, 0, this));
        return true;
    }
    if (TestAttributes(kSelectable) && gWidgetManager != nullptr) {
        gWidgetManager->SetSlot(nullptr, WidgetManager::kSlotActive);
        gWidgetManager->SetSlot(this, WidgetManager::kSlotFocus);
    }
    return VComponent::OnMouseButton(event);
}

// The parent is told, but the event is still returned as not taken.
bool VTextComponent::OnDoubleClick(const ui::Event&)
{
    if (TestAttributes(kEnabled) && mParent != nullptr)
        mParent->HandleEvent(ui::Event(ui::kEventDoubleClick, 0, 0, this));
    return false;
}

// Entering also raises the component above its siblings; leaving takes back the highlight but not
// that order. Both return false, so the event doesn't count as taken.
bool VTextComponent::OnMouseEnter(const ui::Event&)
{
    if (!TestAttributes(kEnabled))
        return false;
    RequestRedraw();
    if ((mStyle & kHighlightOnMouseMove) != 0) {
        SetAttributes(kHighlighted, true);
        Invalidate();
    }
    if (mParent != nullptr)
        mParent->BringToTop(this);
    return false;
}

bool VTextComponent::OnMouseLeave(const ui::Event&)
{
    if (!TestAttributes(kEnabled))
        return false;
    RequestRedraw();
    if ((mStyle & kHighlightOnMouseMove) != 0) {
        SetAttributes(kHighlighted, false);
        Invalidate();
    }
    return false;
}

// The filters add up: with both set only digits pass. Each character is judged alone, so "1..2:"
// passes as an address. Typing and pasting ask this; SetText and InsertText don't.
bool VTextComponent::Accepts(char c) const
{
    // By range: the character code is signed, and <cctype> is undefined for negative values.
    if ((mStyle & kNumbersOnly) != 0 && !IsDigit(c))
        return false;
    if ((mStyle & kIpAddress) != 0 && !IsDigit(c) && c != '.' && c != ':')
        return false;
    return true;
}

// The table holds the start of each line and then the end of the last, so n lines take n + 1
// entries: "hello" on one line is {0, 5}. OnChar reads the last two entries and must call this
// first.
void VTextComponent::EnsureLineTable()
{
    // A table that was never laid out, or was cleared, stands for one line over the whole text.
    if (mLineStarts.size() < 2)
        mLineStarts = {0, int32_t(mText.Length())};
}

// The flag has to change first: the caret and the line breaks are both measured with the width of
// what is shown, which is '*' for each character while masked.
void VTextComponent::SetMasked(bool on)
{
    mMasked = on;
    mCaretX = mCursor >= 0 ? int32_t(StringWidth(mText.GetText())) : 0;
    LayoutLines(mText);
    Invalidate();
}

int VTextComponent::CharWidth(char c) const
{
    if (mFont == nullptr)
        return 0;
    return mFont->GetCharWidth(mMasked ? '*' : c);
}

// Three masked characters with an advance of 8 and a spacing of 1 measure 3 * 8 - 1 = 23. The cap
// lets callers store the result in 32 bits.
int64_t VTextComponent::StringWidth(const char* text) const
{
    if (mFont == nullptr || text == nullptr)
        return 0;
    if (!mMasked)
        return mFont->GetStringWidth(text);
    const size_t length = std::strlen(text);
    if (length == 0)
        return 0;
    // As the font measures a string: each advance holds the spacing, the last one's is not counted.
    const int64_t sum = int64_t(length) * mFont->GetCharWidth('*');
    return sum > 0 ? std::min<int64_t>(sum - mFont->mCharacterSpacing, INT32_MAX) : 0;
}

// While masked, the result points into mMaskBuffer and holds only until the next masked call.
// Otherwise it is the caller's own pointer, with that pointer's lifetime.
const char* VTextComponent::Shown(const char* text, size_t length)
{
    if (!mMasked || text == nullptr)
        return text;
    mMaskBuffer.assign(length, '*');
    return mMaskBuffer.c_str();
}

// The result is negative when the insets together exceed the width; callers must cope with that.
int VTextComponent::InnerWidth() const
{
    return int(std::clamp<int64_t>(int64_t(mWidth) - mInsetRight - mInsetLeft, INT32_MIN, INT32_MAX));
}

void VTextComponent::Report(int32_t value, int32_t extra)
{
    if (mReportKeys && mParent != nullptr)
        mParent->HandleEvent(ui::Event(ui::kEventClicked, value, extra, this));
}

// Typing and back-space work at the end of the text only. Rather than laying out the whole text
// for each key, they adjust the caret, the cursor and the last entries of the line table by hand,
// so these have to change together with mText.
bool VTextComponent::OnChar(const ui::Event& event)
{
    // Without a font no character has a width, so neither the caret nor the line breaks could be
    // kept up.
    if (mFont == nullptr)
        return false;
    // Codes above 127 become negative here: 233 turns into -23.
    const char c = char(int8_t(event.mA));
    const int32_t length = int32_t(mText.Length());
    switch (c) {
    case kBackspace: {
        if (length == 0)
            return true;
        EnsureLineTable();
        // After a lost focus the cursor is -1 and the caret is already at 0, so neither is moved
        // back any further.
        if (mCursor >= 0) {
            mCaretX -= CharWidth(mText[std::min(mCursor, length - 1)]);
            --mCursor;
        }
        mText = std::string(mText.GetText(), size_t(length - 1)).c_str();
        // The end of the last line moves back by one. When it passes that line's start the line is
        // gone and its start becomes the end of the line before: {0, 5, 6} turns into {0, 5, 5}
        // and then {0, 5}. That end can lie one past the text, which is why readers clamp it.
        if (--mLineStarts.back() < mLineStarts[mLineStarts.size() - 2])
            mLineStarts.pop_back();
        break;
    }
    // Tab is reported as not taken, so a typed tab never becomes part of the text.
    case kTab: return false;
    // A field that finishes on Return tells its parent and hands back the parent's answer; the
    // containers further up are not asked.
    case kReturn:
        if ((mStyle & kReturnFinishes) != 0 && mParent != nullptr)
            return mParent->HandleEvent(ui::Event(ui::kEventEditFinished, 0, 0, this));
        return PassToContainers(mParent, event, true);
    // The slots are given up before the containers hear of the key, since one of them may leave
    // the screen in answer. Escape counts as taken whatever they reply.
    case kEscape:
        GiveSlotsToParent(true);
        PassToContainers(mParent, event, true);
        return true;
    default: {
        // With Control held the key is a shortcut for OnKeyDown, and its control character must
        // not end up in the text.
        if (gWidgetManager != nullptr && gWidgetManager->IsControlDown())
            return false;
        // A refused character is swallowed: nothing changes and the parent gets no report.
        if (!Accepts(c))
            return true;
        EnsureLineTable();
        const size_t size = mLineStarts.size();
        const int32_t lastStart = std::clamp(mLineStarts[size - 2], 0, length);
        const int32_t lastEnd = std::clamp(mLineStarts[size - 1], lastStart, length);
        const std::string lastLine(mText.GetText() + lastStart, size_t(lastEnd - lastStart));
        const int width = CharWidth(c);
        // The new line starts at the index the typed character is about to get. With ten
        // characters on one line, {0, 10} becomes {0, 10, 10} here and {0, 10, 11} once the end is
        // set below.
        if (StringWidth(lastLine.c_str()) + width > InnerWidth())
            mLineStarts.push_back(mCursor + 1);
        // The text's length counts too: a cursor left behind by a lost focus must not let it grow.
        if ((mMaxChars != -1 && (int64_t(mCursor) >= int64_t(mMaxChars) - 1 || length >= mMaxChars)) ||
            length >= kMaxTextLength)
            return true;
        mCaretX += width;
        ++mCursor;
        mLineStarts.back() = mCursor + 1;
        const char typed[2] = {c, '\0'};
        mText += typed;
        break;
    }
    }
    // The report comes after the change, so a parent that reads the text in answer sees the new
    // one. Only back-space and accepted characters get this far.
    Report(int32_t(c), kReportTyped);
    Invalidate();
    return true;
}

// Returning true without doing anything is deliberate for several keys: the text itself arrives
// through OnChar, and this method adds the shortcuts and the arrow reports.
bool VTextComponent::OnKeyDown(const ui::Event& event)
{
    const int32_t key = int8_t(event.mA);
    const bool control = gWidgetManager != nullptr && gWidgetManager->IsControlDown();
    switch (key) {
    // Editing happens at the end of the text, so these keys have nothing to move or delete; they
    // are taken so that no one else acts on them.
    case kHome:
    case kEnd:
    case kDelete: return true;
    case kReturn:
    case kEscape: return PassToContainers(mParent, event, false);
    case 'C':
    case 'c':
        // Masked text is never put on the clipboard. The manager needs no null test here because
        // control is false without one.
        if (control && !mMasked)
            gWidgetManager->CopyToClipboard(mText.GetText());
        return true;
    case 'V':
    case 'v':
        if (control) {
            // Within the manager's clipboard bound, then through the filter; SetText cuts to maxChars.
            std::string pasted;
            for (const char* at = gWidgetManager->PasteFromClipboard().GetText(); at != nullptr && *at != '\0'; ++at)
                if (Accepts(*at))
                    pasted += *at;
            // The paste goes in after the cursor: with "hello" and the cursor at 4 it lands at 5,
            // the end. With the cursor at -1 it goes in front of the text.
            InsertText(pasted.c_str(), mCursor + 1);
        }
        return true;
    case 'X':
    case 'x':
        // The text is cleared only once the clipboard has taken it, so a failed copy loses
        // nothing.
        if (control && !mMasked && gWidgetManager->CopyToClipboard(mText.GetText()))
            Clear();
        return true;
    default: break;
    }
    // Arrow keys are taken even when reporting is switched off; moving a selection with them is up
    // to the parent.
    if (key >= kFirstArrowKey && key <= kLastArrowKey) {
        Report(key, kReportArrowDown);
        return true;
    }
    return false;
}

bool VTextComponent::OnKeyUp(const ui::Event& event)
{
    const int32_t key = int8_t(event.mA);
    if (key < kFirstArrowKey || key > kLastArrowKey)
        return false;
    Report(key, kReportArrowUp);
    return true;
}

// A null text counts as empty. The text is copied before mText changes, so the caller may pass a
// pointer into this component's own text. The cursor ends up on the last character and the lines
// are laid out afresh.
void VTextComponent::SetText(const char* text)
{
    std::string kept = text != nullptr ? text : "";
    if (mMaxChars >= 0 && kept.size() > size_t(mMaxChars))
        kept.resize(size_t(mMaxChars));
    if (kept.size() > size_t(kMaxTextLength))
        kept.resize(size_t(kMaxTextLength));
    mText = kept.c_str();
    mCaretX = int32_t(StringWidth(mText.GetText()));
    mCursor = int32_t(mText.Length()) - 1;
    LayoutLines(mText);
    Invalidate();
}

void VTextComponent::Clear()
{
    mText = "";
    // The table has to be emptied here because LayoutLines returns at once for an empty text and
    // would leave the old lines.
    mLineStarts.clear();
    mCaretX = 0;
    mCursor = -1;
    LayoutLines(mText);
    Invalidate();
}

// Unlike back-space in OnChar this lays the whole text out again, and the parent gets no report.
void VTextComponent::DeleteLastChar()
{
    if (mText.Length() <= 1) {
        Clear();
        return;
    }
    SetText(std::string(mText.GetText(), size_t(mText.Length() - 1)).c_str());
}

// A position outside the text is moved to its nearest end. The length limit cuts the tail, not the
// inserted part: with a limit of 5, "XY" put into "abcd" at 1 gives "aXYbc".
void VTextComponent::InsertText(const char* text, int position)
{
    const std::string old = mText.GetText() != nullptr ? mText.GetText() : "";
    const size_t at = size_t(std::clamp<int64_t>(position, 0, int64_t(old.size())));
    if (mMaxChars != -1 && int64_t(at) >= mMaxChars)
        return;
    SetText((old.substr(0, at) + (text != nullptr ? text : "") + old.substr(at)).c_str());
}

// Clearing first means that a refused name or a file that can't be opened leaves the component
// empty. The lines are the file's own and are not wrapped to the width, and the text is bounded by
// kMaxTextLength, not by mMaxChars.
void VTextComponent::LoadFile(const char* fileName)
{
    Clear();
    if (!Parser::IsSafeDataName(fileName, "text file"))
        return;
    const String path = (gWidgetManager != nullptr ? gWidgetManager->GetFolder() : String("")) + fileName;
    std::ifstream stream;
    if (!platform::OpenInput(stream, path.GetText(), true)) {
        gDebugLog << "VTextComponent::LoadFile() could not open " << LogEscapedPath(fileName) << '\n';
        gDebugLog.Flush();
        return;
    }
    std::string text;
    std::vector<int32_t> starts{0};
    for (int c = stream.get(); c != std::char_traits<char>::eof(); c = stream.get()) {
        // A zero byte would end the text early when it is assigned as a C string below, and the
        // table would then point past it.
        if (c == '\r' || c == '\0')
            continue;
        // Line ends are recorded in the table but not stored in the text: "ab", a new line and
        // "cd" give "abcd" with {0, 2, 4}.
        if (c == '\n') {
            starts.push_back(int32_t(text.size()));
            continue;
        }
        if (text.size() >= size_t(kMaxTextLength)) {
            gDebugLog << "VTextComponent::LoadFile() kept the first " << kMaxTextLength << " characters of "
                      << LogEscapedPath(fileName) << '\n';
            gDebugLog.Flush();
            break;
        }
        text += char(c);
    }
    starts.push_back(int32_t(text.size()));
    mText = text.c_str();
    mLineStarts = std::move(starts);
    Invalidate();
}

// Setting the font already in use must not drop it. The component keeps the font until it is
// replaced or the component is destroyed. Lines already laid out keep their breaks until the next
// layout.
void VTextComponent::SetFont(BitmapFont* font)
{
    if (font != mFont)
        DropFont(mFont);
    mFont = font;
    // Lines are a quarter of a cell further apart than the glyphs are high: a cell of 16 gives 20.
    if (mFont != nullptr)
        mLineHeight = mFont->GetCellHeight() * 5 / 4;
}

// Bits that lie wholly in one alignment field replace that field, so the last alignment set wins.
// Any other value, including one that mixes both fields, is added to what is there.
void VTextComponent::AddStyle(uint32_t bits)
{
    if (bits == 0)
        mStyle &= ~(kHorizontalMask | kVerticalMask);
    else if ((bits & ~kHorizontalMask) == 0)
        mStyle = (mStyle & ~kHorizontalMask) | bits;
    else if ((bits & ~kVerticalMask) == 0)
        mStyle = (mStyle & ~kVerticalMask) | bits;
    else
        mStyle |= bits;
    if ((bits & kEditable) != 0)
        SetAttributes(kTabTarget, true);
}

void VTextComponent::SetInsets(int left, int right, int top, int bottom)
{
    mInsetLeft = ClampInset(left);
    mInsetRight = ClampInset(right);
    mInsetTop = ClampInset(top);
    mInsetBottom = ClampInset(bottom);
}

// Fills the line table by greedy wrapping: each word goes on the current line while room lasts,
// else it starts the next. Without a font or text the table is left as it was. Without a size it
// keeps the single entry 0, which DrawContent draws as one line.
void VTextComponent::LayoutLines(const String& text)
{
    if (mFont == nullptr || text.Length() == 0)
        return;
    mLineStarts.assign(1, 0);
    if (mWidth <= 0 || mHeight <= 0)
        return;
    const int64_t length = int64_t(text.Length());
    // A masked text reaches the loop as a run of '*' with no blanks, quotes or slashes, so it is
    // one long word that can only be cut by width.
    const char* chars = Shown(text.GetText(), size_t(length));
    const int64_t inner = InnerWidth();
    const int64_t blank = mFont->GetCharWidth(' ');
    const int64_t spacing = mFont->mCharacterSpacing;
    int64_t room = inner;
    bool firstOnLine = true;
    auto widthOf = [spacing](int64_t sum) { return sum > 0 ? sum - spacing : 0; };
    // Takes a word's cost off the room left and breaks the line before the word when that goes
    // below zero. With an inner width of 100, spacing 1, blank 5 and words of 40, the room goes
    // 59, 13, -33: the third word starts a new line and leaves 59 there, as the first did.
    auto place = [&](int64_t start, int64_t width) {
        int64_t cost = width + spacing;
        if (firstOnLine)
            firstOnLine = false;
        else
            cost += blank;
        room -= cost;
        if (room < 0) {
            // A word already at the start of its line adds no entry, so no empty line appears
            // before it.
            if (start > mLineStarts.back())
                mLineStarts.push_back(int32_t(start));
            room = inner - cost + blank;
            firstOnLine = true;
        }
    };
    // Words as the screen tokenizer splits them (blanks, quoted runs, "//" ends a line's words),
    // at their true places in the text.
    for (int64_t i = 0; i < length;) {
        if (IsWordBreak(chars[i])) {
            // A new line character ends its line, as a loaded file's lines do: a list of lines
            // (the chat's) shows one to a row.
            if (chars[i] == '\n' && i + 1 < length) {
                if (i + 1 > mLineStarts.back())
                    mLineStarts.push_back(int32_t(i + 1));
                room = inner;
                firstOnLine = true;
            }
            ++i;
            continue;
        }
        // The run is skipped without being measured, so it never causes a break, but it stays in
        // the text and is drawn. This applies only where a word would begin: the slashes in "a//b"
        // are part of one word.
        if (chars[i] == '/' && i + 1 < length && chars[i + 1] == '/') {
            while (i < length && chars[i] != '\n')
                ++i;
            continue;
        }
        const int64_t start = i;
        // A quoted run keeps its blanks and moves to the next line as a whole. One that is never
        // closed ends at the new line or at the end of the text.
        if (chars[i] == '"') {
            for (++i; i < length && chars[i] != '"' && chars[i] != '\n';)
                ++i;
            if (i < length && chars[i] == '"')
                ++i;
        } else {
            while (i < length && !IsWordBreak(chars[i]))
                ++i;
        }
        int64_t sum = 0;
        for (int64_t k = start; k < i; ++k)
            sum += mFont->GetCharWidth(chars[k]);
        if (widthOf(sum) <= inner) {
            place(start, widthOf(sum));
            continue;
        }
        // A word wider than the line is cut; every chunk takes at least one character, so that a
        // line narrower than one glyph still ends.
        for (int64_t chunk = start; chunk < i;) {
            // A chunk stays narrower than the line: with an inner width of 30 and advances of 10
            // it takes two characters, since a third would reach 30.
            int64_t end = chunk, chunkSum = 0;
            while (end < i) {
                const int advance = mFont->GetCharWidth(chars[end]);
                if (chunkSum + advance >= inner)
                    break;
                chunkSum += advance;
                ++end;
            }
            if (end == chunk)
                chunkSum = mFont->GetCharWidth(chars[end++]);
            if (chunk == start)
                firstOnLine = true;
            place(chunk, widthOf(chunkSum));
            chunk = end;
        }
    }
    // The closing entry gives the last line its end; drawing and typing both read lines as pairs
    // of neighbouring entries.
    mLineStarts.push_back(int32_t(length));
}

void VTextComponent::DrawSurface(Surface* target)
{
    if (!TestAttributes(kVisible))
        return;
    if (mSurface == nullptr || target == nullptr) {
        DrawBackground(target);
        return;
    }
    if ((mStyle & kMultistate) == 0) {
        BlitClipped(mSurface, target, mX, mY, RECT{0, 0, mSurface->GetWidth(), mSurface->GetHeight()});
        return;
    }
    // A multistate surface holds its states below each other, each mHeight high. A disabled
    // component 20 high shows rows 60 to 79 and needs a surface of at least 80; a shorter one
    // falls back to the first state.
    int64_t frame = !TestAttributes(kEnabled) ? 3 : TestAttributes(kHighlighted) ? 2 : 0;
    if (mSurface->GetHeight() < (frame + 1) * mHeight)
        frame = 0;
    const RECT part{0, LONG(frame * mHeight), mWidth, LONG(frame * mHeight + mHeight)};
    BlitClipped(mSurface, target, mX, mY, part);
}

// The border style wins over the no-background style. With no background a highlight is still
// shown, one pixel inside the edges.
void VTextComponent::DrawBackground(Surface* target)
{
    if ((mStyle & kBackgroundWithBorder) != 0) {
        FillColor(target, mX, mY, mX + mWidth, mY + mHeight, mBorderColor);
    } else if ((mStyle & kNoBackground) == 0) {
        const uint32_t color = !TestAttributes(kEnabled)      ? 0x323232
                               : TestAttributes(kHighlighted) ? 0x000000
                                                              : 0xFFFFFF;
        FillColor(target, mX, mY, mX + mWidth, mY + mHeight, color);
    } else if (TestAttributes(kHighlighted)) {
        FillColor(target, mX + 1, mY + 1, mX + mWidth - 1, mY + mHeight - 1, 0x000000);
    }
}

// Expects x and y with the left and top insets already added. The vertical shift is the same for
// every line, so with several lines it is the first one drawn that is centred or put at the
// bottom.
void VTextComponent::DrawLine(Surface* target, const char* line, int x, int y)
{
    line = Shown(line, std::strlen(line));
    const int cell = mFont->GetCellHeight();
    const int lineWidth = mFont->GetStringWidth(line);
    // Centring is tested first and for all its bits, so a style that shares only some of them
    // falls through to the right-aligned case.
    if ((mStyle & kCenterX) == kCenterX)
        x += (mWidth - lineWidth) / 2;
    else if ((mStyle & kJustifyRight) != 0)
        x += mWidth - mInsetRight - lineWidth;
    if ((mStyle & kCenterY) == kCenterY)
        y += (mHeight - cell) / 2;
    else if ((mStyle & kJustifyBottom) != 0)
        y += mHeight - cell;
    // An entry's text stays inside its field, off the widgets around it.
    int clipWidth = mWidth, clipHeight = mHeight;
    // The clip size counts from where the line starts, not from the field's edge: a field at 10
    // that is 100 wide leaves 80 for a line starting at 30.
    if (IsEditable()) {
        clipWidth = int(std::clamp<int64_t>(int64_t(mX) + mWidth - x, 0, mWidth));
        clipHeight = int(std::clamp<int64_t>(int64_t(mY) + mHeight - y, 0, mHeight));
    }
    if ((mStyle & kDropShadow1) != 0)
        mFont->DrawString(line, x + 1, y + 1, clipWidth, clipHeight, target, 0);
    else if ((mStyle & kDropShadow2) != 0)
        mFont->DrawString(line, x + 2, y + 2, clipWidth, clipHeight, target, 0);
    // The change outlasts this line: DrawContent later draws the caret in the same colour.
    if (!TestAttributes(kEnabled))
        mDrawColor = mDisableColor;
    mFont->DrawString(line, x, y, clipWidth, clipHeight, target, ToFontColor(mDrawColor));
}

void VTextComponent::DrawContent(Surface* target)
{
    if (mFont == nullptr || target == nullptr)
        return;
    mDrawColor = TestAttributes(kHighlighted) ? mHighlightColor : mTextColor;
    const int x = mX + mInsetLeft;
    const int y = mY + mInsetTop;
    const int32_t length = int32_t(mText.Length());
    // An entry whose lines don't all fit in its field shows the last ones, where the caret is.
    const size_t lines = mLineStarts.size() > 1 ? mLineStarts.size() - 1 : 1;
    // The last visible line needs only its cell, hence the cell is taken off before dividing. With
    // a height of 60, a top inset of 3, a cell of 16 and a line height of 20, 41 / 20 + 1 = 3
    // lines fit, so of five lines the first two are left out.
    size_t first = 0;
    if (IsEditable() && lines > 1 && mLineHeight > 0) {
        const int64_t room = int64_t(mHeight) - mInsetTop - mInsetBottom - mFont->GetCellHeight();
        const size_t fit = room > 0 ? size_t(room / mLineHeight) + 1 : 1;
        if (lines > fit)
            first = lines - fit;
    }
    if (length > 0 && (mStyle & kHtml) == 0) {
        if (mLineStarts.size() <= 1) {
            // One line: placed once by the line's own alignment.
            DrawLine(target, mText.GetText(), x, y);
        } else {
            // Back-space and dropped characters can leave entries past the text: each is clamped.
            for (size_t i = first; i + 1 < mLineStarts.size(); ++i) {
                const int64_t lineY = int64_t(y) + int64_t(i - first) * mLineHeight;
                if (lineY >= target->GetHeight())
                    break;
                const int32_t start = std::clamp(mLineStarts[i], 0, length);
                const int32_t end = std::clamp(mLineStarts[i + 1], start, length);
                const std::string line(mText.GetText() + start, size_t(end - start));
                DrawLine(target, line.c_str(), x, int(lineY));
            }
        }
    }
    if (!mHasFocus || gWidgetManager == nullptr || gWidgetManager->GetSlot(WidgetManager::kSlotFocus) != this)
        return;
    // Unsigned difference: the clock wraps.
    const uint32_t now = timeGetTime();
    // The caret flips at most once per draw, however long ago the last one was, so blinking
    // depends on the component being redrawn.
    if (uint32_t(now - mCaretTime) > kCaretBlink) {
        mCaretTime = now;
        mCaretPhase = !mCaretPhase;
    }
    if (!mCaretPhase)
        return;
    const int cell = mFont->GetCellHeight();
    int64_t caretY = y;
    if ((mStyle & kCenterY) == kCenterY)
        caretY += (mHeight - cell) / 2;
    else if ((mStyle & kJustifyBottom) != 0)
        caretY += mHeight - cell;
    int64_t caretX = int64_t(x) + mCaretX;
    if (IsEditable() && lines > 1) {
        // After the text's end: on its last line, as far in as the line's own text.
        // The lines before the last are the whole text's width less the last line's: no copy.
        const int32_t lastStart = std::clamp(mLineStarts[lines - 1], 0, length);
        // mCaretX is measured as if the whole text stood on one line. With 100 for the whole and
        // 30 for the last line, 70 is taken off.
        if (lastStart > 0)
            caretX -= StringWidth(mText.GetText()) - StringWidth(mText.GetText() + lastStart);
        caretY += int64_t(lines - 1 - first) * mLineHeight;
    }
    // The caret is one pixel wide and must stay inside the field when the text runs past its right
    // edge.
    if (IsEditable())
        caretX = std::min<int64_t>(caretX, int64_t(mX) + mWidth - 1);
    // Half the integer range leaves room for the additions in the fill below.
    const int at = int(std::clamp<int64_t>(caretX, INT32_MIN / 2, INT32_MAX / 2));
    const int top = int(std::clamp<int64_t>(caretY, INT32_MIN / 2, INT32_MAX / 2));
    // In the text's colour: it shows wherever the text does.
    FillColor(target, at, top, at + 1, top + cell + 1, mDrawColor);
}

// The base class tries the line first. An empty line counts as handled; false means that the
// keyword is known neither here nor there.
bool VTextComponent::ParseProperty(const char* line, int index, int extra)
{
    if (VComponent::ParseProperty(line, index, extra))
        return true;
    Parser parser(line);
    const char* first = parser.NextToken();
    if (first == nullptr)
        return true;
    const String keyword(first);
    // Keywords are compared by their ending, so a new one that ends in an existing word must be
    // tested before it.
    auto is = [&keyword](const char* word) { return Parser::EndsWith(keyword.GetText(), word); };
    if (is("set_text")) {
        const String key = parser.ReadToken();
        // The token is a key for the manager's texts; with no manager the key itself is shown.
        SetText((gWidgetManager != nullptr ? gWidgetManager->LookupText(key.GetText()) : key).GetText());
    } else if (is("set_font")) {
        DropFont(mFont);
        SetFont(FetchFont(parser, mFontIndex));
    } else if (is("file")) {
        LoadFile(parser.ReadToken().GetText());
    } else if (is("inset_left")) {
        mInsetLeft = ClampInset(parser.ReadInt());
    } else if (is("inset_right")) {
        mInsetRight = ClampInset(parser.ReadInt());
    } else if (is("inset_top")) {
        mInsetTop = ClampInset(parser.ReadInt());
    } else if (is("inset_bottom")) {
        mInsetBottom = ClampInset(parser.ReadInt());
    } else if (is("insets")) {
        const int32_t left = parser.ReadInt(), right = parser.ReadInt();
        const int32_t top = parser.ReadInt(), bottom = parser.ReadInt();
        SetInsets(left, right, top, bottom);
    } else if (is("set_max_chars")) {
        SetMaxChars(parser.ReadInt());
    } else if (is("set_text_color")) {
        mTextColor = parser.ReadColor();
    } else if (is("set_highlight_color")) {
        mHighlightColor = parser.ReadColor();
    } else if (is("set_disable_color")) {
        mDisableColor = parser.ReadColor();
    } else if (is("set_style")) {
        // Words are applied from left to right until the line ends, so JUSTIFY_NONE also clears an
        // alignment given earlier on the same line. Unknown words are skipped.
        for (const char* word = parser.NextToken(); word != nullptr; word = parser.NextToken())
            for (const JustifyWord& style : kJustifyWords)
                if (Parser::EndsWith(word, style.word)) {
                    AddStyle(style.bits);
                    break;
                }
    } else {
        return false;
    }
    return true;
}

// Read takes the fields back in exactly this order, so a change here needs the same change there.
void VTextComponent::Write(std::ostream& out) const
{
    VComponent::Write(out);
    const std::string text = mText.GetText() != nullptr ? mText.GetText() : "";
    // Rounded up: 400 characters make one part, 401 make two, and an empty text writes a count of
    // 0 and no parts.
    const size_t parts = (text.size() + kSavedTextPart - 1) / kSavedTextPart;
    out << parts << '\n';
    for (size_t part = 0; part < parts; ++part) {
        WriteText(out, String(text.substr(part * kSavedTextPart, kSavedTextPart).c_str()));
        out << '\n';
    }
    out << mStyle << ' ' << mInsetLeft << ' ' << mInsetRight << ' ' << mInsetTop << ' ' << mInsetBottom << ' '
        << mFontIndex;
    for (const uint32_t color : {mTextColor, mDisableColor, mHighlightColor, mBorderColor, mSpareColor, mDrawColor})
        WriteColor(out, color);
    out << ' ' << mMaxChars << ' ' << mLineStarts.size();
    for (size_t i = 0; i < mLineStarts.size(); ++i)
        out << (i % kSavedEntriesPerLine == 0 ? '\n' : ' ') << mLineStarts[i];
    out << '\n';
}

// Members are set as they are read, so an exception leaves the component partly loaded.
void VTextComponent::Read(Parser& tokens)
{
    VComponent::Read(tokens);
    const int32_t parts = tokens.ReadInt();
    if (parts < 0)
        throw Parser::ReadException{"a saved text component's text has a negative count"};
    std::string text;
    for (int32_t part = 0; part < parts; ++part) {
        text += tokens.ReadToken().GetText();
        // Checked after each part, so an oversized count can't make the text grow far beyond the
        // limit.
        if (text.size() > size_t(kMaxTextLength))
            throw Parser::ReadException{"a saved text component's text is too long"};
    }
    mText = text.c_str();
    mStyle = tokens.ReadUnsigned();
    const int32_t left = tokens.ReadInt(), right = tokens.ReadInt();
    const int32_t top = tokens.ReadInt(), bottom = tokens.ReadInt();
    SetInsets(left, right, top, bottom);
    int32_t index = tokens.ReadInt();
    DropFont(mFont);
    SetFont(FetchFont(index));
    mFontIndex = index;
    mTextColor = tokens.ReadColor();
    mDisableColor = tokens.ReadColor();
    mHighlightColor = tokens.ReadColor();
    mBorderColor = tokens.ReadColor();
    mSpareColor = tokens.ReadColor();
    mDrawColor = tokens.ReadColor();
    SetMaxChars(tokens.ReadInt());
    const int32_t count = tokens.ReadInt();
    if (count < 0 || count > kMaxSavedLines)
        throw Parser::ReadException{"a saved text component's line count is out of range"};
    // The saved lines are used as they are, without a new layout. Their values are not checked
    // here, so whoever indexes the text with them has to clamp them first.
    mLineStarts.clear();
    for (int32_t i = 0; i < count; ++i)
        mLineStarts.push_back(tokens.ReadInt());
    // The cursor and the caret are not saved but worked out from the text; the caret's width needs
    // the font set above.
    mCursor = int32_t(mText.Length()) - 1;
    mCaretX = int32_t(StringWidth(mText.GetText()));
}
