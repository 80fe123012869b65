// The toolkit's event record and its event types.
#pragma once

#include <cstdint>

class VComponent;

namespace ui {

// One meaning per type throughout the toolkit and the screens.
enum EventType : int32_t {
    kEventKeyDown = 4, // also a mouse button down
    kEventKeyUp = 5,   // also a mouse button up
    kEventChar = 7,
    kEventMouseMove = 8,
    kEventWheel = 11,
    kEventDragged = 15,
    kEventValueChanged = 16,
    kEventSelectInGroup = 17,
    kEventInvalidate = 18,
    kEventSetAttributes = 19,
    kEventClearAttributes = 20,
    kEventSetRelativeX = 21,
    kEventSetRelativeY = 22,
    kEventSetValue = 23,
    kEventClicked = 24,
    kEventHide = 25,
    kEventShow = 26,
    kEventClearBlink = 27,
    kEventSetBlink = 28,
    kEventPressed = 29,
    kEventDoubleClick = 30,
    kEventEditFinished = 31,
    kEventSetEditText = 32,
    kEventSetStaticText = 33,
};

// Mouse events carry the message's packed point in a (x low, y high) and the button in b (0 left,
// 1 right). Texts travel in mText, never in a.
class Event {
public:
    Event() = default;
    Event(int32_t type, int32_t a = 0, int32_t b = 0, VComponent* source = nullptr)
        : mType(type), mA(a), mB(b), mSource(source)
    {
    }
    virtual ~Event() = default;

    // The halves of the packed point are signed: a drag past the left edge gives a small
    // negative x, not 65,000-odd.
    int32_t GetX() const { return int16_t(uint16_t(uint32_t(mA) & 0xFFFF)); }
    int32_t GetY() const { return int16_t(uint16_t(uint32_t(mA) >> 16)); }

    int32_t mType = 0;
    int32_t mA = 0;
    int32_t mB = 0;
    VComponent* mSource = nullptr;
    const char* mText = nullptr;
};

// The point of a window message's lParam, as the toolkit reads it.
inline int32_t PointX(intptr_t lParam)
{
    return int16_t(uint16_t(uintptr_t(lParam) & 0xFFFF));
}
inline int32_t PointY(intptr_t lParam)
{
    return int16_t(uint16_t((uintptr_t(lParam) >> 16) & 0xFFFF));
}

} // namespace ui
