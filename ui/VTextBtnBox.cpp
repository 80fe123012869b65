// Text button boxes: rows, entries, selection, scrolling and wrapped texts.
#include "ui/VTextBtnBox.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/renderer/BitmapFont.h"
#include "ui/VButton.h"
#include "ui/VSlider.h"
#include "ui/WidgetManager.h"

namespace {

constexpr const char* kRowPrefix = "TextBtn";
constexpr size_t kRowPrefixLength = 7;

bool IsTrailingSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Lower-cased by range, trailing white space removed but never the first character.
std::string Comparable(const char* text)
{
    std::string result = text != nullptr ? text : "";
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    while (result.size() > 1 && IsTrailingSpace(result.back()))
        result.pop_back();
    return result;
}

} // namespace

const String& VTextBtnBox::GetClassName() const
{
    static const String kName("VTextBtnBox");
    return kName;
}

bool VTextBtnBox::Init()
{
    return VComponent::Init();
}

void VTextBtnBox::ApplyColorKey()
{
    VComponent::ApplyColorKey();
    mSlider = dynamic_cast<VSlider*>(FindOptionalChild("TextSlider"));
    mButtonCount = 0;
    for (int i = 0; i < GetChildCount(); ++i) {
        const VComponent* child = GetChild(i);
        if (child != nullptr && child->GetClassName() == "VButton" && child->GetName().GetText() != nullptr &&
            std::strncmp(child->GetName().GetText(), kRowPrefix, kRowPrefixLength) == 0)
            ++mButtonCount;
    }
}

const String& VTextBtnBox::GetEntry(int index) const
{
    static const String kEmpty("");
    return index >= 0 && index < GetEntryCount() ? mEntries[size_t(index)] : kEmpty;
}

VButton* VTextBtnBox::RowButton(int row) const
{
    return dynamic_cast<VButton*>(GetChild(row));
}

int VTextBtnBox::RowFromName(const String& name) const
{
    const char* text = name.GetText();
    if (text == nullptr || std::strncmp(text, kRowPrefix, kRowPrefixLength) != 0)
        return -1;
    const char* digits = text + kRowPrefixLength;
    int64_t number = 0;
    if (*digits == '\0')
        return -1;
    for (const char* at = digits; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9' || number > mButtonCount)
            return -1;
        number = number * 10 + (*at - '0');
    }
    return number >= 1 && number <= mButtonCount ? int(number - 1) : -1;
}

void VTextBtnBox::Select(int row)
{
    const VComponent* kept = GetChild(row);
    for (int i = 0; i < GetChildCount(); ++i)
        if (VComponent* child = GetChild(i); child != kept && child->GetClassName() == "VButton")
            child->SetAttributes(kPressed, false);
    // Only a row: the child past the last row is the slider or nothing, and reading never grows
    // the list.
    if (row < 0 || row >= mButtonCount)
        return;
    if (VButton* button = RowButton(row)) {
        mSelectedButton = button;
        button->SetAttributes(kPressed, true);
    }
    mSelectedEntry = mTop + row;
}

int VTextBtnBox::GetSelectedIndex() const
{
    return mSelectedButton != nullptr ? RowFromName(mSelectedButton->GetName()) : -1;
}

String VTextBtnBox::GetSelectedText() const
{
    if (mSelectedButton != nullptr && mSelectedButton->GetState() == VButton::kStatePressed)
        return mSelectedButton->GetText();
    return String("");
}

String VTextBtnBox::GetButtonText(int row) const
{
    const VButton* button = RowButton(row);
    return button != nullptr ? button->GetText() : String("");
}

void VTextBtnBox::SetButtonText(const char* text, int row)
{
    if (row < 0 || row >= mButtonCount)
        return;
    if (VButton* button = RowButton(row)) {
        button->SetText(text);
        button->Invalidate();
    }
}

void VTextBtnBox::ClearButtonText(int row)
{
    SetButtonText("", row);
}

int VTextBtnBox::FindFirstEmpty() const
{
    for (int row = 0; row < mButtonCount; ++row)
        if (GetButtonText(row).Length() == 0)
            return row;
    return -1;
}

int VTextBtnBox::CountFilledRows() const
{
    int filled = 0;
    for (int row = 0; row < mButtonCount; ++row)
        if (GetButtonText(row).Length() > 0)
            ++filled;
    return filled;
}

void VTextBtnBox::Clear()
{
    for (int row = 0; row < mButtonCount; ++row)
        ClearButtonText(row);
    mEntries.clear();
    // Nothing is left to scroll: entries added again start in the first row, and the slider goes
    // no further than they do.
    mTop = 0;
    if (mSlider != nullptr) {
        // Quietly: the rows are already empty, and a refresh would touch the rows' state.
        mSlider->SetRange(mSlider->GetMinimum(), mSlider->GetMinimum());
        mSlider->SetValueQuiet(mSlider->GetMinimum());
        mSlider->SyncRelativePosition(true);
        mSlider->Invalidate();
    }
}

void VTextBtnBox::AddEntry(const char* text)
{
    mEntries.emplace_back(text != nullptr ? text : "");
    const int64_t count = int64_t(mEntries.size());
    if (count > mButtonCount && mSlider != nullptr) {
        // The range ends at n - 2, not n - rows: screens scroll the last entries up that far.
        const int32_t value = mSlider->GetValue();
        mSlider->SetRange(0, int32_t(std::min<int64_t>(count - 2, INT32_MAX)));
        if (mButtonCount + int64_t(value) < count) {
            mTop = int(count - mButtonCount);
            mSlider->SetValue(mTop);
        } else {
            mSlider->SetValue(value);
        }
        return;
    }
    Refresh();
}

