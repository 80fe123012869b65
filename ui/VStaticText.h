// A one-line text label drawn with a bitmap font, aligned in its rectangle, with an optional shadow.
#pragma once

#include "common/renderer/BitmapFont.h"
#include "ui/VComponent.h"

class VStaticText : public VComponent {
public:
    // Style: horizontal alignment in the low four bits, vertical in the next four, shadows above.
    static constexpr uint32_t kJustifyLeft = 0x1;
    static constexpr uint32_t kJustifyRight = 0x2;
    static constexpr uint32_t kCenterX = 0x3;
    static constexpr uint32_t kHorizontalMask = 0xF;
    static constexpr uint32_t kJustifyTop = 0x10;
    static constexpr uint32_t kJustifyBottom = 0x20;
    static constexpr uint32_t kCenterY = 0x30;
    static constexpr uint32_t kVerticalMask = 0xF0;
    static constexpr uint32_t kDropShadow1 = 0x100;
    static constexpr uint32_t kDropShadow2 = 0x200;
    static constexpr uint32_t kDefaultStyle = kCenterX | kCenterY;
    static constexpr uint32_t kDefaultTextColor = 0xFFFFFF;
    static constexpr uint32_t kDefaultDisabledTextColor = 0x323232;

    VStaticText();
    ~VStaticText() override;

    const String& GetClassName() const override;
    // Also sets ENABLED.
    bool Init() override;
    // With a font, a width or height of 0 becomes the text's width or the font's cell height.
    void ApplyColorKey() override;
    // Also 33: the text becomes the event's text.
    bool ProcessEvent(const ui::Event& event) override;
    void DrawContent(Surface* target) override;
    // Also the text, the style, the font's slot in the font manager and both colours.
    void Write(std::ostream& out) const override;
    void Read(Parser& tokens) override;
    bool ParseProperty(const char* line, int index, int extra) override;

    const String& GetText() const { return mText; }
    void SetText(const char* text) { mText = text != nullptr ? text : ""; }
    uint32_t GetStyle() const { return mStyle; }
    void SetStyle(uint32_t style) { mStyle = style; }
    // Takes the font (owned: released and deleted with the label or the next font).
    void SetFont(BitmapFont* font);
    BitmapFont* GetFont() const { return mFont; }
    uint32_t GetTextColor() const { return mTextColor; }
    uint32_t GetDisabledTextColor() const { return mDisabledTextColor; }

private:
    String mText;
    uint32_t mStyle = kDefaultStyle;
    BitmapFont* mFont = nullptr; // owned
    // The text and its shadow as last drawn.
    FontCaption mCaption;
    FontCaption mShadow;
    uint32_t mTextColor = kDefaultTextColor;
    uint32_t mDisabledTextColor = kDefaultDisabledTextColor;
};
