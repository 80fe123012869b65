// The base of every widget: rectangle, attribute bits, name, face, mouse input, dragging and drawing.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/String.h"
#include "platform/Window.h"
#include "ui/Event.h"

class BitmapFont;
class Parser;
class Surface;
class VContainer;

class VComponent {
public:
    // Attribute bits; the words of "set_attributes" name them in this order.
    static constexpr uint32_t kEnabled = 0x1;
    static constexpr uint32_t kPressed = 0x2;
    static constexpr uint32_t kDragged = 0x4;
    static constexpr uint32_t kHighlighted = 0x8;
    static constexpr uint32_t kMinimized = 0x10;
    static constexpr uint32_t kHasFocus = 0x20;
    static constexpr uint32_t kVisible = 0x40;
    static constexpr uint32_t kClipVisible = 0x80;
    static constexpr uint32_t kSingleBuffer = 0x100;
    static constexpr uint32_t kKeyTarget = 0x200;
    static constexpr uint32_t kDropTarget = 0x400;
    static constexpr uint32_t kTabTarget = 0x800;
    static constexpr uint32_t kDroppable = 0x1000;
    static constexpr uint32_t kSelectable = 0x2000;
    static constexpr uint32_t kSelected = 0x4000;
    static constexpr uint32_t kDragOutline = 0x8000;
    static constexpr uint32_t kDraggable = 0x10000;
    static constexpr uint32_t kMetaDraggable = 0x20000;
    static constexpr uint32_t kDragObeysParent = 0x40000;
    static constexpr uint32_t kXResizable = 0x80000;
    static constexpr uint32_t kYResizable = 0x100000;
    static constexpr uint32_t kMouseResizable = 0x200000;
    static constexpr uint32_t kAutoHighlight = 0x400000;
    static constexpr uint32_t kDragOnTop = 0x800000;
    static constexpr uint32_t kClipAgainstParent = 0x1000000;
    static constexpr uint32_t kOpaque = 0x2000000;
    static constexpr uint32_t kHelpOpaque = 0x4000000;
    static constexpr uint32_t kDialog = 0x8000000;
    static constexpr uint32_t kClipChildren = 0x10000000;
    static constexpr uint32_t kSelectedOnTop = 0x20000000;
    static constexpr uint32_t kDragMove = 0x40000000;
    static constexpr uint32_t kDragResize = 0x80000000;
    static const char* const kAttributeWords[32];

    // Kinds answered by GetKind.
    static constexpr int kKindComponent = 0;
    static constexpr int kKindContainer = 1;
    static constexpr int kKindScreen = 2;

    VComponent();
    VComponent(const VComponent&) = delete;
    VComponent& operator=(const VComponent&) = delete;
    virtual ~VComponent();

