// The dialog model shared by both back ends, and the headless back end that runs on it alone.
#include "platform/Dialog.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "platform/CallHook.h"
#include "platform/GdiText.h"

namespace {

// What an HICON points to. The pixels lie row by row, width * height of them, so pixel (x, y) is
// at y * width + x.
struct IconObject {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// The paint contexts handed out by PaintContext, and the dialog each paints.
struct Registry {
    // Guards the members below. It is not recursive, so no function may call another that locks it
    // while holding it.
    std::mutex mutex;
    // The test of a handle: its address is looked up here before anything is read through it, so
    // null or a destroyed icon is simply not found.
    std::set<IconObject*> icons;
    std::map<HDC, Dialog*> paintContexts;
    std::deque<platform::DialogAction> actions;
    // Starts at 1 so that no context handle is null: the number is shifted left by 4, which makes
    // the first handle 16 and the second 32.
    uintptr_t nextContext = 1;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

IconObject* FindIcon(HICON icon)
{
    // The lock covers the lookup alone; the icon must not be destroyed while the caller still uses
    // the returned pointer.
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto* object = static_cast<IconObject*>(icon);
    return r.icons.count(object) != 0 ? object : nullptr;
}

constexpr uint32_t kFaceColour = 0xC0C0C0; // the dialog background
constexpr int kIconSize = 32;

bool PopAction(platform::DialogAction* action)
{
    Registry& r = TheRegistry();
    // The test for an empty queue and the removal share one lock, so two takers cannot get the
    // same action.
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.actions.empty())
        return false;
    *action = r.actions.front();
    r.actions.pop_front();
    return true;
}

// The headless back end: the model is all there is; the user's actions come from the queue.
class HeadlessHost final : public platform::DialogHost {
public:
    bool Build(Dialog&) override { return true; }
    // Feeds the queued actions to the same User calls a real window would make. A handler may run
    // another modal dialog, whose own loop then takes the next actions from the shared queue. Once
    // this dialog ends the loop stops, and what is left in the queue waits for the next dialog.
    void Run(Dialog& dialog) override
    {
        platform::DialogAction action;
        while (!dialog.IsEnded()) {
            if (!PopAction(&action)) {
                // Goes through OnSysCommand and OnCommand first, so a derived dialog sees the
                // close and can choose its own result.
                dialog.UserSysCommand(SC_CLOSE);
                if (!dialog.IsEnded())
                    dialog.EndDialog(IDCANCEL); // a dialog that refuses to close still ends here
                break;
            }
            switch (action.kind) {
            case platform::DialogAction::Kind::kSelect: dialog.UserSelect(action.id, action.index); break;
            case platform::DialogAction::Kind::kType: dialog.UserType(action.id, action.text.c_str()); break;
            case platform::DialogAction::Kind::kClick: dialog.UserClick(action.id); break;
            case platform::DialogAction::Kind::kSysCommand: dialog.UserSysCommand(UINT(action.id)); break;
            }
        }
    }
    void ItemChanged(DialogItem&) override {}
    void MenuChanged(Menu&) override {}
    void IconChanged() override {}
    void IconicChanged(bool) override {}
};

} // namespace

HICON CreateIconFromPixels(int width, int height, const uint32_t* pixels)
{
    // The bounds keep the pixel count at 65536 or less.
    if (width < 1 || height < 1 || width > 256 || height > 256 || pixels == nullptr)
        return nullptr;
    auto* icon = new IconObject;
    icon->width = width;
    icon->height = height;
    // The pixels are copied, so the caller's array may go away after the call.
    icon->pixels.assign(pixels, pixels + size_t(width) * size_t(height));
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.icons.insert(icon);
    return icon;
}

BOOL DestroyIcon(HICON icon)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto* object = static_cast<IconObject*>(icon);
    // The handle leaves the set before the object is deleted. A second call for it finds nothing
    // and returns FALSE.
    if (r.icons.erase(object) == 0)
        return FALSE;
    delete object;
    return TRUE;
}

int GetSystemMetrics(int index)
{
    return index == SM_CXICON || index == SM_CYICON ? kIconSize : 0;
}

// ---- the system menu ----

