// Result codes, interface identifiers and the reference-counted base of the display and 3-D objects.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

using HRESULT = int32_t;
using ULONG = uint32_t;

// A 16-byte identifier of an interface or a device.
struct GUID {
    // The four fields add up to 4 + 2 + 2 + 8 = 16 bytes with no padding between them. The zero
    // defaults make `GUID{}` an all-zero identifier instead of an indeterminate one.
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};
using IID = GUID;
using REFIID = const GUID&;

// Equality is by value, so a caller's own copy of an identifier matches the constants below; their
// addresses play no part.
inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    // The loop has to reach the last byte: the interface identifiers below differ from one another
    // only there. IID_IDirectDraw against IID_IDirectDraw2 passes the test above and i = 0 to 6,
    // and fails at i = 7 (1 against 2).
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b)
{
    return !(a == b);
}

// The sign bit alone decides, so a positive result counts as success too. Comparing with S_OK is
// the stricter test.
constexpr bool SUCCEEDED(HRESULT result)
{
    return result >= 0;
}
constexpr bool FAILED(HRESULT result)
{
    // E_FAIL, 0x80004005, is -2147467259 as an int32_t and so counts as failed.
    return result < 0;
}

// Takes the code unsigned because a value with the top bit set, such as 0x80004005, does not fit
// an int32_t; the cast keeps the bits and makes the result negative.
constexpr HRESULT MakeResult(uint32_t value)
{
    return HRESULT(value);
}
// Display and 3-D results share one facility: 0x88760000 + code.
constexpr HRESULT MakeDisplayResult(uint32_t code)
{
    // The sum is made unsigned and then cast, so each result is negative and FAILED holds. Codes
    // must stay below 0x10000: a larger one would carry into the upper half, 0x88760000 + 0x10000
    // giving 0x88770000.
    return HRESULT(0x88760000u + code);
}

// Three names for the same zero, so a result compared with one of them matches the others as well.
constexpr HRESULT S_OK = 0;
constexpr HRESULT DD_OK = 0;
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002u);
constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057u);

// These four are aliases, equal to the general codes above. A switch cannot have a case for both
// names of a pair, and a logged value does not tell which name was returned.
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_GENERIC = E_FAIL;
// Codes are given in decimal and not strictly in ascending order (564 stands before 410), so look
// through the whole list before adding one.
constexpr HRESULT DDERR_ALREADYINITIALIZED = MakeDisplayResult(5);
constexpr HRESULT DDERR_CANNOTATTACHSURFACE = MakeDisplayResult(10);
constexpr HRESULT DDERR_INVALIDCAPS = MakeDisplayResult(100);
constexpr HRESULT DDERR_INVALIDMODE = MakeDisplayResult(120);
constexpr HRESULT DDERR_INVALIDOBJECT = MakeDisplayResult(130);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeDisplayResult(145);
constexpr HRESULT DDERR_INVALIDRECT = MakeDisplayResult(150);
constexpr HRESULT DDERR_NOCOLORKEY = MakeDisplayResult(215);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MakeDisplayResult(225);
constexpr HRESULT DDERR_NOTFOUND = MakeDisplayResult(255);
constexpr HRESULT DDERR_NOTFLIPPABLE = MakeDisplayResult(260);
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MakeDisplayResult(380); // 0x8876017C
constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = MakeDisplayResult(564);
constexpr HRESULT DDERR_SURFACEALREADYATTACHED = MakeDisplayResult(410);
constexpr HRESULT DDERR_SURFACEBUSY = MakeDisplayResult(430);
constexpr HRESULT DDERR_SURFACELOST = MakeDisplayResult(450); // 0x887601C2
constexpr HRESULT DDERR_NOBLTHW = MakeDisplayResult(575);     // 0x8876023F
constexpr HRESULT DDERR_NOTLOCKED = MakeDisplayResult(584);
constexpr HRESULT DDERR_NOPALETTEATTACHED = MakeDisplayResult(572);
constexpr HRESULT DDERR_NOCLIPPERATTACHED = MakeDisplayResult(568);
constexpr HRESULT DDERR_BLTFASTCANTCLIP = MakeDisplayResult(574);
constexpr HRESULT DDERR_INVALIDDIRECTDRAWGUID = MakeDisplayResult(561);
constexpr HRESULT DDERR_DCALREADYCREATED = MakeDisplayResult(620);
constexpr HRESULT DDERR_NODC = MakeDisplayResult(586);
constexpr HRESULT DDERR_WRONGMODE = MakeDisplayResult(587);