    virtual const String& GetClassName() const;
    // Sets VISIBLE, CLIP_VISIBLE and OPAQUE.
    virtual bool Init();
    // The hook run once a widget's definition is read, named for its base step (the face's colour
    // key): screens and dialogs override it to bind their children by name.
    virtual void ApplyColorKey();
    virtual void Update() {}
    // Containers take the child and answer its index; anything else takes nothing and answers -1.
    virtual int AddChild(VComponent* child);
    virtual void SetAttributes(uint32_t mask, bool on);
    virtual bool TestAttributes(uint32_t mask) const { return (mAttributes & mask) == mask; }
    virtual void Show(bool on);
    virtual void Enable(bool on);
    virtual void InvalidateRect(int x, int y, int width, int height);
    virtual void InvalidateRect(const RECT& rect);
    virtual void Invalidate();
    virtual void SetPosition(int x, int y, bool redraw);
    virtual void SetPosition(int x, int y) { SetPosition(x, y, true); }
    virtual void MoveBy(int dx, int dy, bool redraw);
    virtual void MoveBy(int dx, int dy) { MoveBy(dx, dy, true); }
    // fromParent: place the widget at its parent's position plus its relative one; otherwise
    // store the relative position from the current places.
    virtual void SyncRelativePosition(bool fromParent);
    // Event types 17 to 23; true for 17 only.
    virtual bool ProcessEvent(const ui::Event& event);
    virtual bool HandleEvent(const ui::Event&) { return false; }
    // The manager tells the widget it gained (on) or lost a slot.
    virtual void Notify(bool on, int slot);
    virtual void SetSelected(bool on);
    virtual void OnDrop(VComponent*) {}
    virtual void OnDropped(VComponent*) {}
    virtual bool OnMouseButton(const ui::Event& event);
    virtual bool OnMouseButtonUp(const ui::Event& event);
    virtual bool OnWheel(const ui::Event&) { return false; }
    virtual bool OnDoubleClick(const ui::Event&) { return false; }
    virtual bool OnMouseEnter(const ui::Event&);
    virtual bool OnMouseLeave(const ui::Event&);
    virtual void OnDragMove(const ui::Event& event);
    virtual void OnMouseMove(const ui::Event&) {}
    virtual bool OnChar(const ui::Event&) { return false; }
    virtual bool OnKeyDown(const ui::Event&) { return false; }
    virtual bool OnKeyUp(const ui::Event&) { return false; }
    virtual VComponent* HitTest(int x, int y);
    virtual void DrawClipped(Surface* target);
    virtual void Draw(Surface* target);
    virtual void DrawWallpaper(Surface* target);
    // Between the wallpaper and the face; nothing here.
    virtual void DrawHook(Surface*) {}
    virtual void DrawSurface(Surface* target);
    virtual void DrawContent(Surface*) {}
    virtual void DrawBackground(Surface* target);
    // The text form: class name and fields, blank-separated, texts quoted.
    virtual void Write(std::ostream& out) const;
    // The fields Write put out, read after the class name. Throws Parser::ReadException.
    virtual void Read(Parser& tokens);
    bool ParsePropertyLine(const char* line) { return ParseProperty(line, -1, -1); }
    // False for a keyword the widget does not know; a missing argument throws
    // Parser::ReadException.
    virtual bool ParseProperty(const char* line, int index, int extra);
    virtual int GetKind() const { return kKindComponent; }
    virtual void RequestRedraw() { mRedrawCount = 2; }
    // A text component that takes typed characters (its EDITABLE style); plain widgets do not.
    virtual bool IsEditable() const { return false; }

    void SetSize(int width, int height);
    void SetSurface(Surface* surface) { mSurface = surface; }
    void SetWallpaper(Surface* wallpaper) { mWallpaper = wallpaper; }
    // True when the rectangle shares at least one pixel with the widget's.
    bool Overlaps(int x, int y, int width, int height) const;
    bool OverlapsParent() const;
    // This widget and every ancestor are VISIBLE.
    bool IsVisible() const;
    // What of the widget is to be drawn, in its own coordinates.
    RECT GetDirtyPart() const;
    static bool GetClassNameOf(const VComponent* widget, String& name);