BOOL Menu::AppendMenu(UINT flags, UINT id, const char* text)
{
    Item item;
    // The flags are compared whole, not bit by bit: MF_STRING is 0 and could not be tested as a
    // bit. A combination of flags therefore ends in the refusal below.
    if (flags == MF_SEPARATOR) {
        item.flags = MF_SEPARATOR;
    } else if (flags == MF_STRING && text != nullptr && text[0] != '\0') {
        item.flags = MF_STRING;
        item.id = id;
        item.text = text;
    } else {
        return FALSE;
    }
    mItems.push_back(std::move(item));
    // The item is already in the list here, because the back end rebuilds its popup from the
    // complete list.
    if (mOwner != nullptr)
        mOwner->MenuChanged();
    return TRUE;
}

// ---- controls ----

DialogItem::DialogItem(Dialog* owner, const ControlResource& resource, const RECT& pixels)
    : mOwner(owner), mKind(resource.kind), mId(resource.id), mRect(pixels), mText(resource.text)
{
}

void DialogItem::SetWindowText(const char* text)
{
    mText = text != nullptr ? text : "";
    mOwner->ItemChanged(this);
}

int DialogItem::AddString(const char* text)
{
    if (mKind != ControlKind::kComboBox || text == nullptr)
        return CB_ERR;
    mEntries.emplace_back(text);
    mOwner->ItemChanged(this);
    // The new entry's index: 0 for the first, 1 for the second. Equal texts are kept as separate
    // entries, and the selection does not move.
    return int(mEntries.size()) - 1;
}

int DialogItem::GetCount() const
{
    return mKind == ControlKind::kComboBox ? int(mEntries.size()) : CB_ERR;
}

int DialogItem::SetCurSel(int index)
{
    if (mKind != ControlKind::kComboBox)
        return CB_ERR;
    // The negative test comes first, since a negative index cast to size_t would become a huge
    // number. An index outside the list clears both the selection and the text field.
    if (index < 0 || size_t(index) >= mEntries.size()) {
        mSelection = CB_ERR;
        mEditText.clear();
        mOwner->ItemChanged(this);
        return CB_ERR;
    }
    mSelection = index;
    // The text field follows the selection, so GetEditText gives the entry's text without a look
    // at the list.
    mEditText = mEntries[size_t(index)];
    mOwner->ItemChanged(this);
    return index;
}

int DialogItem::GetCurSel() const
{
    return mKind == ControlKind::kComboBox ? mSelection : CB_ERR;
}

void DialogItem::SetCheck(int state)
{
    if (mKind != ControlKind::kCheckBox)
        return;
    // A state other than BST_CHECKED counts as unchecked, so mCheck holds one of two values.
    mCheck = state == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
    mOwner->ItemChanged(this);
}

int DialogItem::GetCheck() const
{
    return mKind == ControlKind::kCheckBox ? mCheck : BST_UNCHECKED;
}

// ---- the dialog ----

Dialog::Dialog(DialogResource resource, Dialog* parent) : mResource(std::move(resource)), mParent(parent)
{
    if (mResource.systemMenu) {
        mSystemMenu = std::make_unique<Menu>();
        // Filled directly instead of through AppendMenu. There is no back end to tell yet; Build
        // reads the finished list later.
        mSystemMenu->mItems = {{MF_STRING, SC_RESTORE, "&Restore"},
                               {MF_STRING, SC_MINIMIZE, "Mi&nimize"},
                               {MF_SEPARATOR, 0, ""},
                               {MF_STRING, SC_CLOSE, "&Close"}};
        mSystemMenu->mOwner = this;
    }
}

// Defined here because the unique_ptr to DialogHost needs the complete type to delete it, and the
// header declares that class only after Dialog.
Dialog::~Dialog() = default;

void Dialog::ComputeBaseUnits()
{
    // The average width of the 52 letters and the cell height of the dialog font, as the
    // resource's dialog units are defined.
    LOGFONTA request;
    // Points to pixels at 96 dots an inch. Negative asks for the character height rather than the
    // cell height: 8 points are 10.67 pixels, rounded to -11.
    request.lfHeight = -MulDiv(mResource.pointSize, 96, 72);
    request.lfWeight = FW_NORMAL;
    std::snprintf(request.lfFaceName, sizeof(request.lfFaceName), "%s", mResource.fontFace.c_str());
    std::unique_ptr<platform::gdi::Face> face = platform::gdi::Face::Open(request);
    if (face == nullptr)
        return; // the 8-point defaults stay
    int width = 0;
    for (int c = 'A'; c <= 'Z'; ++c)
        width += face->GetGlyph(uint8_t(c)).advance + face->GetGlyph(uint8_t(c - 'A' + 'a')).advance;
    if (width > 0 && face->Height() > 0) {
        // The sum over 52 letters divided by 26 is twice the average, so adding 1 and halving
        // rounds to the nearest pixel. A sum of 338 gives 13, then 14 / 2 = 7 for an average of
        // 6.5.
        mBaseX = (width / 26 + 1) / 2;
        mBaseY = face->Height();
    }
}

