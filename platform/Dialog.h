// Modal dialogs made from resource descriptions: controls by id, the system menu, icons and the
// minimised paint. Shown with GTK 3 when there is a display, else held as a model in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/GdiTypes.h"

using INT_PTR = intptr_t;

constexpr int IDCANCEL = 2;
constexpr int IDC_STATIC = -1;

constexpr UINT WM_QUERYDRAGICON = 0x37;
constexpr UINT WM_COMMAND = 0x111;
constexpr UINT WM_SYSCOMMAND = 0x112;

// System commands: the low four bits are the system's own.
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

constexpr UINT MF_STRING = 0x0;
constexpr UINT MF_SEPARATOR = 0x800;

constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;

constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
constexpr int CB_ERR = -1;

// An icon of 32-bit pixels, 0xAARRGGBB, rows from the top; null for a size outside 1..256 or no pixels.
HICON CreateIconFromPixels(int width, int height, const uint32_t* pixels);
BOOL DestroyIcon(HICON icon);
// Draws the icon's opaque pixels (alpha 128 and up) into a dialog's paint context.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
// SM_CXICON and SM_CYICON: 32. Anything else: 0.
int GetSystemMetrics(int index);

// What a resource script says of a dialog. Places and sizes are in dialog units.
enum class ControlKind {
    kPushButton,
    kDefPushButton,
    kComboBox, // drop-down: a list and a text field the user may type in
    kCheckBox, // automatic: a click toggles it
    kLabel,
    kGroupBox,
    kIcon, // text: unused; the dialog's big icon is shown
};

struct ControlResource {
    ControlKind kind = ControlKind::kLabel;
    int id = IDC_STATIC;
    std::string text;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct DialogResource {
    int id = 0;
    std::string title;
    int width = 0;
    int height = 0;
    std::string fontFace = "MS Sans Serif";
    int pointSize = 8;
    bool systemMenu = true;
    std::vector<ControlResource> controls;
};

class Dialog;

// A menu of the dialog's window. Items are kept in order; a separator has id 0 and no text.
class Menu {
public:
    struct Item {
        UINT flags = 0;
        UINT id = 0;
        std::string text;
    };
    // MF_STRING needs a text; MF_SEPARATOR takes none. Other flags are refused.
    BOOL AppendMenu(UINT flags, UINT id, const char* text);
    const std::vector<Item>& Items() const { return mItems; }

private:
    friend class Dialog;
    Dialog* mOwner = nullptr;
    std::vector<Item> mItems;
};

// One control of a dialog. The calls of a kind answer CB_ERR (or do nothing) on other kinds.
class DialogItem {
public:
    DialogItem(Dialog* owner, const ControlResource& resource, const RECT& pixels);

    ControlKind GetKind() const { return mKind; }
    int GetId() const { return mId; }
    // Place and size in pixels of the client area.
    const RECT& GetRect() const { return mRect; }
    const std::string& GetWindowText() const { return mText; }
    void SetWindowText(const char* text);

    // Combo box: entries in order; the selection is an entry index, or CB_ERR when there is none
    // (nothing chosen yet, or the user typed a text of their own).
    int AddString(const char* text);
    int GetCount() const;
    int SetCurSel(int index); // CB_ERR selects nothing; an index outside the list answers CB_ERR
    int GetCurSel() const;
    const std::vector<std::string>& GetEntries() const { return mEntries; }
    // The text field: the selected entry's text, or what was typed.
    const std::string& GetEditText() const { return mEditText; }