// The 3-D codes go through the same function as the DDERR ones and share their number space: a
// code used in both lists would give two errors that cannot be told apart. 705 is 0x2C1, giving
// 0x887602C1.
constexpr HRESULT D3DERR_INVALID_DEVICE = MakeDisplayResult(705);
constexpr HRESULT D3DERR_INITFAILED = MakeDisplayResult(706);
constexpr HRESULT D3DERR_TEXTURE_CREATE_FAILED = MakeDisplayResult(731);
constexpr HRESULT D3DERR_TEXTURE_LOAD_FAILED = MakeDisplayResult(735);
constexpr HRESULT D3DERR_MATRIX_SETDATA_FAILED = MakeDisplayResult(751);
constexpr HRESULT D3DERR_MATERIAL_SETDATA_FAILED = MakeDisplayResult(762);
constexpr HRESULT D3DERR_VIEWPORTDATANOTSET = MakeDisplayResult(781);
constexpr HRESULT D3DERR_VIEWPORTHASNODEVICE = MakeDisplayResult(782);
constexpr HRESULT D3DERR_SCENE_IN_SCENE = MakeDisplayResult(790);
constexpr HRESULT D3DERR_SCENE_NOT_IN_SCENE = MakeDisplayResult(791);
constexpr HRESULT D3DERR_SCENE_BEGIN_FAILED = MakeDisplayResult(792);
constexpr HRESULT D3DERR_SCENE_END_FAILED = MakeDisplayResult(793);
constexpr HRESULT D3DERR_INBEGIN = MakeDisplayResult(800);
constexpr HRESULT D3DERR_NOTINBEGIN = MakeDisplayResult(801);
constexpr HRESULT D3DERR_NOVIEWPORTS = MakeDisplayResult(802);
constexpr HRESULT D3DERR_INVALIDCURRENTVIEWPORT = MakeDisplayResult(804);
constexpr HRESULT D3DERR_INVALIDPRIMITIVETYPE = MakeDisplayResult(805);
constexpr HRESULT D3DERR_INVALIDVERTEXTYPE = MakeDisplayResult(806);
constexpr HRESULT D3DERR_TEXTURE_BADSIZE = MakeDisplayResult(807);

// Interfaces the game asks the display and 3-D objects for.
inline constexpr IID IID_IDirectDraw = {0x51C0A001, 0x0001, 0x4D51, {0x9A, 0x10, 0, 0, 0, 0, 0, 1}};
inline constexpr IID IID_IDirectDraw2 = {0x51C0A001, 0x0001, 0x4D51, {0x9A, 0x10, 0, 0, 0, 0, 0, 2}};
inline constexpr IID IID_IDirectDrawSurface = {0x51C0A001, 0x0001, 0x4D51, {0x9A, 0x10, 0, 0, 0, 0, 0, 3}};
inline constexpr IID IID_IDirectDrawSurface3 = {0x51C0A001, 0x0001, 0x4D51, {0x9A, 0x10, 0, 0, 0, 0, 0, 4}};
inline constexpr IID IID_IDirect3D2 = {0x51C0A001, 0x0001, 0x4D51, {0x9A, 0x10, 0, 0, 0, 0, 0, 5}};
inline constexpr IID IID_IDirect3DTexture2 = {0x51C0A001, 0x0001, 0x4D51, {0x9A, 0x10, 0, 0, 0, 0, 0, 6}};
inline constexpr IID IID_IUnknown = {0x51C0A001, 0x0001, 0x4D51, {0x9A, 0x10, 0, 0, 0, 0, 0, 7}};
// The 3-D devices, by the identifier the game searches for.
inline constexpr GUID IID_IDirect3DHALDevice = {0x51C0A002, 0x0002, 0x4D51, {0x9A, 0x20, 0, 0, 0, 0, 0, 1}};
// The device identifiers have another data1 (0x51C0A002) than the interface ones (0x51C0A001), so
// the first comparison in operator== already keeps the two groups apart.
inline constexpr GUID IID_IDirect3DRGBDevice = {0x51C0A002, 0x0002, 0x4D51, {0x9A, 0x20, 0, 0, 0, 0, 0, 2}};
inline constexpr GUID IID_IDirect3DRampDevice = {0x51C0A002, 0x0002, 0x4D51, {0x9A, 0x20, 0, 0, 0, 0, 0, 3}};

// Base of every display and 3-D object: reference counted, deleted at the last Release.
class IUnknown {
public:
    // The object comes back untyped: the caller must treat it as the interface that iid names,
    // since the compiler cannot check the match.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    // Returns the references left. The counts in DisplayObjects.h start at 1, held by whoever
    // created the object: one AddRef makes 2, and two Releases bring 1 and then 0. After a 0 the
    // pointer must not be used again.
    virtual ULONG Release() = 0;

protected:
    // Protected, so code that merely holds an IUnknown pointer cannot delete it and has to go
    // through Release. Virtual, so a delete through a derived class such as Counted runs the whole
    // chain of destructors.
    virtual ~IUnknown() = default;
};
