// The value mission scripts compute with: none, integer, float or text.
#pragma once

#include <cstdint>
#include <string>

struct ScriptValue {
    enum Type : int32_t { kNone = 0, kInteger = 1, kFloat = 2, kText = 3 };

    void SetInt(int32_t value)
    {
        mType = kInteger;
        mInt = value;
        mFloat = 0.0f;
        mText.clear();
    }
    void SetFloat(float value)
    {
        mType = kFloat;
        mInt = 0;
        mFloat = value;
        mText.clear();
    }
    void SetText(const std::string& text)
    {
        mType = kText;
        mInt = 0;
        mFloat = 0.0f;
        mText = text;
    }
    void SetTextFromChars(const char* text) { SetText(text != nullptr ? std::string(text) : std::string()); }
    void Assign(const ScriptValue& other) { *this = other; }
    void SetNone()
    {
        mType = kNone;
        mInt = 0;
        mFloat = 0.0f;
        mText.clear();
    }

    // Integer converted; 0.0 for text and none.
    float ToFloat() const
    {
        if (mType == kInteger)
            return float(mInt);
        return mType == kFloat ? mFloat : 0.0f;
    }
    // A float is true from 0.001 away from zero.
    bool ToBool() const
    {
        switch (mType) {
        case kInteger: return mInt != 0;
        case kFloat: return mFloat >= 0.001f || mFloat <= -0.001f;
        case kText: return !mText.empty();
        default: return false;
        }
    }
    // The index a value gives: its integer field, 0 for a float or a text.
    int32_t AsIndex() const { return mType == kFloat || mType == kText ? 0 : mInt; }

    int32_t mType = kNone;
    int32_t mInt = 0;
    float mFloat = 0.0f;
    // Kept when only the type changes, as a local's declared type does.
    std::string mText;
};
