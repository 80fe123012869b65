// Static text: a label's text, font, colours, alignment and shadow.
#include "ui/VStaticText.h"

#include <algorithm>
#include <ostream>

#include "common/renderer/BitmapFont.h"
#include "common/renderer/FontManager.h"
#include "ui/Parser.h"
#include "ui/WidgetManager.h"

// Keeps a label's text, style, colours and font, and draws them as one aligned line. Property
// lines, saved data and the set-text event all fill the same fields, and DrawContent works out the
// position from them at each draw. Every font change goes through SetFont, which drops the font
// held before. ApplyColorKey takes a missing size from the text and font, so both must be in place
// before it runs.
VStaticText::VStaticText()
{
    mNoBackground = true;
}

VStaticText::~VStaticText()
{
    // The label owns its font, and setting null is what drops it.
    SetFont(nullptr);
}

const String& VStaticText::GetClassName() const
{
    static const String kName("VStaticText");
    return kName;
}

bool VStaticText::Init()
{
    VComponent::Init();
    SetAttributes(kEnabled, true);
    return true;
}

void VStaticText::ApplyColorKey()
{
    VComponent::ApplyColorKey();
    if (mFont == nullptr)
        return;
    // Each side is filled in separately: a label of 0 by 20 whose text is 60 wide becomes 60 by
    // 20. The size is then no longer 0, so a longer text set later does not widen it.
    SetSize(mWidth == 0 ? mFont->GetStringWidth(mText.GetText()) : mWidth,
            mHeight == 0 ? mFont->GetCellHeight() : mHeight);
}

bool VStaticText::ProcessEvent(const ui::Event& event)
{
    // The base class gets the event first, and the text changes only if it declines.
    if (VComponent::ProcessEvent(event))
        return true;
    if (event.mType != ui::kEventSetStaticText)
        return false;
    SetText(event.mText);
    return true;
}

void VStaticText::SetFont(BitmapFont* font)
{
    // Setting the font already held must do nothing, or it would be dropped and then kept in use.
    if (mFont == font)
        return;
    DropFont(mFont);
    mFont = font;
}

void VStaticText::DrawContent(Surface* target)
{
    if (mFont == nullptr || target == nullptr || mText.Length() == 0)
        return;
    const int textWidth = mFont->GetStringWidth(mText.GetText());
    const int cellHeight = mFont->GetCellHeight();
    int x = mX;
    switch (mStyle & kHorizontalMask) {
    // Text wider than the label starts at its left edge instead of sticking out on both sides. At
    // mX 10 and width 50, a text of 30 starts at 20, and one of 80 would start at -5 but is held
    // at 10. Right alignment has no such limit.
    case kCenterX: x = std::max(mX, mX + (mWidth - textWidth) / 2); break;
    case kJustifyRight: x += mWidth - textWidth; break;
    default: break;
    }
    int y = mY;
    switch (mStyle & kVerticalMask) {
    case kCenterY: y += (mHeight - cellHeight) / 2; break;
    case kJustifyBottom: y += mHeight - cellHeight; break;
    default: break;
    }
    // The shadow is drawn first so that the text covers it, and it has its own caption because its
    // position and colour differ. If both shadow bits are set, the one-pixel shadow is used.
    if ((mStyle & kDropShadow1) != 0)
        mFont->DrawCaption(mShadow, mText.GetText(), x + 1, y + 1, mWidth, mHeight, target, 0);
    else if ((mStyle & kDropShadow2) != 0)
        mFont->DrawCaption(mShadow, mText.GetText(), x + 2, y + 2, mWidth, mHeight, target, 0);
    const uint32_t color = TestAttributes(kEnabled) ? mTextColor : mDisabledTextColor;
    mFont->DrawCaption(mCaption, mText.GetText(), x, y, mWidth, mHeight, target, ToFontColor(color));
}

bool VStaticText::ParseProperty(const char* line, int index, int extra)
{
    if (VComponent::ParseProperty(line, index, extra))
        return true;
    Parser parser(line);
    const char* first = parser.NextToken();
    if (first == nullptr)
        return true;
    const String keyword(first);
    auto is = [&keyword](const char* word) { return Parser::EndsWith(keyword.GetText(), word); };
    if (is("set_text")) {
        const String key = parser.ReadToken();
        // The token is a key for the widget manager's text lookup; with no manager the key itself
        // is shown.
        mText = gWidgetManager != nullptr ? gWidgetManager->LookupText(key.GetText()) : key;
    } else if (is("set_font")) {
        int32_t slot = -1;
        SetFont(FetchFont(parser, slot));
    } else if (is("set_text_color")) {
        mTextColor = parser.ReadColor();
    } else if (is("set_disabled_text_color")) {
        mDisabledTextColor = parser.ReadColor();
    } else if (is("set_style")) {
        // Words apply from left to right, and an alignment word replaces only its own axis, so the
        // last one for an axis wins. From the default 0x33, JUSTIFY_RIGHT and DROP_SHADOW_1 give
        // 0x132. Shadow bits are only ever added, even by JUSTIFY_NONE, and unknown words are
        // skipped.
        for (const char* word = parser.NextToken(); word != nullptr; word = parser.NextToken()) {
            auto named = [word](const char* name) { return Parser::EndsWith(word, name); };
            if (named("JUSTIFY_NONE"))
                mStyle &= ~(kHorizontalMask | kVerticalMask);
            else if (named("JUSTIFY_LEFT"))
                mStyle = (mStyle & ~kHorizontalMask) | kJustifyLeft;
            else if (named("JUSTIFY_RIGHT"))
                mStyle = (mStyle & ~kHorizontalMask) | kJustifyRight;
            else if (named("CENTER_X"))
                mStyle = (mStyle & ~kHorizontalMask) | kCenterX;
            else if (named("JUSTIFY_TOP"))
                mStyle = (mStyle & ~kVerticalMask) | kJustifyTop;
            else if (named("JUSTIFY_BOTTOM"))
                mStyle = (mStyle & ~kVerticalMask) | kJustifyBottom;
            else if (named("CENTER_Y"))
                mStyle = (mStyle & ~kVerticalMask) | kCenterY;
            else if (named("DROP_SHADOW_1"))
                mStyle |= kDropShadow1;
            else if (named("DROP_SHADOW_2"))
                mStyle |= kDropShadow2;
        }
    } else {
        return false;
    }
    return true;
}

void VStaticText::Write(std::ostream& out) const
{
    VComponent::Write(out);
    WriteText(out, mText);
    // The font is saved as its slot number, with -1 for none, and Read fetches it again from that
    // number.
    out << '\n' << mStyle << ' ' << (mFont != nullptr ? mFont->GetSlot() : -1);
    for (const uint32_t color : {mTextColor, mDisabledTextColor})
        WriteColor(out, color);
    out << '\n';
}

void VStaticText::Read(Parser& tokens)
{
    VComponent::Read(tokens);
    // The saved text is what the label showed, already looked up, so it is not treated as a key
    // here. The reads follow the order of Write.
    mText = tokens.ReadToken();
    mStyle = tokens.ReadUnsigned();
    int32_t slot = tokens.ReadInt();
    SetFont(FetchFont(slot));
    mTextColor = tokens.ReadColor();
    mDisabledTextColor = tokens.ReadColor();
}