void Dialog::MapDialogRect(RECT* rect) const
{
    if (rect == nullptr)
        return;
    // Four horizontal units make one base width and eight vertical units one base height. Edges
    // are scaled rather than sizes, so controls that share an edge still meet after rounding. With
    // the default 6 and 13, left 10 and right 60 become 15 and 90, and top 14 becomes 22.75,
    // rounded to 23.
    rect->left = MulDiv(rect->left, mBaseX, 4);
    rect->right = MulDiv(rect->right, mBaseX, 4);
    rect->top = MulDiv(rect->top, mBaseY, 8);
    rect->bottom = MulDiv(rect->bottom, mBaseY, 8);
}

void Dialog::GetClientRect(RECT* rect) const
{
    if (rect == nullptr)
        return;
    // The rectangle starts at the origin, so after mapping right and bottom are the client area's
    // width and height in pixels.
    RECT r{0, 0, mResource.width, mResource.height};
    MapDialogRect(&r);
    *rect = r;
}

bool Dialog::MakeItems()
{
    // A dialog is made once, by Create or by DoModal; a second attempt with either fails, even
    // after the dialog has ended.
    if (mCreated)
        return false;
    mCreated = true;
    // Must come before the loop: each control's pixel rectangle is computed once, from the base
    // units as they are then.
    ComputeBaseUnits();
    for (const ControlResource& control : mResource.controls) {
        RECT r{control.x, control.y, control.x + control.width, control.y + control.height};
        MapDialogRect(&r);
        // Held by pointer so that a control's address stays the same while the list grows; the GTK
        // back end finds its widgets by that address.
        mItems.push_back(std::make_unique<DialogItem>(this, control, r));
    }
    return true;
}

bool Dialog::Create()
{
    if (!MakeItems())
        return false;
    // No back end exists on this path, so what OnInitDialog sets changes the model alone.
    mFocusFirst = OnInitDialog() != FALSE;
    return true;
}

INT_PTR Dialog::DoModal()
{
    // A failure here comes before MakeItems, so the dialog has not been used up and may still be
    // made later.
    if (HRESULT r = platform::EnterCall("Dialog::DoModal", {mResource.id}); FAILED(r))
        return -1;
    if (!MakeItems())
        return -1;
    std::unique_ptr<platform::DialogHost> host;
    // Headless only when asked: without a display the user would see nothing and choose nothing.
    if (!platform::IsHeadless()) {
        host = platform::CreateGtkDialogHost();
        if (host == nullptr)
            return -1; // the reason is on standard error
    } else if (!platform::IsHeadlessRequested()) {
        std::fprintf(stderr,
                     "There is no display to show the dialog \"%s\" on (DISPLAY and WAYLAND_DISPLAY are not set): "
                     "nothing can be chosen\n",
                     mResource.title.c_str());
        return -1;
    }
    // Still null only when headless operation was asked for; the other ways here have returned or
    // made a GTK host.
    if (host == nullptr)
        host = std::make_unique<HeadlessHost>();
    // The window and its controls exist before the initialisation fills them.
    if (!host->Build(*this)) {
        std::fprintf(stderr, "Dialog %d could not be shown\n", mResource.id);
        return -1;
    }
    // Set only after Build succeeded and before OnInitDialog, so that the texts, entries and
    // checks filled in there reach the widgets through ItemChanged.
    mHost = std::move(host);
    mFocusFirst = OnInitDialog() != FALSE;
    // OnInitDialog may already have called EndDialog; the dialog is then never run and its result
    // is returned at once.
    if (!mEnded)
        mHost->Run(*this);
    // The back end goes while the controls it refers to still exist. The model stays, so the
    // caller can read selections and checks after DoModal returns.
    mHost.reset();
    return mResult;
}

void Dialog::EndDialog(INT_PTR result)
{
    // Only marks the end. The back end's loop sees it at its next test, so the rest of the calling
    // handler still runs. A later call replaces the result.
    mEnded = true;
    mResult = result;
}

DialogItem* Dialog::GetDlgItem(int id)
{
    // IDC_STATIC is the default id and may be shared by several controls, so it names none of
    // them. Among other equal ids the first in resource order is found.
    if (id == IDC_STATIC)
        return nullptr;
    for (auto& item : mItems)
        if (item->mId == id)
            return item.get();
    return nullptr;
}

