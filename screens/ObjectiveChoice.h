// Up to three objectives of the local force behind three buttons that act as one choice, the
// chosen one's text shown word-wrapped (the mission brief and the in-game objectives dialog).
#pragma once

#include <array>

#include "core/String.h"

class VButton;
class VComponent;
class VTextBtnBox;

class ObjectiveChoice {
public:
    static constexpr int kCount = 3;

    // Any of them may be null; a missing one is skipped.
    void Bind(const std::array<VButton*, kCount>& buttons, VTextBtnBox* text);
    // Reads the first three objectives of the local force, presses the first button and shows its
    // text; a button without a text is released and disabled.
    void Fill();
    // A press of one of the buttons shows its objective and releases the other enabled ones;
    // false for any other source.
    bool OnPressed(const VComponent* source);
    const String& GetText(int i) const;

private:
    void Show(int i);

    std::array<VButton*, kCount> mButtons{}; // the screen's children
    VTextBtnBox* mText = nullptr;
    std::array<String, kCount> mTexts{String(""), String(""), String("")};
};
