// Word-wrapped text in a bitmap font, and the edit field: filters, caret, clipboard keys, files.
#pragma once

#include <vector>

#include "ui/VComponent.h"

class BitmapFont;

class VTextComponent : public VComponent {
public:
    // Style: horizontal justification in bits 0-3, vertical in bits 4-7, flags above.
    static constexpr uint32_t kJustifyLeft = 0x1;
    static constexpr uint32_t kJustifyRight = 0x2;
    static constexpr uint32_t kCenterX = 0x3;
    static constexpr uint32_t kHorizontalMask = 0xF;
    static constexpr uint32_t kJustifyTop = 0x10;
    static constexpr uint32_t kJustifyBottom = 0x20;
    static constexpr uint32_t kCenterY = 0x30;
    static constexpr uint32_t kVerticalMask = 0xF0;
    static constexpr uint32_t kNoBackground = 0x100;
    static constexpr uint32_t kHighlightOnMouseMove = 0x200;
    static constexpr uint32_t kPopUpMenu = 0x400;
    static constexpr uint32_t kHtml = 0x1000;
    static constexpr uint32_t kEditable = 0x10000;
    static constexpr uint32_t kReturnFinishes = 0x20000;
    static constexpr uint32_t kNumbersOnly = 0x40000;
    static constexpr uint32_t kIpAddress = 0x80000;
    static constexpr uint32_t kDropShadow1 = 0x100000;
    static constexpr uint32_t kDropShadow2 = 0x200000;
    static constexpr uint32_t kBackgroundWithBorder = 0x1000000;
    static constexpr uint32_t kMultistate = 0x2000000;

    // Extra values of event 24 with reportKeys.
    static constexpr int32_t kReportTyped = 1;
    static constexpr int32_t kReportArrowDown = 2;
    static constexpr int32_t kReportArrowUp = 3;
    // Half-period of the caret's blink, in milliseconds.
    static constexpr uint32_t kCaretBlink = 400;
    // Longest text a component holds, from a file, a saved tree or the game.
    static constexpr int kMaxTextLength = 1 << 20;

    VTextComponent() = default;
    ~VTextComponent() override;

    const String& GetClassName() const override;
    // ENABLED, KEY_TARGET and CLIP_CHILDREN; insets 1, 1, 3, 0.
    bool Init() override;
    // The face takes no colour key.
    void ApplyColorKey() override {}
    // Also 32: the event's text becomes the text.
    bool ProcessEvent(const ui::Event& event) override;
    void Notify(bool on, int slot) override;
    bool OnMouseButton(const ui::Event& event) override;
    bool OnDoubleClick(const ui::Event& event) override;
    bool OnMouseEnter(const ui::Event& event) override;
    bool OnMouseLeave(const ui::Event& event) override;
    bool OnChar(const ui::Event& event) override;
    bool OnKeyDown(const ui::Event& event) override;
    bool OnKeyUp(const ui::Event& event) override;
    void DrawSurface(Surface* target) override;
    void DrawContent(Surface* target) override;
    void DrawBackground(Surface* target) override;
    void Write(std::ostream& out) const override;
    void Read(Parser& tokens) override;
    bool ParseProperty(const char* line, int index, int extra) override;
    bool IsEditable() const override { return (mStyle & kEditable) != 0; }

    // Cut to maxChars.
    void SetText(const char* text);
    void Clear();
    void DeleteLastChar();
    // At most the text's length in; nothing past maxChars.
    void InsertText(const char* text, int position);
    // A file of the data tree; each line break starts a line.
    void LoadFile(const char* fileName);
    // Takes the font (owned); the line height follows it.
    void SetFont(BitmapFont* font);
    // One style word's bits: the justification words set their field, the rest are ORed in.
    void AddStyle(uint32_t bits);
    void SetInsets(int left, int right, int top, int bottom);
    // The line table of the text for the current width, insets and font.
    void LayoutLines(const String& text);

    const String& GetText() const { return mText; }
    uint32_t GetStyle() const { return mStyle; }
    BitmapFont* GetFont() const { return mFont; }
    int32_t GetFontIndex() const { return mFontIndex; }
    const std::vector<int32_t>& GetLineStarts() const { return mLineStarts; }
    int32_t GetLineHeight() const { return mLineHeight; }
    int32_t GetCursor() const { return mCursor; }
    int32_t GetCaretX() const { return mCaretX; }
    int32_t GetMaxChars() const { return mMaxChars; }
    void SetMaxChars(int32_t maxChars) { mMaxChars = maxChars < 0 ? -1 : maxChars; }
    // A masked field (a password) draws '*' for each character and copies nothing to the clipboard.
    void SetMasked(bool on);
    bool IsMasked() const { return mMasked; }
    bool GetReportKeys() const { return mReportKeys; }
    void SetReportKeys(bool on) { mReportKeys = on; }
    bool IsCaretOn() const { return mCaretPhase; }
    uint32_t GetTextColor() const { return mTextColor; }
    void SetTextColor(uint32_t color) { mTextColor = color; }
    uint32_t GetHighlightColor() const { return mHighlightColor; }
    uint32_t GetDisableColor() const { return mDisableColor; }
    int GetInsetLeft() const { return mInsetLeft; }
    int GetInsetRight() const { return mInsetRight; }
    int GetInsetTop() const { return mInsetTop; }
    int GetInsetBottom() const { return mInsetBottom; }

private:
    // Whether a typed or pasted character gets past the field's filter.
    bool Accepts(char c) const;
    // The table holds at least the first line's start and the text's end.
    void EnsureLineTable();
    // One line from its start point, justified, shadowed and coloured.
    void DrawLine(Surface* target, const char* line, int x, int y);
    int InnerWidth() const;
    void Report(int32_t value, int32_t extra);
    // Widths as drawn: a masked field's characters all take the width of '*'.
    int CharWidth(char c) const;
    int64_t StringWidth(const char* text) const;
    // The text as drawn: the text itself, or as many '*' in the mask buffer.
    const char* Shown(const char* text, size_t length);

    String mText{""};
    uint32_t mStyle = 0;
    BitmapFont* mFont = nullptr; // owned
    int32_t mFontIndex = -1;
    // Dark on the light field an entry fills, light on the dark one of a disabled entry.
    uint32_t mTextColor = 0x000000;
    uint32_t mDisableColor = 0xA0A0A0;
    uint32_t mHighlightColor = 0x1010FF;
    uint32_t mSpareColor = 0;
    uint32_t mDrawColor = 0;
    uint32_t mBorderColor = 0;
    int32_t mInsetLeft = 0, mInsetRight = 0, mInsetTop = 0, mInsetBottom = 0;
    int32_t mLineHeight = 0;
    bool mHasFocus = true;
    bool mCaretPhase = true;
    bool mReportKeys = false;
    bool mMasked = false;
    std::string mMaskBuffer;
    int32_t mCaretX = 0;
    int32_t mCursor = -1;
    int32_t mMaxChars = -1;
    uint32_t mCaretTime = 0;
    std::vector<int32_t> mLineStarts{0};
};
