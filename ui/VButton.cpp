// Buttons: state from attribute bits, presses and releases, the face frames, labels and properties.
#include "ui/VButton.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "common/renderer/BitmapFont.h"
#include "common/renderer/Surface.h"
#include "ui/Parser.h"
#include "ui/VContainer.h"
#include "ui/WidgetManager.h"

namespace {

struct StyleWord {
    const char* word;
    uint32_t bit;
};

// Words are matched by their ending and the first match wins, so a new word that ends in another
// one must stand before it.
constexpr StyleWord kStyleWords[] = {
    {"BUTTON_TOGGLE", VButton::kToggle},
    {"BUTTON_RADIO", VButton::kRadio},
    {"BUTTON_STICKY", VButton::kSticky},
    {"BUTTON_BLINK", VButton::kBlink},
    {"HIGHLIGHT_ON_MOUSE_MOVE", VButton::kHighlightOnMouseMove},
    {"NO_BACKGROUND", VButton::kNoBackground},
    {"TEXT_AS_LABEL", VButton::kTextAsLabel},
    {"EMPTY", VButton::kEmpty},
    {"DROP_SHADOW_1", VButton::kDropShadow1},
    {"DROP_SHADOW_2", VButton::kDropShadow2},
    {"COOL_BACKGROUND", VButton::kCoolBackground},
    {"VERTICAL_TEXT", VButton::kVerticalText},
    {"NO_MOUSECLICK", VButton::kNoMouseClick},
};

// The face strip's frame for each state: normal, pressed, highlighted, disabled.
int FrameOfState(int32_t state)
{
    // States and frames are numbered differently: pressed is state 1 but frame 2, highlighted is
    // state 2 but frame 1. A state outside the known four, which "set_state" or Read can store,
    // shows the normal frame.
    switch (state) {
    case VButton::kStatePressed: return 2;
    case VButton::kStateHighlighted: return 1;
    case VButton::kStateDisabled: return 3;
    default: return 0;
    }
}

} // namespace

VButton::~VButton()
{
    DropFont(mFont);
}

const String& VButton::GetClassName() const
{
    static const String kName("VButton");
    return kName;
}

bool VButton::Init()
{
    VComponent::Init();
    // -1 means that no hotkey marker has been found. The loader calls Init before it parses
    // properties, so these are defaults that the description can replace.
    mHotkeyPos = -1;
    mLabelOffset = 3;
    SetAttributes(kEnabled | kTabTarget, true);
    mState = kStateNormal;
    return true;
}

void VButton::SetAttributes(uint32_t mask, bool on)
{
    VComponent::SetAttributes(mask, on);
    // A plain button derives its state from one bit of the mask, tried in the order enabled,
    // pressed, highlighted. Clearing pressed and highlighted together thus goes through the
    // pressed branch alone.
    if (!IsToggle()) {
        if ((mask & kEnabled) != 0) {
            mState = TestAttributes(kEnabled) ? kStateNormal : kStateDisabled;
        } else if ((mask & kPressed) != 0) {
            mState = on ? kStatePressed : kStateNormal;
            // Released under the cursor: highlighted again at once.
            if (!on && (mStyle & kHighlightOnMouseMove) != 0 && gWidgetManager != nullptr) {
                POINT cursor{};
                // The left and top edges are inside, the right and bottom ones are not: x 100 with
                // width 50 covers 100 to 149. The sums are 64-bit so that a large position plus
                // size cannot overflow. The nested call carries only kHighlighted, so it does not
                // come back here.
                if (GetCursorPos(&cursor) && ScreenToClient(gWidgetManager->GetWindow(), &cursor) && cursor.x >= mX &&
                    int64_t(cursor.x) < int64_t(mX) + mWidth && cursor.y >= mY &&
                    int64_t(cursor.y) < int64_t(mY) + mHeight)
                    SetAttributes(kHighlighted, true);
            }
        } else if ((mask & kHighlighted) != 0) {
            mState = on ? kStateHighlighted : kStateNormal;
        }
        return;
    }
    if ((mask & kEnabled) != 0) {
        // Any call with kEnabled, even one that changes nothing, turns an on toggle off. The base
        // method clears the bit, because the state is derived just below.
        if (mState == kStatePressed)
            VComponent::SetAttributes(kPressed, false);
        mState = TestAttributes(kEnabled) ? kStateNormal : kStateDisabled;
        return;
    }
    // Moving the mouse over an on toggle must not lose its on state. Pressed is handled after
    // highlighted, so it decides when the mask holds both.
    if ((mask & kHighlighted) != 0 && mState != kStatePressed)
        mState = on ? kStateHighlighted : kStateNormal;
    if ((mask & kPressed) != 0)
        mState = on ? kStatePressed : kStateNormal;
}

