// Drop-down lists: the parts, opening and choosing, mouse routing, drawing order and pictures.
#include "ui/VDropDownListBox.h"

#include "common/renderer/Renderer.h"
#include "ui/Parser.h"
#include "ui/VButton.h"
#include "ui/VTextBtnBox.h"
#include "ui/WidgetManager.h"

// Runs a drop-down choice as a container whose parts are children found by name. ApplyColorKey has
// to run once the children exist, since it fills the pointers the other methods work through. A
// press on the field or the arrow toggles the list; a press reported by the box goes through
// ApplyChoice, which shows the choice and closes the list, and the parent is then told with this
// widget as the source. SelectEntry shows a choice in the same way but sends no event. The box
// holds the selection itself, and Scrolls decides whether items are its rows or its entries.
const String& VDropDownListBox::GetClassName() const
{
    static const String kName("VDropDownListBox");
    return kName;
}

// Goes past VContainer::Init on purpose: with kClipChildren set, a box opening below the field
// would be clipped to this widget's own rectangle.
bool VDropDownListBox::Init()
{
    return VComponent::Init();
}

void VDropDownListBox::ApplyColorKey()
{
    VComponent::ApplyColorKey();
    SetAttributes(kEnabled, true);
    // The box and the field are looked up with FindChild, which can report a miss; the arrow and
    // the picture are optional. The casts give null for a child of another class, which then
    // counts as absent.
    mBox = dynamic_cast<VTextBtnBox*>(FindChild("DDBox"));
    mTextArea = dynamic_cast<VButton*>(FindChild("TextAreaBtn"));
    mArrow = dynamic_cast<VButton*>(FindOptionalChild("DDArrowButton"));
    if (mBox != nullptr)
        mBox->Show(mIsOpen);
    // The field starts with the text of the first row, but nothing is selected by this.
    if (mBox != nullptr && mTextArea != nullptr && mBox->CountFilledRows() > 0)
        mTextArea->SetText(mBox->GetButtonText(0).GetText());
    mGraphic = FindOptionalChild("DDGraphic");
    // Loaded now, so that later choices find them in the renderer's cache.
    for (const String& name : mGraphicNames)
        gRenderer.GetSurface(name.GetText(), 0);
}

// BringToTop also invalidates the picture, so it is repainted over the field.
void VDropDownListBox::GraphicToTop()
{
    if (mGraphic != nullptr)
        BringToTop(mGraphic);
}

void VDropDownListBox::SetOpen(bool on)
{
    mIsOpen = on;
    if (mBox != nullptr)
        mBox->Show(on);
    GraphicToTop();
}

// True implies that mBox is not null, which is why callers use it afterwards without a test.
bool VDropDownListBox::Scrolls() const
{
    return mBox != nullptr && mBox->GetSlider() != nullptr;
}

// Needs both mBox and mTextArea; the callers check them. The choice is read back from the box, so
// the box must have been changed first.
void VDropDownListBox::ShowChoice()
{
    mTextArea->SetText(Scrolls() ? mBox->GetEntry(mBox->GetSelectedEntry()).GetText()
                                 : mBox->GetSelectedText().GetText());
    mTextArea->Invalidate();
    mSelectedRow = mBox->GetSelectedButton();
    // An open list shows the row marked anew.
    if (mIsOpen)
        mBox->Invalidate();
    if (mGraphic == nullptr)
        return;
    const int item = GetSelectedIndex();
    // With no item chosen, or an item beyond the listed names, the picture stays as it was: with
    // three names, item 3 changes nothing.
    if (item >= 0 && item < int(mGraphicNames.size()))
        mGraphic->SetSurface(gRenderer.GetSurface(mGraphicNames[size_t(item)].GetText(), 0));
    GraphicToTop();
}

void VDropDownListBox::ApplyChoice()
{
    // Comes first, while mIsOpen is still true, so the box is invalidated before it is hidden.
    ShowChoice();
    mIsOpen = false;
    mBox->Show(false);
}

void VDropDownListBox::SelectEntry(int item)
{
    // An item out of range leaves the present choice alone.
    if (mBox == nullptr || mTextArea == nullptr || item < 0 || item >= GetItemCount())
        return;
    if (Scrolls())
        mBox->ScrollTo(item);
    else
        mBox->Select(item);
    // The value came from elsewhere (a message, a script, the screen's own refresh): a list the
    // player has open stays open under his hand, or his click would land on what lies beneath it.
    ShowChoice();
}

int VDropDownListBox::GetSelectedIndex() const
{
    if (mBox == nullptr || mBox->GetSelectedIndex() < 0)
        return -1;
    // The entry stays the choice while the slider moves its row out of view.
    return Scrolls() ? mBox->GetSelectedEntry() : mBox->GetSelectedIndex();
}