    VContainer* GetParent() const { return mParent; }
    void SetParent(VContainer* parent) { mParent = parent; }
    const String& GetName() const { return mName; }
    void SetName(const char* name) { mName = name; }
    uint32_t GetAttributes() const { return mAttributes; }
    int GetX() const { return mX; }
    int GetY() const { return mY; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    int GetRelativeX() const { return mRelativeX; }
    int GetRelativeY() const { return mRelativeY; }
    void SetRelativePosition(int x, int y);
    int32_t GetState() const { return mState; }
    void SetState(int32_t state) { mState = state; }
    int32_t GetRadioGroup() const { return mRadioGroup; }
    void SetRadioGroup(int32_t slot) { mRadioGroup = slot; }
    int32_t GetValue() const { return mValue; }
    void SetValue(int32_t value) { mValue = value; }
    uint32_t GetColor() const { return mColor; }
    void SetColor(uint32_t color) { mColor = color; }
    bool HasNoBackground() const { return mNoBackground; }
    void SetNoBackground(bool on) { mNoBackground = on; }
    bool TabChangesFocus() const { return mTabChangesFocus; }
    int32_t GetOpacity() const { return mOpacity; }
    int32_t GetRedrawCount() const { return mRedrawCount; }
    const String& GetHelpText() const { return mHelpText; }
    const String& GetSound() const { return mSound; }
    Surface* GetSurface() const { return mSurface; }
    Surface* GetWallpaper() const { return mWallpaper; }
    bool HasTransparentColor() const { return mHasTransparentColor; }

protected:
    // A text as one token of the text form.
    static void WriteText(std::ostream& out, const String& text);
    // A widget colour as a blank and its red, green and blue values.
    static void WriteColor(std::ostream& out, uint32_t color);
    // The part of an invalidation that goes on up: false when the widget is hidden (and no hide is
    // pending) or nothing is left; CLIP_CHILDREN widgets clip it to themselves unless dragged.
    bool ClipInvalidation(int x, int y, int width, int height, RECT& rect);
    // Fills a rectangle of the target (screen coordinates) with a widget colour 0x00BBGGRR,
    // converted to the target's pixels; clipped to the target.
    static void FillColor(Surface* target, int left, int top, int right, int bottom, uint32_t color);
    // A widget colour 0x00BBGGRR in the form the fonts take it (red in the high byte); fills and
    // labels split the channels the same way.
    static uint32_t ToFontColor(uint32_t color);
    // A text colour that can be read on a fill (both 0x00BBGGRR): the colour itself when it stands
    // out from the fill, else black or white, whichever stands out more.
    static uint32_t ReadableOn(uint32_t text, uint32_t fill);
    // "set_font" for the labelled widgets: the font manager's font of that bitmap name (only names
    // in its table), with the optional spacing token applied. Index -1 and null when there is none.
    static BitmapFont* FetchFont(Parser& parser, int32_t& index);
    // The font of a saved index again; a failure gives index -1 and null.
    static BitmapFont* FetchFont(int32_t& index);
    // A spacing token's value, kept within what a font can draw.
    static void SetFontSpacing(BitmapFont* font, int32_t spacing);
    // Gives the font back to the manager and deletes it.
    static void DropFont(BitmapFont*& font);
    // Copies the source rectangle to (x, y) of the target, clipped to the target's edges.
    static void BlitClipped(Surface* source, Surface* target, int x, int y, RECT part);
    // Escape: the parent takes the active, focus and selection slots (only those this widget holds,
    // when onlyHeld).
    void GiveSlotsToParent(bool onlyHeld);
    // The manager's full-redraw flag (drawing without a manager draws everything).
    static bool FullRedraw();

    uint32_t mAttributes = 0;
    int32_t mState = 0;
    VContainer* mParent = nullptr;
    String mName{""};
    String mHelpText{""};
    int32_t mRadioGroup = -1;
    int32_t mValue = -1;
    bool mNoBackground = false;
    bool mHidePending = false;
    bool mTabChangesFocus = false;
    int mX = 0, mY = 0, mWidth = 0, mHeight = 0;
    int mRelativeX = 0, mRelativeY = 0;
    int mGrabX = 0, mGrabY = 0;
    int mPressX = 0, mPressY = 0;
    int mLastX = 0, mLastY = 0;
    int32_t mRedrawCount = 2;
    int32_t mOpacity = 100;
    Surface* mSurface = nullptr;   // the renderer's
    uint32_t mColor = 0;           // 0x00BBGGRR; 0 fills nothing
    Surface* mWallpaper = nullptr; // the renderer's
    String mSound{""};
    int32_t mTransparentRed = 0, mTransparentGreen = 0, mTransparentBlue = 0;
    bool mHasTransparentColor = false;
};