Menu* Dialog::GetSystemMenu(BOOL)
{
    return mSystemMenu.get();
}

HICON Dialog::SetIcon(HICON icon, BOOL big)
{
    HICON& slot = big ? mBigIcon : mSmallIcon;
    HICON old = slot;
    slot = icon;
    if (mHost != nullptr)
        mHost->IconChanged();
    return old;
}

void Dialog::ItemChanged(DialogItem* item)
{
    // Control changes pass through here on their way to the screen. Without a back end, before
    // DoModal has built one or after it has finished, the model changes alone.
    if (mHost != nullptr)
        mHost->ItemChanged(*item);
}

void Dialog::MenuChanged()
{
    if (mHost != nullptr && mSystemMenu != nullptr)
        mHost->MenuChanged(*mSystemMenu);
}

BOOL Dialog::OnInitDialog()
{
    return TRUE;
}

void Dialog::OnOK()
{
    EndDialog(IDOK);
}

void Dialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

// Push buttons, check boxes and the close command arrive here by id. An override that handles its
// own ids must pass the others on, or OK and Cancel stop ending the dialog.
BOOL Dialog::OnCommand(int id)
{
    if (id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

void Dialog::OnSysCommand(UINT command, LPARAM)
{
    DefSysCommand(command);
}

void Dialog::DefSysCommand(UINT command)
{
    // Clears the low four bits before comparing, so 0xF063 is still SC_CLOSE (0xF060).
    switch (command & 0xFFF0u) {
    case SC_MINIMIZE: UserSetIconic(true); break;
    case SC_RESTORE: UserSetIconic(false); break;
    // Closing takes the same way as the Cancel button, so an override of OnCommand or OnCancel
    // covers both.
    case SC_CLOSE: OnCommand(IDCANCEL); break;
    default: break;
    }
}

void Dialog::OnPaint()
{
    // Registers the context and sizes the picture. It must exist before the message below, which
    // checks the handle, and it is unregistered when the function returns.
    PaintContext dc(*this);
    SendMessage(WM_ICONERASEBKGND, WPARAM(dc.Get()), 0);
}

HICON Dialog::OnQueryDragIcon()
{
    return mBigIcon;
}

// Calls the handler directly and returns its answer; nothing is queued, so the effects are
// complete on return.
LRESULT Dialog::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND: return OnCommand(LowWord(wParam));
    case WM_SYSCOMMAND: OnSysCommand(UINT(wParam), lParam); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_ICONERASEBKGND: {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        const auto found = r.paintContexts.find(reinterpret_cast<HDC>(wParam));
        // A context that has ended, or that paints another dialog, is refused with 0 and the
        // picture stays as it was.
        if (found == r.paintContexts.end() || found->second != this)
            return 0;
        std::fill(mPicture.begin(), mPicture.end(), kFaceColour);
        return 1;
    }
    case WM_QUERYDRAGICON: return reinterpret_cast<LRESULT>(OnQueryDragIcon());
    default: return 0;
    }
}

bool Dialog::UserSelect(int id, int index)
{
    DialogItem* item = GetDlgItem(id);
    if (mEnded || item == nullptr || item->mKind != ControlKind::kComboBox || index < 0 ||
        size_t(index) >= item->mEntries.size())
        return false;
    // Choosing an entry changes the selection and the text but sends no WM_COMMAND, unlike a
    // click.
    item->SetCurSel(index);
    return true;
}

bool Dialog::UserType(int id, const char* text)
{
    DialogItem* item = GetDlgItem(id);
    if (mEnded || item == nullptr || item->mKind != ControlKind::kComboBox || text == nullptr)
        return false;
    // Typing in the text field leaves no entry selected, even when the text matches one.
    item->mSelection = CB_ERR;
    // The fields are set directly because SetCurSel with CB_ERR would clear the text that was
    // typed.
    item->mEditText = text;
    ItemChanged(item);
    return true;
}

bool Dialog::UserClick(int id)
{
    DialogItem* item = GetDlgItem(id);
    if (mEnded || item == nullptr)
        return false;
    switch (item->mKind) {
    // Toggled before the command is sent, so OnCommand already reads the new state.
    case ControlKind::kCheckBox: item->SetCheck(item->mCheck == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); break;
    case ControlKind::kPushButton:
    case ControlKind::kDefPushButton: break;
    default: return false;
    }
    // The message carries the id in its low word, so a control's id must fit in 16 bits to arrive
    // unchanged.
    SendMessage(WM_COMMAND, WPARAM(id), 0);
    return true;
}