// Without a slider empty rows count too, since AddItem and ClearItems only fill and blank the
// rows: a box of eight rows with three filled has eight items.
int VDropDownListBox::GetItemCount() const
{
    if (mBox == nullptr)
        return 0;
    return Scrolls() ? mBox->GetEntryCount() : mBox->GetButtonCount();
}

int VDropDownListBox::FindRow(const char* text) const
{
    // An empty text is refused because it would match a blank row.
    if (mBox == nullptr || text == nullptr || text[0] == '\0')
        return -1;
    for (int item = 0; item < GetItemCount(); ++item)
        if ((Scrolls() ? mBox->GetEntry(item) : mBox->GetButtonText(item)) == text)
            return item;
    return -1;
}

bool VDropDownListBox::AddItem(const char* text)
{
    if (Scrolls()) {
        mBox->AddEntry(text);
        return true;
    }
    const int row = mBox != nullptr ? mBox->FindFirstEmpty() : -1;
    if (row < 0)
        return false;
    mBox->SetButtonText(text, row);
    return true;
}

// Only the box is emptied. The field and the picture keep what they show until another choice is
// shown or the list is disabled.
void VDropDownListBox::ClearItems()
{
    if (mBox == nullptr)
        return;
    if (Scrolls()) {
        mBox->Clear();
        mBox->ClearSelection();
        return;
    }
    for (int row = 0; row < mBox->GetButtonCount(); ++row)
        mBox->ClearButtonText(row);
}

void VDropDownListBox::Enable(bool on)
{
    // Without this return, a repeated disable would blank the field and picture again, even if
    // they had been set since.
    if (TestAttributes(kEnabled) == on)
        return;
    SetAttributes(kEnabled, on);
    if (TestAttributes(kVisible))
        Invalidate();
    // Disabling blanks the field and the picture, and enabling does not bring them back: the
    // caller has to show a choice again, for example with SelectEntry.
    if (!on) {
        // Its rows take no choice now.
        if (mIsOpen)
            SetOpen(false);
        if (mTextArea != nullptr)
            mTextArea->SetText("");
        if (mGraphic != nullptr)
            mGraphic->SetSurface(nullptr);
    }
    if (mTextArea != nullptr)
        mTextArea->Enable(on);
    if (mArrow != nullptr)
        mArrow->Enable(on);
}

bool VDropDownListBox::HandleEvent(const ui::Event& event)
{
    const String* source = event.mSource != nullptr ? &event.mSource->GetName() : nullptr;
    // Parts are recognised by name, the same names ApplyColorKey looks up, so a renamed child
    // would no longer react.
    if (event.mType == ui::kEventPressed && source != nullptr &&
        (*source == "DDArrowButton" || *source == "TextAreaBtn")) {
        SetOpen(!mIsOpen);
    } else if (event.mType == ui::kEventPressed && source != nullptr && *source == "DDBox") {
        if (mTextArea != nullptr && mBox != nullptr) {
            // Applied before the parent is told, so a parent that asks for GetSelectedIndex in its
            // handler gets the new item.
            ApplyChoice();
            // The parent sees the list as the source, not the box inside it.
            if (mParent != nullptr)
                mParent->HandleEvent(ui::Event(ui::kEventPressed, 0, 0, this));
        }
    } else if (event.mType == ui::kEventDoubleClick && mParent != nullptr) {
        mParent->HandleEvent(ui::Event(ui::kEventDoubleClick, 0, 0, this));
    }
    // The original event still gets the container's handling, which may send it to the parent as
    // well if events go to the parent first.
    return VContainer::HandleEvent(event);
}

bool VDropDownListBox::Hits(VComponent* part, const ui::Event& event)
{
    return part != nullptr && part->HitTest(event.GetX(), event.GetY()) != nullptr;
}

bool VDropDownListBox::OnMouseButton(const ui::Event& event)
{
    if (!TestAttributes(kEnabled))
        return false;
    VComponent::OnMouseButton(event);
    // HitTest answers with the list itself for a point in its own rectangle, so the press must be
    // handed to the part from here. The first part hit takes it alone, the field before the box
    // before the arrow.
    for (VComponent* part :
         {static_cast<VComponent*>(mTextArea), static_cast<VComponent*>(mBox), static_cast<VComponent*>(mArrow)})
        if (Hits(part, event)) {
            part->OnMouseButton(event);
            break;
        }
    return true;
}

bool VDropDownListBox::OnMouseButtonUp(const ui::Event& event)
{
    if (!TestAttributes(kEnabled))
        return false;
    VComponent::OnMouseButtonUp(event);
    if (Hits(mTextArea, event))
        mTextArea->OnMouseButtonUp(event);
    else if (Hits(mBox, event))
        mBox->OnMouseButton(event);
    return true;
}

