// The toolkit's one manager: root tree, slots, window messages, screen descriptions, drawing, clipboard.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "core/String.h"
#include "core/StringTable.h"
#include "platform/Window.h"

class FontManager;
class Surface;
class VComponent;
class VContainer;

class WidgetManager {
public:
    // Slots: widgets that others find through the manager. Radio groups follow from kFirstRadioGroup.
    static constexpr int kSlotDragged = 0;
    static constexpr int kSlotDropTarget = 1;
    static constexpr int kSlotSelection = 2;
    static constexpr int kSlotSelection2 = 3;
    static constexpr int kSlotFocus = 4;
    static constexpr int kSlotActive = 5;
    static constexpr int kSlotUnderMouse = 6;
    static constexpr int kFirstRadioGroup = 7;
    // Screen descriptions: longest line, most lines read, deepest nesting.
    static constexpr int kMaxLineLength = 511;
    static constexpr int kMaxLines = 15000;
    static constexpr int kMaxNesting = 64;

    WidgetManager();
    WidgetManager(const WidgetManager&) = delete;
    WidgetManager& operator=(const WidgetManager&) = delete;
    virtual ~WidgetManager();

    // Appends the seven fixed slots and registers the wheel message.
    virtual bool Init();
    // True when a widget consumed the message.
    virtual bool HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The toolkit's classes by name; null for any other.
    virtual VComponent* CreateWidget(const char* className);
    // A sound of the interface (a button's click) at a volume in hundredths: the game plays it
    // through its sound manager; a toolkit without sound plays nothing.
    virtual void PlayInterfaceSound(const char* name, float volume);
    virtual FontManager* GetFontManager() = 0;
    // After a screen description installed a new root.
    virtual void OnRootLoaded();
    // While a widget of a screen description takes its post-load step (it binds its children by
    // name), a child it asks for and does not get is logged with the file and the widget's line:
    // the description lacks a widget the screen needs. Silent at any other time.
    void NoteUnboundChild(const VContainer* container, const char* name) const;

    VComponent* GetSlot(int index) const;
    void SetSlot(VComponent* widget, int index);
    int AppendSlot(VComponent* widget);
    int GetSlotCount() const { return int(mSlots.size()); }
    // Clears every slot, list and pointer that names the widget, without telling it (it is going).
    void ForgetWidget(const VComponent* widget);

    // Reads a screen description; true when read to its end, its line limit or its root's close.
    bool LoadScreenDescription(const char* fileName);
    // The same over an open stream; `name` only labels the log lines.
    bool LoadScreenDescription(std::istream& stream, const char* name);
    // Applies one property line to a widget (the manager's own radio-group words, else the
    // widget's parser). A missing argument throws Parser::ReadException.
    bool ApplyPropertyLine(VComponent* widget, const char* line, int index, int extra);
    bool ApplyPropertyLine(VComponent* widget, const char* line) { return ApplyPropertyLine(widget, line, -1, -1); }

    // Takes the new root (owned). The old tree is retired, not deleted: the application may still
    // point into it; it is never drawn or hit again and goes with the manager. Every slot that
    // holds a widget outside the new tree is cleared.
    void InstallRoot(VContainer* root);
    // Retires the root the same way and leaves none.
    void ClearRoot();
    VContainer* GetRoot() const { return mRoot; }

    // Draws the tree onto the target (the back buffer) once a frame.
    void Draw(Surface* target);

    bool CopyToClipboard(const char* text);
    // The clipboard's text (empty when there is none or it cannot be opened).
    const String& PasteFromClipboard();

    StringTable& GetStringTable() { return mStringTable; }
    // The text under the key in the string table, or the key itself.
    String LookupText(const char* key) const;
    const String& GetFolder() const { return mFolder; }
    void SetFolder(const char* folder) { mFolder = folder; }
    HWND GetWindow() const { return mWindow; }
    void SetWindow(HWND window) { mWindow = window; }
    UINT GetWheelMessage() const { return mWheelMessage; }
    int32_t GetMetaKey() const { return mMetaKey; }
    void SetMetaKey(int32_t key) { mMetaKey = key; }
    bool IsMetaDown() const { return mMetaDown; }
    bool IsShiftDown() const { return mShiftDown; }
    bool IsControlDown() const { return mControlDown; }
    bool IsAltDown() const { return mAltDown; }
    bool IsFullRedraw() const { return mFullRedraw; }
    void SetFullRedraw(bool on) { mFullRedraw = on; }
    float GetUISoundVolume() const { return mUISoundVolume; }
    void SetUISoundVolume(float volume) { mUISoundVolume = volume; }
    std::vector<VComponent*>& GetPendingWidgets() { return mPendingWidgets; }
    VComponent* GetCurrentWidget() const { return mCurrentWidget; }
    int32_t GetCurrentRadioGroup() const { return mCurrentRadioGroup; }
    size_t GetRetiredCount() const { return mRetired.size(); }

    // The screen's dirty rectangle, grown by invalidations, outlined and reset by Draw when full
    // redraw is off. Empty: left and top 100000, right and bottom -1.
    static RECT& DirtyRect();
    static void GrowDirtyRect(int left, int top, int right, int bottom);
    static void ResetDirtyRect();

private:
    class Loader;

    bool DeliverButton(VComponent* hit, bool down, int32_t lParam, int32_t button);

    StringTable mStringTable;
    String mFolder;
    VContainer* mRoot = nullptr; // owned
    std::vector<std::unique_ptr<VComponent>> mRetired;
    std::vector<VComponent*> mSlots;
    int32_t mMetaKey = 0;
    bool mMetaDown = false;
    bool mShiftDown = false;
    bool mControlDown = false;
    bool mAltDown = false;
    std::vector<VComponent*> mPendingWidgets;
    VComponent* mCurrentWidget = nullptr;
    HWND mWindow = nullptr;
    UINT mWheelMessage = 0;
    String mClipboardText;
    bool mFullRedraw = true;
    float mUISoundVolume = 100.0f;
    int32_t mCurrentRadioGroup = -1;
    // The widget taking its post-load step, with its file and line; null between those steps.
    const VComponent* mBindingWidget = nullptr;
    const char* mBindingFile = "";
    int mBindingLine = 0;
};

// The one manager every widget reaches; null while there is none.
extern WidgetManager* gWidgetManager;