void VTextBtnBox::ResetScroll()
{
    if (mSlider != nullptr)
        mSlider->SetValue(mSlider->GetMinimum());
    mTop = 0;
}

void VTextBtnBox::Refresh()
{
    for (int row = 0; row < mButtonCount; ++row) {
        const int64_t entry = int64_t(mTop) + row;
        SetButtonText(entry >= 0 && entry < GetEntryCount() ? mEntries[size_t(entry)].GetText() : "", row);
    }
    // A chosen entry the list no longer holds is shown on no row: an empty row never shows chosen.
    const int64_t row = mSelectedEntry < GetEntryCount() ? int64_t(mSelectedEntry) - mTop : -1;
    Select(int(std::clamp<int64_t>(row, INT32_MIN, INT32_MAX)));
}

bool VTextBtnBox::ContainsEntry(const char* text) const
{
    const std::string wanted = Comparable(text);
    for (const String& entry : mEntries)
        if (Comparable(entry.GetText()) == wanted)
            return true;
    return false;
}

void VTextBtnBox::SetWrappedText(const char* text)
{
    Clear();
    const VButton* row = RowButton(0);
    const BitmapFont* font = row != nullptr ? row->GetFont() : nullptr;
    if (font == nullptr)
        return;
    const int64_t lineWidth = row->GetWidth();
    const std::string whole = text != nullptr ? text : "";
    size_t start = 0;
    int64_t sum = 0;
    for (size_t at = start; at < whole.size();) {
        sum += font->GetCharWidth(whole[at]);
        if (sum <= lineWidth) {
            ++at;
            continue;
        }
        size_t blank = at + 1;
        for (size_t k = at + 1; k-- > start;)
            if (whole[k] == ' ') {
                blank = k;
                break;
            }
        size_t next = 0;
        if (blank <= at) {
            AddEntry(whole.substr(start, blank - start).c_str());
            next = blank + 1;
        } else {
            // Every line takes at least one character, even one glyph wider than the row.
            const size_t end = at > start ? at : start + 1;
            AddEntry(whole.substr(start, end - start).c_str());
            next = end;
        }
        start = at = next;
        sum = 0;
    }
    if (start < whole.size())
        AddEntry(whole.substr(start).c_str());
    ResetScroll();
}

void VTextBtnBox::ScrollTo(int entry)
{
    const int count = GetEntryCount();
    if (entry < 0 || entry >= count)
        return;
    // The window is the box's own rows, so that the entry lands in one of them and shows chosen.
    const int rows = std::max(mButtonCount, 1);
    const int window = entry < rows ? 0 : std::min(entry, count - rows);
    mTop = window;
    mSelectedEntry = entry;
    if (mSlider != nullptr)
        mSlider->SetValue(entry);
    // A slider whose range stops short of the entry leaves it in the window all the same.
    if (entry < mTop || entry - mTop >= rows)
        mTop = window;
    Refresh();
}

void VTextBtnBox::ClearSelection()
{
    mSelectedEntry = -1;
    mSelectedButton = nullptr;
    for (int row = 0; row < mButtonCount; ++row)
        if (VButton* button = RowButton(row))
            button->SetAttributes(kPressed, false);
    Invalidate();
}

void VTextBtnBox::SetEntryText(int index, const char* text)
{
    if (index < 0 || index >= GetEntryCount())
        return;
    mEntries[size_t(index)] = text != nullptr ? text : "";
    Refresh();
}

bool VTextBtnBox::HandleEvent(const ui::Event& event)
{
    if (event.mType == ui::kEventValueChanged && event.mSource != nullptr && event.mSource->GetName() == "TextSlider") {
        if (mSlider != nullptr)
            mTop = mSlider->GetValue();
        Refresh();
        return true;
    }
    if (event.mType == ui::kEventPressed && event.mSource != nullptr) {
        const int row = RowFromName(event.mSource->GetName());
        if (row >= 0 && GetButtonText(row).Length() == 0) {
            // A row that shows nothing is no choice: it lets go of the press, the chosen entry and
            // its row stay as they were, and the parent hears of no change.
            event.mSource->SetAttributes(kPressed, false);
            event.mSource->Invalidate();
            return true;
        }
        if (row >= 0)
            Select(row);
        if (mParent != nullptr)
            mParent->HandleEvent(ui::Event(ui::kEventPressed, 0, 0, this));
        if (row >= 0)
            return true;
        return VContainer::HandleEvent(event);
    }
    if (event.mType == ui::kEventDoubleClick && mParent != nullptr)
        mParent->HandleEvent(ui::Event(ui::kEventDoubleClick, 0, 0, this));
    return VContainer::HandleEvent(event);
}

bool VTextBtnBox::OnChar(const ui::Event& event)
{
    if (event.mType != ui::kEventChar || event.mA != 27)
        return false;
    GiveSlotsToParent(false);
    return true;
}

void VTextBtnBox::Draw(Surface* target)
{
    VContainer::Draw(target);
    if (mSelectedButton != nullptr && TestAttributes(kVisible))
        mSelectedButton->Draw(target);
}

void VTextBtnBox::DrawChildren(Surface* target)
{
    if (!TestAttributes(kVisible))
        return;
    for (int i = 0; i < GetChildCount(); ++i)
        if (VComponent* child = GetChild(i); child->GetState() == VButton::kStateHighlighted) {
            if (GetDrawOrder().empty() || GetDrawOrder().back() != i)
                BringToTop(child);
            break;
        }
    VContainer::DrawChildren(target);
}
