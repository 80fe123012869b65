// The drop-down choice: a text-area button, an arrow, a pop-up list box and an optional picture.
#pragma once

#include <vector>

#include "ui/VContainer.h"

class VButton;
class VTextBtnBox;

class VDropDownListBox : public VContainer {
public:
    VDropDownListBox() = default;
    ~VDropDownListBox() override = default;

    const String& GetClassName() const override;
    // VISIBLE, CLIP_VISIBLE and OPAQUE, without the container's CLIP_CHILDREN.
    bool Init() override;
    // Finds the parts and loads the pictures.
    void ApplyColorKey() override;
    void Enable(bool on) override;
    bool HandleEvent(const ui::Event& event) override;
    bool OnMouseButton(const ui::Event& event) override;
    bool OnMouseButtonUp(const ui::Event& event) override;
    bool OnMouseEnter(const ui::Event& event) override;
    bool OnMouseLeave(const ui::Event& event) override;
    bool OnChar(const ui::Event& event) override;
    // Its own rectangle, else its parts: an open list below it is hit.
    VComponent* HitTest(int x, int y) override;
    // The open list last, over everything.
    void DrawChildren(Surface* target) override;
    bool ParseProperty(const char* line, int index, int extra) override;

    void SetOpen(bool on);
    bool IsOpen() const { return mIsOpen; }
    // Whether the widget is this list or one of its parts (its field, its arrow, the rows of its box).
    bool Holds(const VComponent* widget) const;
    // Closes every open list under the widget (itself, or at any depth) that does not hold the
    // pressed widget; null for a press on no list at all.
    static void CloseOpenListsOutside(VComponent* widget, const VComponent* pressed);
    // The items are the rows of the box, or, when the box has a slider, its entries: as many as
    // are added, the slider bringing each into a row. An item is chosen by its place among them.
    // Shows an item as the one chosen (scrolled into view), a value set from elsewhere: the field,
    // the marked row and the picture follow; an open list stays open and no event goes out.
    void SelectEntry(int item);
    // The chosen item, -1 for none.
    int GetSelectedIndex() const;
    int GetItemCount() const;
    // The first item of the text, -1 for none or an empty text.
    int FindRow(const char* text) const;
    // Into the first empty row, false when none is empty; after the last entry of a box with a
    // slider.
    bool AddItem(const char* text);
    void ClearItems();

    VButton* GetTextArea() const { return mTextArea; }
    VButton* GetArrow() const { return mArrow; }
    VTextBtnBox* GetBox() const { return mBox; }
    VComponent* GetGraphic() const { return mGraphic; }
    VButton* GetSelectedRow() const { return mSelectedRow; }
    const std::vector<String>& GetGraphicNames() const { return mGraphicNames; }

private:
    // The box has a slider: its entries are the items.
    bool Scrolls() const;
    // The field, the marked row and the picture show the box's chosen item.
    void ShowChoice();
    // The player's click on a row: shown, and the list closes.
    void ApplyChoice();
    void GraphicToTop();
    // The part under the event's point, if it is that part.
    static bool Hits(VComponent* part, const ui::Event& event);

    std::vector<String> mGraphicNames;
    VButton* mTextArea = nullptr; // children
    VButton* mArrow = nullptr;
    VTextBtnBox* mBox = nullptr;
    VButton* mSelectedRow = nullptr;
    VComponent* mGraphic = nullptr;
    bool mIsOpen = false;
};