void VButton::Enable(bool on)
{
    SetAttributes(kEnabled, on);
    if (TestAttributes(kVisible))
        Invalidate();
}

bool VButton::ProcessEvent(const ui::Event& event)
{
    if (VComponent::ProcessEvent(event))
        return true;
    // Both blink events count as handled even when the button lacks the blink style; only the
    // flags depend on it.
    if (event.mType != ui::kEventSetBlink && event.mType != ui::kEventClearBlink)
        return false;
    if ((mStyle & kBlink) != 0) {
        const uint8_t on = event.mType == ui::kEventSetBlink ? 1 : 0;
        mBlinkOn = on;
        mBlinkPhase = on;
    }
    return true;
}

void VButton::Notify(bool on, int slot)
{
    if (slot < 0)
        return;
    // Slots fall into ranges: negative ones are ignored, those below kSlotActive go to the base
    // class, and the radio groups start at kFirstRadioGroup.
    if (slot < WidgetManager::kSlotActive) {
        VComponent::Notify(on, slot);
        return;
    }
    if (slot == WidgetManager::kSlotActive) {
        if (on) {
            // A selected button that becomes active goes down instead of lighting up. With neither
            // the selection nor the highlight style nothing changes, so no redraw is asked for.
            if (TestAttributes(kSelected))
                SetAttributes(kPressed, true);
            else if ((mStyle & kHighlightOnMouseMove) != 0)
                SetAttributes(kHighlighted, true);
            else
                return;
        } else if (TestAttributes(kPressed)) {
            SetAttributes(kPressed | kHighlighted | kSelected, false);
        } else if ((mStyle & kHighlightOnMouseMove) != 0) {
            SetAttributes(kHighlighted, false);
        } else {
            return;
        }
        Invalidate();
        return;
    }
    // A toggle is on while it holds its own group's slot; a click alone never moves the holder.
    if (slot >= WidgetManager::kFirstRadioGroup && slot == mRadioGroup && IsToggle()) {
        SetAttributes(kPressed, on);
        Invalidate();
    }
}

void VButton::OnDrop(VComponent* what)
{
    if (mParent != nullptr)
        mParent->OnDrop(what);
}

bool VButton::OnMouseButton(const ui::Event& event)
{
    if (!TakesMouse())
        return false;
    VComponent::OnMouseButton(event);
    // The base class hears of each mouse button, but only button 0 presses.
    if (event.mB != 0)
        return false;
    PlayClickSound();
    // The look changes before the parent is told, so its handler already sees the new state, for
    // example through IsOn. The button is used again after the handler returns, so the handler
    // must not delete it.
    ShowPressed();
    if (mParent != nullptr) {
        mParent->BringToTop(this);
        mParent->HandleEvent(ui::Event(ui::kEventPressed, 0, 0, this));
    }
    Invalidate();
    return true;
}

void VButton::PlayClickSound()
{
    if (gWidgetManager != nullptr && !gWidgetManager->IsMetaDown() && mSound.Length() > 0)
        gWidgetManager->PlayInterfaceSound(mSound.GetText(), gWidgetManager->GetUISoundVolume());
}

void VButton::ShowPressed()
{
    if (!IsToggle())
        SetAttributes(kPressed, true);
    else if ((mStyle & kRadio) == 0) {
        // A click never turns this kind of toggle off. That is left to Notify, when its group's
        // slot is lost, or to SetPressed.
        if (mState != kStatePressed)
            SetAttributes(kPressed, true);
    } else {
        // With kRadio a click flips the toggle, so a second click turns it off again.
        SetAttributes(kPressed, mState != kStatePressed);
    }
}