void Dialog::UserSysCommand(UINT command)
{
    if (!mEnded)
        SendMessage(WM_SYSCOMMAND, command, 0);
}

void Dialog::UserSetIconic(bool iconic)
{
    // Ends the circle with the window: a change made here makes the window report its new state,
    // which calls this again with the same value.
    if (mIconic == iconic)
        return;
    // Set before the back end is told, so that a report coming back during the call already finds
    // the new state.
    mIconic = iconic;
    if (mHost != nullptr)
        mHost->IconicChanged(iconic);
    // Headless there is no window system to ask for a paint.
    Paint();
}

void Dialog::Paint()
{
    SendMessage(WM_PAINT, 0, 0);
}

bool Dialog::ReadPixel(int x, int y, uint32_t* colour) const
{
    // The picture is 0 by 0 until the first paint, so until then each position is outside it.
    if (colour == nullptr || x < 0 || y < 0 || x >= mPictureWidth || y >= mPictureHeight)
        return false;
    *colour = mPicture[size_t(y) * size_t(mPictureWidth) + size_t(x)];
    return true;
}

// ---- painting ----

PaintContext::PaintContext(Dialog& dialog)
{
    RECT client;
    dialog.GetClientRect(&client);
    const int width = std::max<int>(0, client.right - client.left);
    const int height = std::max<int>(0, client.bottom - client.top);
    // The picture is made anew only when its size differs; otherwise the last painting stays until
    // WM_ICONERASEBKGND fills it.
    if (dialog.mPictureWidth != width || dialog.mPictureHeight != height) {
        dialog.mPicture.assign(size_t(width) * size_t(height), kFaceColour);
        dialog.mPictureWidth = width;
        dialog.mPictureHeight = height;
    }
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Context handles are numbers of ours, never pointers anyone could follow.
    mDc = reinterpret_cast<HDC>(r.nextContext++ << 4);
    r.paintContexts[mDc] = &dialog;
}

PaintContext::~PaintContext()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // From here on the handle is unknown, and DrawIcon and WM_ICONERASEBKGND refuse it.
    r.paintContexts.erase(mDc);
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon)
{
    // Takes and releases the registry's lock by itself, so it has to stay outside the locked block
    // below.
    IconObject* object = FindIcon(icon);
    if (object == nullptr)
        return FALSE;
    Dialog* dialog = nullptr;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        const auto found = r.paintContexts.find(dc);
        if (found == r.paintContexts.end())
            return FALSE;
        dialog = found->second;
    }
    for (int row = 0; row < object->height; ++row)
        for (int column = 0; column < object->width; ++column) {
            const uint32_t pixel = object->pixels[size_t(row) * size_t(object->width) + size_t(column)];
            // The icon may lie partly outside the picture: at x = -2 its columns 0 and 1 are
            // skipped and column 2 lands at 0.
            const int px = x + column;
            const int py = y + row;
            // Alpha is a yes or no here, without blending: 0x80FF0000 is drawn as 0xFF0000, while
            // 0x7FFF0000 leaves the background.
            if ((pixel >> 24) < 128 || px < 0 || py < 0 || px >= dialog->mPictureWidth || py >= dialog->mPictureHeight)
                continue;
            dialog->mPicture[size_t(py) * size_t(dialog->mPictureWidth) + size_t(px)] = pixel & 0xFFFFFF;
        }
    return TRUE;
}

namespace platform {

void PostDialogAction(const DialogAction& action)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.actions.push_back(action);
}

void ClearDialogActions()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.actions.clear();
}

const uint32_t* IconPixels(HICON icon, int* width, int* height)
{
    IconObject* object = FindIcon(icon);
    if (object == nullptr)
        return nullptr;
    // Either size pointer may be null. For an unknown icon neither is written.
    if (width != nullptr)
        *width = object->width;
    if (height != nullptr)
        *height = object->height;
    // Points into the icon itself, so it is valid until DestroyIcon.
    return object->pixels.data();
}

const char* DialogBackendName()
{
    // Asks by making a host and dropping it at once, which may start GTK. Headless, the first test
    // keeps GTK from being touched.
    return !IsHeadless() && CreateGtkDialogHost() != nullptr ? "gtk" : "headless";
}

} // namespace platform
