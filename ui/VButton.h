// The push button: two labels, style bits, a four-frame face, hotkey marker, click sound and colours.
#pragma once

#include "common/renderer/BitmapFont.h"
#include "ui/VComponent.h"

class VButton : public VComponent {
public:
    // Style bits ("set_style" words).
    static constexpr uint32_t kToggle = 0x1;
    static constexpr uint32_t kRadio = 0x2;
    static constexpr uint32_t kSticky = 0x4;
    static constexpr uint32_t kBlink = 0x8;
    static constexpr uint32_t kHighlightOnMouseMove = 0x10;
    static constexpr uint32_t kNoBackground = 0x20;
    static constexpr uint32_t kTextAsLabel = 0x40;
    static constexpr uint32_t kEmpty = 0x80;
    static constexpr uint32_t kDropShadow1 = 0x100;
    static constexpr uint32_t kDropShadow2 = 0x200;
    static constexpr uint32_t kCoolBackground = 0x10000000;
    static constexpr uint32_t kVerticalText = 0x20000000;
    static constexpr uint32_t kNoMouseClick = 0x40000000;

    // The state field: normal, pressed (a toggle: on), highlighted, disabled.
    static constexpr int32_t kStateNormal = 0;
    static constexpr int32_t kStatePressed = 1;
    static constexpr int32_t kStateHighlighted = 2;
    static constexpr int32_t kStateDisabled = 3;

    VButton() = default;
    ~VButton() override;

    const String& GetClassName() const override;
    // ENABLED and TAB_TARGET, state 0.
    bool Init() override;
    // The face takes no colour key.
    void ApplyColorKey() override {}
    // Also derives the state from the changed bits.
    void SetAttributes(uint32_t mask, bool on) override;
    void Enable(bool on) override;
    // Also 27 and 28, the blink flags.
    bool ProcessEvent(const ui::Event& event) override;
    // The active slot highlights; a toggle follows its own radio group's slot.
    void Notify(bool on, int slot) override;
    void OnDrop(VComponent* what) override;
    bool OnMouseButton(const ui::Event& event) override;
    bool OnMouseButtonUp(const ui::Event& event) override;
    bool OnDoubleClick(const ui::Event& event) override;
    bool OnMouseEnter(const ui::Event& event) override;
    bool OnMouseLeave(const ui::Event& event) override;
    void DrawSurface(Surface* target) override;
    void DrawContent(Surface* target) override;
    void DrawBackground(Surface* target) override;
    void Write(std::ostream& out) const override;
    void Read(Parser& tokens) override;
    bool ParseProperty(const char* line, int index, int extra) override;
    virtual void DrawText(Surface* target, const String& text);

    // Toggle buttons only.
    void SetPressed(bool on);
    bool IsOn() const { return IsToggle() && mState == kStatePressed; }
    void SwapTexts();
    // The text without its first '~', whose following character becomes the hotkey.
    String ExtractHotkey(const String& text);

    const String& GetText() const { return mText; }
    void SetText(const char* text) { mText = text != nullptr ? text : ""; }
    const String& GetText2() const { return mText2; }
    void SetText2(const char* text) { mText2 = text != nullptr ? text : ""; }
    uint32_t GetStyle() const { return mStyle; }
    void SetStyle(uint32_t style) { mStyle = style; }
    // Takes the font (owned).
    void SetFont(BitmapFont* font);
    BitmapFont* GetFont() const { return mFont; }
    int32_t GetFontIndex() const { return mFontIndex; }
    char GetHotkeyChar() const { return mHotkeyChar; }
    int32_t GetHotkeyPos() const { return mHotkeyPos; }
    int32_t GetLabelWidth() const { return mLabelWidth; }
    int32_t GetLabelOffset() const { return mLabelOffset; }
    bool IsBlinkOn() const { return mBlinkOn != 0; }
    uint32_t GetTextColor() const { return mTextColor; }
    // A packed 0x00BBGGRR colour, as "set_text_color" stores it.
    void SetTextColor(uint32_t color) { mTextColor = color; }
    uint32_t GetHighlightColor() const { return mHighlightColor; }
    void SetHighlightColor(uint32_t color) { mHighlightColor = color; }
    uint32_t GetPressedColor() const { return mPressedColor; }
    uint32_t GetDisableColor() const { return mDisableColor; }
    uint32_t GetBackgroundColor() const { return mBackgroundColor; }

protected:
    bool IsToggle() const { return (mStyle & kToggle) != 0; }
    // Enabled and answering the mouse.
    bool TakesMouse() const { return TestAttributes(kEnabled) && (mStyle & kNoMouseClick) == 0; }
    // The label's colour as drawn: the state's, or black or white where that would not show on
    // the button's own fill.
    uint32_t LabelColor() const;
    uint32_t StateLabelColor() const;
    // The colour a button without a face fills its rectangle with in its state.
    uint32_t StateFillColor() const;
    // A press's click sound (not while the meta key is down) and its look: a plain button goes
    // down, a toggle on, a radio toggle over.
    void PlayClickSound();
    void ShowPressed();

    String mText{""};
    String mText2{""};
    uint32_t mStyle = 0;
    BitmapFont* mFont = nullptr; // owned
    // The label and its shadow as last drawn.
    FontCaption mCaption;
    FontCaption mShadow;
    int32_t mFontIndex = -1;
    char mHotkeyChar = 0;
    int32_t mHotkeyPos = 0;
    int32_t mLabelWidth = 0;
    int32_t mLabelOffset = 0;
    uint8_t mBlinkOn = 0;
    uint8_t mBlinkPhase = 0;
    uint32_t mTextColor = 0x35EDFF;
    uint32_t mHighlightColor = 0xFFFFFF;
    uint32_t mPressedColor = 0x1010FF;
    uint32_t mDisableColor = 0x808080;
    uint32_t mBackgroundColor = 0x323232;
};
