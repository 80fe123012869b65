/*
 * Turns a DirectDraw or Direct3D result code into a fixed English text by looking it up in a
 * constant table. The codes in the rows come either from named constants or from a small helper
 * that builds the full result from its number. A lookup walks the rows from the top and returns
 * the text of the first one whose code is equal; a code without a row gets one common fallback
 * text, so the caller has a string to print in either case. No state is kept between calls, so the
 * same code gives the same text whatever was asked before.
 */
#include "common/renderer/DirectXErrors.h"

#include <iterator>

#include "platform/Direct3D.h"

namespace {

// One row of the lookup. It has no constructor, so a row can be written as a braced pair and the
// whole array can be constexpr. The pairs are filled by position: the code must stay the first
// member and the text the second, and a new member belongs after them, where the present rows
// would leave it zero.
struct ErrorText {
    // Compared as a whole, so the severity and facility bits count as well as the low number. A
    // bare 40 does not match the row written as Display(40); the value looked up must be the
    // complete HRESULT, just as the device call returned it. Cutting it down first, for example
    // with HRESULT_CODE, would make the display rows miss.
    HRESULT mResult;
    // Points at a string literal, which lives as long as the program, so a row owns nothing and
    // nothing is freed. The texts are not unique: E_OUTOFMEMORY and DDERR_OUTOFVIDEOMEMORY carry
    // the same sentence. A text therefore cannot be turned back into its code, and a log that must
    // tell such cases apart has to print the number as well.
    const char* mText;
};

// Codes the platform layer does not name yet keep their place in the display facility.
constexpr HRESULT Display(uint32_t code)
{
    // The argument is only the number within the facility, in decimal as the DirectDraw headers
    // write it; MakeDisplayResult supplies the rest of the HRESULT. The table below is constexpr,
    // so this call is worked out while compiling and MakeDisplayResult has to stay constexpr too.
    // Passing a complete HRESULT here instead of its low number would give a row that does not
    // stand for that result.
    return MakeDisplayResult(code);
}

// The lookup does not need the rows sorted. The general COM codes at the top have texts worded for
// DirectDraw, so an E_OUTOFMEMORY from elsewhere would be described as DirectDraw's. From
// Display(700) on, the text is the name of the constant instead of a sentence. Long texts are
// split into neighbouring literals that the compiler joins: the space at a break must stand inside
// the quotes, and no comma may come between the pieces.
constexpr ErrorText kErrorTexts[] = {
    {DD_OK, "No error."},
    {E_FAIL, "Generic failure."},
    {E_NOTIMPL, "Action not supported."},
    {E_INVALIDARG, "One or more of the parameters passed to the function are incorrect."},
    {E_OUTOFMEMORY, "DirectDraw does not have enough memory to perform the operation."},
    {E_NOINTERFACE, "The requested interface is not supported by this object."},
    {DDERR_ALREADYINITIALIZED, "This object is already initialized."},
    {DDERR_CANNOTATTACHSURFACE, "This surface can not be attached to the requested surface."},
    {Display(20), "This surface can not be detached from the requested surface."},
    {Display(40), "Support is currently not available."},
    {Display(55), "An exception was encountered while performing the requested operation."},
    {Display(90), "Height of rectangle provided is not a multiple of reqd alignment."},
    {Display(95), "Unable to match primary surface creation request with existing primary surface."},
    {DDERR_INVALIDCAPS, "One or more of the caps bits passed to the callback are incorrect."},
    {Display(110), "DirectDraw does not support the provided cliplist."},
    {DDERR_INVALIDMODE, "DirectDraw does not support the requested mode."},
    {DDERR_INVALIDOBJECT, "DirectDraw received a pointer that was an invalid DIRECTDRAW object."},
    {DDERR_INVALIDPIXELFORMAT, "The pixel format was invalid as specified."},
    {DDERR_INVALIDRECT, "Rectangle provided was invalid."},
    {Display(160), "Operation could not be carried out because one or more surfaces are locked."},
    {Display(170), "There is no 3D present."},
    {Display(180), "Operation could not be carried out because there is no alpha accleration hardware present or "
                   "available."},
    {Display(205), "No cliplist available."},
    {Display(210), "Operation could not be carried out because there is no color conversion hardware present or "
                   "available."},
    {Display(212), "Create function called without DirectDraw object method SetCooperativeLevel being called."},
    {DDERR_NOCOLORKEY, "Surface doesn't currently have a color key"},
    {Display(220), "Operation could not be carried out because there is no hardware support of the destination "
                   "color key."},
    {Display(222), "No DirectDraw support possible with current display driver."},
    {DDERR_NOEXCLUSIVEMODE, "Operation requires the application to have exclusive mode but the application does "
                            "not have exclusive mode."},
    {Display(230), "Flipping visible surfaces is not supported."},
    {Display(240), "There is no GDI present."},
    {Display(250), "Operation could not be carried out because there is no hardware present or available."},
    {DDERR_NOTFOUND, "Requested item was not found."},
    {DDERR_NOTFLIPPABLE, "An attempt has been made to flip a surface that is not flippable."},
    {Display(270), "Operation could not be carried out because there is no appropriate raster op hardware present "
                   "or available."},
    {Display(280), "Operation could not be carried out because there is no rotation hardware present or "
                   "available."},
    {Display(290), "Operation could not be carried out because there is no hardware support for stretching."},
    {Display(300), "DirectDrawSurface is not in 4 bit color palette and the requested operation requires 4 bit "
                   "color palette."},
    {Display(310), "DirectDrawSurface is not in 4 bit color index palette and the requested operation requires 4 "
                   "bit color index palette."},
    {Display(320), "DirectDraw Surface is not in 8 bit color mode and the requested operation requires 8 bit "
                   "color."},
    {Display(330), "Operation could not be carried out because there is no texture mapping hardware present or "
                   "available."},
    {Display(335), "Operation could not be carried out because there is no hardware support for vertical blank "
                   "synchronized operations."},
    {Display(350), "Operation could not be carried out because there is no hardware support for zbuffer blitting."},
    {Display(360), "Overlay surfaces could not be z layered based on their BltOrder because the hardware does not "
                   "support z layering of overlays."},
    {Display(370), "The hardware needed for the requested operation has already been allocated."},
    {DDERR_OUTOFVIDEOMEMORY, "DirectDraw does not have enough memory to perform the operation."},
    {Display(390), "Hardware does not support clipped overlays."},
    {Display(400), "Can only have ony color key active at one time for overlays."},
    {Display(405), "Access to this palette is being refused because the palette is already locked by another "
                   "thread."},
    {DDERR_SURFACEALREADYATTACHED, "This surface is already attached to the surface it is being attached to."},
    {Display(420), "This surface is already a dependency of the surface it is being made a dependency of."},
    {DDERR_SURFACEBUSY, "Access to this surface is being refused because the surface is already locked by another "
                        "thread."},
    {Display(435), "Access to this surface is being refused because no driver exists which can supply a pointer to "
                   "the surface."},
    {DDERR_SURFACELOST, "Access to this surface is being refused because the surface memory is gone. The "
                        "DirectDrawSurface object representing this surface should have Restore called on it."},
    {Display(480), "The requested surface is not attached."},
    {Display(490), "Height requested by DirectDraw is too large."},
    {Display(500), "Size requested by DirectDraw is too large --  The individual height and width are OK."},
    {Display(510), "Width requested by DirectDraw is too large."},
    {Display(530), "Pixel format requested is unsupported by DirectDraw."},
    {Display(540), "Bitmask in the pixel format requested is unsupported by DirectDraw."},
    {Display(550), "Vertical blank is in progress."},
    {Display(560), "Informs DirectDraw that the previous Blt which is transfering information to or from this "
                   "Surface is incomplete."},
    {DDERR_INVALIDDIRECTDRAWGUID, "The GUID passed to DirectDrawCreate is not a valid DirectDraw driver "
                                  "identifier."},
    {DDERR_PRIMARYSURFACEALREADYEXISTS, "This process already has created a primary surface."},
    {Display(565), "Software emulation not available."},
    {DDERR_NOCLIPPERATTACHED, "No clipper object attached to surface object."},
    {DDERR_NOPALETTEATTACHED, "No palette object attached to this surface."},
    {Display(573), "No hardware support for 16 or 256 color palettes."},
    {DDERR_BLTFASTCANTCLIP, "If a clipper object is attached to the source surface passed into a BltFast call."},
    {DDERR_NOBLTHW, "No blitter hardware present."},
    {Display(576), "No DirectDraw ROP hardware."},
    {Display(577), "Returned when GetOverlayPosition is called on a hidden overlay."},
    {Display(578), "Returned when GetOverlayPosition is called on a overlay that UpdateOverlay has never been called "
                   "on to establish a destionation."},
    {Display(580), "Returned when the position of the overlay on the destionation is no longer legal for that "
                   "destionation."},
    {Display(581), "Returned when an overlay member is called for a non-overlay surface."},
    {Display(583), "An attempt was made to set a cliplist for a clipper object that is already monitoring an "
                   "hwnd."},
    {DDERR_NOTLOCKED, "Surface was not locked.  An attempt to unlock a surface that was not locked at all, or by "
                      "this process, has been attempted."},
    {Display(585), "Windows can not create any more DCs."},
    {DDERR_NODC, "No DC was ever created for this surface."},
    {DDERR_WRONGMODE, "This surface can not be restored because it was created in a different mode."},
    {Display(588), "This surface can not be restored because it is an implicitly created surface."},
    {Display(589), "The surface being used is not a palette-based surface."},
    {Display(590), "The display is currently in an unsupported mode."},
    {Display(591), "Operation could not be carried out because there is no mip-map texture mapping hardware present "
                   "or available."},
    {Display(592), "The requested action could not be performed because the surface was of the wrong type."},
    {Display(600), "Device does not support optimized surfaces, therefore no video memory optimized surfaces"},
    {Display(601), "Surface is an optimized surface, but has not yet been allocated any memory"},
    {Display(602), "Attempt was made to set a palette on a mipmap sublevel"},
    {DDERR_DCALREADYCREATED, "A DC has already been returned for this surface. Only one DC can be retrieved per "
                             "surface."},
    {Display(640), "The attempt to page lock a surface failed."},
    {Display(660), "The attempt to page unlock a surface failed."},
    {Display(680), "An attempt to page unlock a surface with no outstanding page locks was made."},
    {Display(700), "D3DERR_BADMAJORVERSION"},
    {Display(701), "D3DERR_BADMINORVERSION"},
    {D3DERR_INVALID_DEVICE, "D3DERR_INVALID_DEVICE"},
    {D3DERR_INITFAILED, "D3DERR_INITFAILED"},
    {Display(710), "D3DERR_EXECUTE_CREATE_FAILED"},
    {Display(711), "D3DERR_EXECUTE_DESTROY_FAILED"},
    {Display(712), "D3DERR_EXECUTE_LOCK_FAILED"},
    {Display(713), "D3DERR_EXECUTE_UNLOCK_FAILED"},
    {Display(714), "D3DERR_EXECUTE_LOCKED"},
    {Display(715), "D3DERR_EXECUTE_NOT_LOCKED"},
    {Display(716), "D3DERR_EXECUTE_FAILED"},
    {Display(717), "D3DERR_EXECUTE_CLIPPED_FAILED"},
    {D3DERR_TEXTURE_CREATE_FAILED, "D3DERR_TEXTURE_CREATE_FAILED"},
    {Display(732), "D3DERR_TEXTURE_DESTROY_FAILED"},
    {Display(733), "D3DERR_TEXTURE_LOCK_FAILED"},
    {Display(734), "D3DERR_TEXTURE_UNLOCK_FAILED"},
    {D3DERR_TEXTURE_LOAD_FAILED, "D3DERR_TEXTURE_LOAD_FAILED"},
    {Display(736), "D3DERR_TEXTURE_SWAP_FAILED"},
    {Display(737), "D3DERR_TEXTURE_LOCKED"},
    {Display(738), "D3DERR_TEXTURE_NOT_LOCKED"},
    {Display(739), "D3DERR_TEXTURE_GETSURF_FAILED"},
    {Display(740), "D3DERR_MATRIX_CREATE_FAILED"},
    {Display(741), "D3DERR_MATRIX_DESTROY_FAILED"},
    {D3DERR_MATRIX_SETDATA_FAILED, "D3DERR_MATRIX_SETDATA_FAILED"},
    {Display(752), "D3DERR_MATRIX_GETDATA_FAILED"},
    {Display(753), "D3DERR_SETVIEWPORTDATA_FAILED"},
    {Display(760), "D3DERR_MATERIAL_CREATE_FAILED"},
    {Display(761), "D3DERR_MATERIAL_DESTROY_FAILED"},
    {D3DERR_MATERIAL_SETDATA_FAILED, "D3DERR_MATERIAL_SETDATA_FAILED"},
    {Display(763), "D3DERR_MATERIAL_GETDATA_FAILED"},
    {Display(770), "D3DERR_LIGHT_SET_FAILED"},
    {D3DERR_VIEWPORTDATANOTSET, "D3DERR_VIEWPORTDATANOTSET"},
    {D3DERR_VIEWPORTHASNODEVICE, "D3DERR_VIEWPORTHASNODEVICE"},
    {D3DERR_SCENE_IN_SCENE, "D3DERR_SCENE_IN_SCENE"},
    {D3DERR_SCENE_NOT_IN_SCENE, "D3DERR_SCENE_NOT_IN_SCENE"},
    {D3DERR_SCENE_BEGIN_FAILED, "D3DERR_SCENE_BEGIN_FAILED"},
    {D3DERR_SCENE_END_FAILED, "D3DERR_SCENE_END_FAILED"},
    {D3DERR_INBEGIN, "D3DERR_INBEGIN"},
    {D3DERR_NOTINBEGIN, "D3DERR_NOTINBEGIN"},
    {D3DERR_NOVIEWPORTS, "D3DERR_NOVIEWPORTS"},
    {D3DERR_INVALIDCURRENTVIEWPORT, "D3DERR_INVALIDCURRENTVIEWPORT"},
    {D3DERR_INVALIDPRIMITIVETYPE, "D3DERR_INVALIDPRIMITIVETYPE"},
    {D3DERR_INVALIDVERTEXTYPE, "D3DERR_INVALIDVERTEXTYPE"},
    {D3DERR_TEXTURE_BADSIZE, "D3DERR_TEXTURE_BADSIZE"},
    {Display(850), "D3DRMERR_BADOBJECT"},
    {Display(851), "D3DRMERR_BADTYPE"},
    {Display(852), "D3DRMERR_BADALLOC"},
    {Display(853), "D3DRMERR_FACEUSED"},
    {Display(854), "D3DRMERR_NOTFOUND"},
    {Display(855), "D3DRMERR_NOTDONEYET"},
    {Display(856), "D3DRMERR_FILENOTFOUND"},
    {Display(857), "D3DRMERR_BADFILE"},
    {Display(858), "D3DRMERR_BADDEVICE"},
    {Display(859), "D3DRMERR_BADVALUE"},
    {Display(860), "D3DRMERR_BADMAJORVERSION"},
    {Display(861), "D3DRMERR_BADMINORVERSION"},
    {Display(862), "D3DRMERR_UNABLETOEXECUTE"},
};

} // namespace

// The result is never null and points to constant text that the caller must neither change nor
// free; it can be kept for as long as the program runs. Success may be passed too: DD_OK has a row
// and gives "No error.", so callers need not sort it out first. For the value Display(230) makes,
// the walk passes the rows above it and returns "Flipping visible surfaces is not supported." Only
// constant data is read, so calls from several threads do not disturb each other.
const char* DirectXErrorText(HRESULT result)
{
    // Row order matters only where two constants have the same value: the upper text is returned
    // and the lower one is never reached. Check for that when adding a named constant beside a
    // Display row. A miss compares every row, so the cost of an unknown code grows with the table.
    for (const ErrorText& entry : kErrorTexts)
        if (entry.mResult == result)
            return entry.mText;
    // Reached only when no row matched. The text does not hold the number, so a caller who wants
    // to trace an unknown code has to log it separately. It does not prove a failure either:
    // S_FALSE is a success code without a row and ends here, just as E_ACCESSDENIED does. Test the
    // HRESULT itself, not this text.
    return "Unrecognized error value.";
}