    // Check box.
    void SetCheck(int state);
    int GetCheck() const;

private:
    friend class Dialog;
    Dialog* mOwner;
    ControlKind mKind;
    int mId;
    RECT mRect;
    std::string mText;
    std::vector<std::string> mEntries;
    int mSelection = CB_ERR;
    std::string mEditText;
    int mCheck = BST_UNCHECKED;
};

namespace platform {
class DialogHost;
}

class Dialog {
public:
    explicit Dialog(DialogResource resource, Dialog* parent = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Shows the dialog and returns when it ends, with EndDialog's result; -1 when it cannot be
    // shown. Headless, the user's actions come from platform::PostDialogAction; with none left
    // the dialog is closed as the close box would (SC_CLOSE).
    INT_PTR DoModal();
    // The first half of DoModal: the controls are made and OnInitDialog runs. Tests then drive
    // the model with the user calls below. False when the dialog was made before.
    bool Create();
    void EndDialog(INT_PTR result);
    bool IsEnded() const { return mEnded; }
    INT_PTR GetResult() const { return mResult; }

    const DialogResource& GetResource() const { return mResource; }
    Dialog* GetParent() const { return mParent; }
    DialogItem* GetDlgItem(int id);
    const std::vector<std::unique_ptr<DialogItem>>& Items() const { return mItems; }
    // Null when the dialog has no system menu. The menu starts with Restore, Minimise, a
    // separator and Close.
    Menu* GetSystemMenu(BOOL revert);
    HICON SetIcon(HICON icon, BOOL big); // returns the icon it replaces; the dialog does not own icons
    HICON GetIcon(BOOL big) const { return big ? mBigIcon : mSmallIcon; }
    bool IsIconic() const { return mIconic; }
    void GetClientRect(RECT* rect) const;
    // Dialog units to pixels by the dialog font's average character width and height.
    void MapDialogRect(RECT* rect) const;
    int GetBaseUnitX() const { return mBaseX; }
    int GetBaseUnitY() const { return mBaseY; }

    // WM_COMMAND (low word of wParam: the id), WM_SYSCOMMAND, WM_PAINT, WM_ICONERASEBKGND
    // (wParam: the paint context) and WM_QUERYDRAGICON; anything else answers 0.
    LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // What the user does. The GTK back end calls these from its widgets; tests call them on
    // the headless model. False when the id is not a control of that kind or the dialog ended.
    bool UserSelect(int id, int index);
    bool UserType(int id, const char* text);
    bool UserClick(int id); // push button: its command; check box: toggled, then its command
    void UserSysCommand(UINT command);
    void UserSetIconic(bool iconic);
    // Repaints the client area (OnPaint) into the dialog's picture.
    void Paint();
    // The client area as last painted, one 0x00RRGGBB value a pixel; false outside it.
    bool ReadPixel(int x, int y, uint32_t* colour) const;

protected:
    // Returns TRUE to let the framework give the focus to the first control.
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // IDOK and IDCANCEL go to OnOK and OnCancel; FALSE for a command nobody handled.
    virtual BOOL OnCommand(int id);
    // The default handling: DefSysCommand.
    virtual void OnSysCommand(UINT command, LPARAM lParam);
    virtual void OnPaint();
    virtual HICON OnQueryDragIcon();
    // Minimise, restore and close (as Cancel); other commands are ignored.
    void DefSysCommand(UINT command);

private:
    friend class DialogItem;
    friend class Menu;
    friend class PaintContext;
    friend class platform::DialogHost;
    friend BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
    bool MakeItems();
    void ItemChanged(DialogItem* item);
    void MenuChanged();
    void ComputeBaseUnits();

    DialogResource mResource;
    Dialog* mParent;
    std::unique_ptr<platform::DialogHost> mHost;
    std::vector<std::unique_ptr<DialogItem>> mItems;
    std::unique_ptr<Menu> mSystemMenu;
    HICON mBigIcon = nullptr;
    HICON mSmallIcon = nullptr;
    int mBaseX = 6;
    int mBaseY = 13;
    bool mCreated = false;
    bool mEnded = false;
    bool mIconic = false;
    bool mFocusFirst = true; // OnInitDialog left the focus to the framework
    INT_PTR mResult = 0;
    // The client area's picture, 0x00RRGGBB.
    std::vector<uint32_t> mPicture;
    int mPictureWidth = 0;
    int mPictureHeight = 0;
};

// The paint context of a dialog's client area, for OnPaint (BeginPaint / EndPaint).
class PaintContext {
public:
    explicit PaintContext(Dialog& dialog);
    ~PaintContext();
    PaintContext(const PaintContext&) = delete;
    PaintContext& operator=(const PaintContext&) = delete;
    HDC Get() const { return mDc; }

private:
    HDC mDc;
};

namespace platform {

// A user's action for the headless DoModal that runs next (or is running): the innermost
// modal dialog takes them in order.
struct DialogAction {
    enum class Kind { kSelect, kType, kClick, kSysCommand };
    Kind kind = Kind::kClick;
    int id = 0;    // control id, or the system command
    int index = 0; // kSelect
    std::string text;
};
void PostDialogAction(const DialogAction& action);
void ClearDialogActions();
// An icon's pixels (0xAARRGGBB, rows from the top), or null for no icon of ours.
const uint32_t* IconPixels(HICON icon, int* width, int* height);
// "gtk" or "headless": what DoModal uses now (GTK when a display is used and GTK starts).
const char* DialogBackendName();

// What a back end does with the dialog's model. One lives beside each shown dialog.
class DialogHost {
public:
    virtual ~DialogHost() = default;
    // Makes the window and widgets from the model; false when it cannot.
    virtual bool Build(Dialog& dialog) = 0;
    // Runs until the dialog ends.
    virtual void Run(Dialog& dialog) = 0;
    virtual void ItemChanged(DialogItem& item) = 0;
    virtual void MenuChanged(Menu& menu) = 0;
    virtual void IconChanged() = 0;
    virtual void IconicChanged(bool iconic) = 0;
    // The back end's window, or null.
    virtual void* NativeWindow() { return nullptr; }

protected:
    // For back ends: the dialog's private state they may read.
    static Menu* SystemMenuOf(Dialog& dialog) { return dialog.mSystemMenu.get(); }
    static bool FocusFirst(const Dialog& dialog) { return dialog.mFocusFirst; }
    static DialogHost* HostOf(Dialog* dialog) { return dialog != nullptr ? dialog->mHost.get() : nullptr; }
};

// The GTK back end, or null when GTK cannot start (DialogGtk.cpp).
std::unique_ptr<DialogHost> CreateGtkDialogHost();

} // namespace platform