bool VButton::OnMouseButtonUp(const ui::Event& event)
{
    // A toggle keeps the state its press gave it, so a release means nothing to it.
    if (!TakesMouse() || IsToggle() || event.mB != 0)
        return false;
    // With the highlight style and the cursor still over the button, this leaves it highlighted
    // and not normal.
    SetAttributes(kPressed, false);
    Invalidate();
    VComponent::OnMouseButtonUp(event);
    return true;
}

bool VButton::OnDoubleClick(const ui::Event&)
{
    if (TakesMouse() && mParent != nullptr)
        mParent->HandleEvent(ui::Event(ui::kEventDoubleClick, 0, 0, this));
    // The event is reported as unhandled even when the parent was told.
    return false;
}

bool VButton::OnMouseEnter(const ui::Event&)
{
    if (!TakesMouse())
        return false;
    RequestRedraw();
    bool handled = false;
    if ((mStyle & kHighlightOnMouseMove) != 0) {
        SetAttributes(kHighlighted, true);
        Invalidate();
        if (mParent != nullptr)
            mParent->BringToTop(this);
        handled = true;
    }
    // A press dragged off and back on, with the button still held, is a press again.
    if (!IsToggle() && (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0) {
        // This comes after the highlight, so the pressed look wins. Only the look returns: no
        // sound is played and the parent gets no second press event.
        SetAttributes(kPressed, true);
        Invalidate();
    }
    return handled;
}

bool VButton::OnMouseLeave(const ui::Event&)
{
    if (!TakesMouse())
        return false;
    RequestRedraw();
    bool handled = false;
    if ((mStyle & kHighlightOnMouseMove) != 0) {
        SetAttributes(kHighlighted, false);
        handled = true;
    }
    // The attribute is tested and not mState, because clearing the highlight above has already set
    // a plain button's state to normal.
    if (TestAttributes(kPressed) && !IsToggle()) {
        SetAttributes(kPressed, false);
        handled = true;
    }
    if (handled)
        Invalidate();
    return handled;
}

void VButton::DrawSurface(Surface* target)
{
    if (!TestAttributes(kVisible))
        return;
    if (mSurface == nullptr || target == nullptr) {
        DrawBackground(target);
        return;
    }
    // The face is a vertical strip of frames, each as high as the button. At height 20 the pressed
    // frame covers rows 40 to 60; a strip 50 high gives only 40 to 50, and one 40 high gives an
    // empty part that is not drawn.
    const int64_t top = int64_t(FrameOfState(mState)) * mHeight;
    const RECT part{0, LONG(std::min<int64_t>(top, mSurface->GetHeight())), mSurface->GetWidth(),
                    LONG(std::min<int64_t>(top + mHeight, mSurface->GetHeight()))};
    if (part.bottom > part.top && part.right > part.left)
        BlitClipped(mSurface, target, mX, mY, part);
}

void VButton::DrawBackground(Surface* target)
{
    if ((mStyle & kNoBackground) != 0 || target == nullptr)
        return;
    FillColor(target, mX, mY, mX + mWidth, mY + mHeight, StateFillColor());
}

uint32_t VButton::StateFillColor() const
{
    switch (mState) {
    case kStatePressed: return mPressedColor;
    case kStateHighlighted: return mHighlightColor;
    case kStateDisabled: return mDisableColor;
    default: return mBackgroundColor;
    }
}

void VButton::DrawContent(Surface* target)
{
    if ((mStyle & kEmpty) != 0)
        return;
    // The second label stands for an on or a disabled toggle. Without a second text the first one
    // is used in all states.
    const bool second = IsToggle() && mText2.Length() > 0 && (mState == kStatePressed || mState == kStateDisabled);
    const String& label = second ? mText2 : mText;
    if (label.Length() > 0)
        DrawText(target, label);
}

uint32_t VButton::LabelColor() const
{
    // A state's colour both fills a faceless button and colours its label: the label must not
    // vanish into its own fill.
    const uint32_t color = StateLabelColor();
    // With the default colours a pressed button without a face would draw 0x1010FF on 0x1010FF;
    // ReadableOn replaces such a label colour.
    if (mSurface == nullptr && (mStyle & kNoBackground) == 0)
        return ReadableOn(color, StateFillColor());
    return color;
}

uint32_t VButton::StateLabelColor() const
{
    if (!TestAttributes(kEnabled))
        return mDisableColor;
    if (TestAttributes(kPressed))
        return mPressedColor;
    if (TestAttributes(kHighlighted))
        return mHighlightColor;
    // Reached when mState says on but the kPressed attribute is not set, as after "set_state 1",
    // which writes the state alone.
    if (IsToggle() && mState == kStatePressed)
        return (mStyle & kRadio) != 0 && (mStyle & kTextAsLabel) == 0 ? mHighlightColor : mPressedColor;
    return mTextColor;
}

void VButton::DrawText(Surface* target, const String& text)
{
    if (mFont == nullptr || target == nullptr)
        return;
    const int lineHeight = mFont->GetCellHeight();
    const bool vertical = (mStyle & kVerticalText) != 0;
    int x = 0, y = 0;
    if (vertical) {
        x = mX + (mWidth - lineHeight) / 2;
        y = mY + mHeight / 2 - mFont->GetVerticalStringHeight(text.GetText()) / 2;
    } else {
        // As a label, the text starts where the rightmost mLabelWidth pixels begin: position 10,
        // width 100 and label width 70 give x 40. Otherwise it is centred: a 50-pixel text in a
        // button 80 wide at 10 starts at 25.
        x = (mStyle & kTextAsLabel) != 0 ? mX + (mWidth - mLabelWidth)
                                         : mX + (mWidth - mFont->GetStringWidth(text.GetText())) / 2;
        y = mY + mHeight / 2 - lineHeight / 2;
    }
    auto draw = [&](FontCaption& caption, int at, int atY, uint32_t color) {
        // The clip width shrinks as the start moves right, so the label and its offset shadow end
        // at the same right edge of the button.
        const int clipWidth = mX + mWidth - at;
        if (vertical)
            mFont->DrawVerticalString(text.GetText(), at, atY, clipWidth, mHeight, target, color, 1);
        else
            mFont->DrawCaption(caption, text.GetText(), at, atY, clipWidth, mHeight, target, color);
    };
    // The shadow is drawn first so that the label covers it. If both shadow bits are set, the
    // one-pixel shadow is used.
    if ((mStyle & kDropShadow1) != 0)
        draw(mShadow, x + 1, y + 1, 0);
    else if ((mStyle & kDropShadow2) != 0)
        draw(mShadow, x + 2, y + 2, 0);
    draw(mCaption, x, y, ToFontColor(LabelColor()));
}

void VButton::SetPressed(bool on)
{
    // This does not call Invalidate itself, unlike the event handlers, which do so after changing
    // the state.
    if (IsToggle())
        SetAttributes(kPressed, on);
}

void VButton::SwapTexts()
{
    const String text = mText;
    mText = mText2;
    mText2 = text;
}

String VButton::ExtractHotkey(const String& text)
{
    const char* chars = text.GetText() != nullptr ? text.GetText() : "";
    const std::string whole(chars);
    const size_t mark = whole.find('~');
    // Without a marker, or with the first '~' as the last character, the text comes back whole and
    // the earlier hotkey stays.
    if (mark == std::string::npos || mark + 1 >= whole.size())
        return text;
    // "E~xit" gives "Exit", hotkey 'x' and position 1, which is the hotkey's index in the returned
    // text. Later '~' characters stay in the text.
    mHotkeyChar = whole[mark + 1];
    mHotkeyPos = int32_t(mark);
    return String((whole.substr(0, mark) + whole.substr(mark + 1)).c_str());
}

void VButton::SetFont(BitmapFont* font)
{
    // Setting the font already held must not free it.
    if (font != mFont)
        DropFont(mFont);
    mFont = font;
}

bool VButton::ParseProperty(const char* line, int index, int extra)
{
    // The base class has first claim on a line. A keyword that neither knows gives false, which
    // ends the loader's run.
    if (VComponent::ParseProperty(line, index, extra))
        return true;
    Parser parser(line);
    const char* first = parser.NextToken();
    if (first == nullptr)
        return true;
    const String keyword(first);
    // Matching by the ending lets the leading '.' of a property line pass. "set_text2" does not
    // end in "set_text", so the two cannot be confused.
    auto is = [&keyword](const char* word) { return Parser::EndsWith(keyword.GetText(), word); };
    auto lookup = [](const String& key) {
        return gWidgetManager != nullptr ? gWidgetManager->LookupText(key.GetText()) : key;
    };
    if (is("set_text")) {
        // Both labels share one hotkey, so the last text read with a marker sets it.
        mText = ExtractHotkey(lookup(parser.ReadToken()));
    } else if (is("set_text2")) {
        mText2 = ExtractHotkey(lookup(parser.ReadToken()));
    } else if (is("set_state")) {
        mState = parser.ReadInt();
    } else if (is("set_label_offset")) {
        mLabelOffset = parser.ReadCoordinate();
    } else if (is("set_label_width")) {
        mLabelWidth = parser.ReadCoordinate();
    } else if (is("set_font")) {
        DropFont(mFont);
        mFont = FetchFont(parser, mFontIndex);
    } else if (is("set_style")) {
        for (const char* word = parser.NextToken(); word != nullptr; word = parser.NextToken())
            for (const StyleWord& style : kStyleWords)
                if (Parser::EndsWith(word, style.word)) {
                    // Bits are only added: "BUTTON_TOGGLE BUTTON_RADIO" gives 0x3, and a second
                    // "set_style" line adds to the first. Unknown words are skipped.
                    mStyle |= style.bit;
                    break;
                }
    } else if (is("set_text_color")) {
        mTextColor = parser.ReadColor();
    } else if (is("set_highlight_color")) {
        mHighlightColor = parser.ReadColor();
    } else if (is("set_pressed_color")) {
        mPressedColor = parser.ReadColor();
    } else if (is("set_background_color")) {
        mBackgroundColor = parser.ReadColor();
    } else if (is("set_disable_color")) {
        mDisableColor = parser.ReadColor();
    } else {
        return false;
    }
    return true;
}

void VButton::Write(std::ostream& out) const
{
    VComponent::Write(out);
    // Read takes the values back by position, so a change to the order here needs the same change
    // there.
    WriteText(out, mText);
    out << '\n';
    WriteText(out, mText2);
    // The hotkey is written as a number from 0 to 255, so a space or a zero character still makes
    // a readable token. A spacing of -1 stands for having no font.
    out << '\n'
        << mState << ' ' << mStyle << ' ' << int(uint8_t(mHotkeyChar)) << ' ' << mHotkeyPos << ' ' << mLabelWidth << ' '
        << mLabelOffset << ' ' << mFontIndex << ' ' << (mFont != nullptr ? mFont->mCharacterSpacing : -1);
    for (const uint32_t color : {mTextColor, mHighlightColor, mPressedColor, mDisableColor, mBackgroundColor})
        WriteColor(out, color);
    out << '\n';
}

void VButton::Read(Parser& tokens)
{
    VComponent::Read(tokens);
    mText = tokens.ReadToken();
    mText2 = tokens.ReadToken();
    // The state is stored directly and not through SetAttributes, which would derive it anew from
    // the attribute bits.
    mState = tokens.ReadInt();
    mStyle = tokens.ReadUnsigned();
    // Clamping comes before the narrowing, so 300 becomes 255 and does not wrap to 44.
    mHotkeyChar = char(uint8_t(std::clamp(tokens.ReadInt(), 0, 255)));
    mHotkeyPos = tokens.ReadInt();
    mLabelWidth = std::clamp(tokens.ReadInt(), -Parser::kMaxCoordinate, Parser::kMaxCoordinate);
    mLabelOffset = std::clamp(tokens.ReadInt(), -Parser::kMaxCoordinate, Parser::kMaxCoordinate);
    int32_t index = tokens.ReadInt();
    const int32_t spacing = tokens.ReadInt();
    // The button owns its font, so the old one is released before the pointer is replaced.
    DropFont(mFont);
    mFont = FetchFont(index);
    mFontIndex = index;
    // -1 is what Write puts down when there was no font, so the fetched font's spacing is left
    // alone.
    if (spacing != -1)
        SetFontSpacing(mFont, spacing);
    // The colours follow the order of the list in Write: text, highlight, pressed, disabled,
    // background.
    mTextColor = tokens.ReadColor();
    mHighlightColor = tokens.ReadColor();
    mPressedColor = tokens.ReadColor();
    mDisableColor = tokens.ReadColor();
    mBackgroundColor = tokens.ReadColor();
}
