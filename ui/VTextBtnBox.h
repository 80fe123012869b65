// The scrolling list: a column of "TextBtn" rows showing a window of entries, moved by "TextSlider".
#pragma once

#include <vector>

#include "ui/VContainer.h"

class VButton;
class VSlider;

class VTextBtnBox : public VContainer {
public:
    VTextBtnBox() = default;
    ~VTextBtnBox() override = default;

    const String& GetClassName() const override;
    // VISIBLE, CLIP_VISIBLE and OPAQUE, without the container's CLIP_CHILDREN.
    bool Init() override;
    // Finds the slider and counts the rows.
    void ApplyColorKey() override;
    bool HandleEvent(const ui::Event& event) override;
    bool OnChar(const ui::Event& event) override;
    // The selected row again, on top.
    void Draw(Surface* target) override;
    void DrawChildren(Surface* target) override;

    // The row of a "TextBtn" name, -1 for any other.
    int RowFromName(const String& name) const;
    void Select(int row);
    int GetSelectedIndex() const;
    String GetSelectedText() const;
    String GetButtonText(int row) const;
    void SetButtonText(const char* text, int row);
    void ClearButtonText(int row);
    int FindFirstEmpty() const;
    int CountFilledRows() const;
    // Every row emptied and every entry removed.
    void Clear();
    void AddEntry(const char* text);
    void ResetScroll();
    // The rows from the entries, from top on.
    void Refresh();
    // Case and trailing white space ignored.
    bool ContainsEntry(const char* text) const;
    void SetWrappedText(const char* text);
    void ScrollTo(int entry);
    // No entry selected and no row pressed.
    void ClearSelection();
    // Replaces an entry (one outside the list is ignored), then refreshes.
    void SetEntryText(int index, const char* text);

    int GetButtonCount() const { return mButtonCount; }
    VButton* GetSelectedButton() const { return mSelectedButton; }
    VSlider* GetSlider() const { return mSlider; }
    int GetTop() const { return mTop; }
    int GetSelectedEntry() const { return mSelectedEntry; }
    int GetEntryCount() const { return int(mEntries.size()); }
    const String& GetEntry(int index) const;

private:
    // The child at a row's index when it is a button.
    VButton* RowButton(int row) const;

    int mButtonCount = 0;
    VButton* mSelectedButton = nullptr; // children
    VSlider* mSlider = nullptr;
    std::vector<String> mEntries;
    int mTop = 0;
    int mSelectedEntry = -1;
};