bool VDropDownListBox::OnMouseEnter(const ui::Event& event)
{
    // While something is being dragged, the parts do not light up.
    if (!TestAttributes(kEnabled) ||
        (gWidgetManager != nullptr && gWidgetManager->GetSlot(WidgetManager::kSlotDragged) != nullptr))
        return false;
    RequestRedraw();
    if (Hits(mTextArea, event) || Hits(mArrow, event)) {
        // The two highlight together.
        if (mArrow != nullptr)
            mArrow->OnMouseEnter(event);
        if (mTextArea != nullptr)
            mTextArea->OnMouseEnter(event);
        GraphicToTop();
    }
    return true;
}

bool VDropDownListBox::OnMouseLeave(const ui::Event& event)
{
    if (!TestAttributes(kEnabled))
        return false;
    RequestRedraw();
    // Both are told without a hit test, as OnMouseEnter highlights them together and the point may
    // now lie outside them.
    if (mTextArea != nullptr)
        mTextArea->OnMouseLeave(event);
    if (mArrow != nullptr)
        mArrow->OnMouseLeave(event);
    GraphicToTop();
    return true;
}

bool VDropDownListBox::OnChar(const ui::Event& event)
{
    // Character 27 is Escape, which gives up the slots. The answer is false even so, and the parts
    // are not offered the character.
    if (event.mType == ui::kEventChar && event.mA == 27)
        GiveSlotsToParent(false);
    return false;
}

// The reverse of the container's order: its own rectangle wins, so a point on the field gives the
// list and not the button. The children are asked for points outside it, such as the rows of an
// open box.
VComponent* VDropDownListBox::HitTest(int x, int y)
{
    if (VComponent* self = VComponent::HitTest(x, y))
        return self;
    if (!TestAttributes(kVisible | kClipVisible | kOpaque) || TestAttributes(kDragged))
        return nullptr;
    const std::vector<int>& order = GetDrawOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (VComponent* child = GetChild(*it))
            if (VComponent* hit = child->HitTest(x, y))
                return hit;
    return nullptr;
}

void VDropDownListBox::DrawChildren(Surface* target)
{
    if (!TestAttributes(kVisible))
        return;
    // Draws the children in their normal order; the blocks below then paint some of them a second
    // time to get them on top.
    VContainer::DrawChildren(target);
    const bool highlighted = mTextArea != nullptr && mTextArea->GetState() == VButton::kStateHighlighted;
    // A highlighted field is drawn again with the picture over it, and the second block is
    // skipped, so the box is not repeated.
    if (highlighted) {
        mTextArea->DrawClipped(target);
        if (mGraphic != nullptr)
            mGraphic->DrawClipped(target);
    }
    // Field, picture, box: the open box comes last and covers the other two where they overlap.
    if (mIsOpen && mBox != nullptr && mTextArea != nullptr && !highlighted) {
        mTextArea->DrawClipped(target);
        if (mGraphic != nullptr)
            mGraphic->DrawClipped(target);
        mBox->DrawClipped(target);
    }
}

// True means the line is dealt with, which includes one without a token; false leaves it to the
// caller. A name's place among those kept is the number of the item whose picture it is.
bool VDropDownListBox::ParseProperty(const char* line, int index, int extra)
{
    if (VComponent::ParseProperty(line, index, extra))
        return true;
    Parser parser(line);
    const char* first = parser.NextToken();
    if (first == nullptr)
        return true;
    if (!Parser::EndsWith(first, "set_DD_graphic"))
        return false;
    // Names outside the data tree are logged and left out.
    for (const char* name = parser.NextToken(); name != nullptr; name = parser.NextToken())
        if (Parser::IsSafeDataName(name, "image"))
            mGraphicNames.emplace_back(name);
    return true;
}

bool VDropDownListBox::Holds(const VComponent* widget) const
{
    // Climbs the parents from the widget, so the list itself counts as held, and null does not.
    for (const VComponent* at = widget; at != nullptr; at = at->GetParent())
        if (at == this)
            return true;
    return false;
}

void VDropDownListBox::CloseOpenListsOutside(VComponent* widget, const VComponent* pressed)
{
    if (widget == nullptr || widget->GetKind() == VComponent::kKindComponent)
        return;
    if (auto* list = dynamic_cast<VDropDownListBox*>(widget)) {
        // With pressed null, Holds is false, so each open list reached is closed.
        if (list->IsOpen() && !list->Holds(pressed))
            list->SetOpen(false);
        // The parts of a list are not searched for further lists.
        return;
    }
    const auto* container = dynamic_cast<const VContainer*>(widget);
    for (int i = 0; container != nullptr && i < container->GetChildCount(); ++i)
        CloseOpenListsOutside(container->GetChild(i), pressed);
}
