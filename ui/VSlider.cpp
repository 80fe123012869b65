// Sliders: value and fraction, the track and its thumb, the parts, clicks, drags and properties.
#include "ui/VSlider.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "ui/Parser.h"
#include "ui/VButton.h"
#include "ui/WidgetManager.h"

namespace {

// Saved tracks hold the computed defaults, which may lie a little past a widget line's limits.
constexpr int32_t kMaxSavedTrack = 1 << 20;

// Both signs are bounded, so two clamped points lie at most 2097152 apart on an axis and the
// squares summed in UpdateTrackDelta stay near 2^43, well inside 64 bits.
int32_t ClampTrack(int32_t value)
{
    return std::clamp(value, -kMaxSavedTrack, kMaxSavedTrack);
}

} // namespace

const String& VSlider::GetClassName() const
{
    static const String kName("VSlider");
    return kName;
}

bool VSlider::Init()
{
    VContainer::Init();
    // A first local coordinate of -1 marks a track that is not laid out: ApplyColorKey then makes
    // the default track, and Read makes no parts.
    for (int i = 0; i < 4; ++i)
        mTrackLocal[i] = mTrack[i] = -1;
    SetAttributes(kEnabled | kOpaque | kClipChildren, true);
    return true;
}

// Caches the track's direction and squared length for TrackX, TrackY and SetFractionFromPoint, so
// it must run after every change to mTrack. A track from (8, 24) to (8, 176) gives a delta of (0,
// 152) and a squared length of 23104.
void VSlider::UpdateTrackDelta()
{
    mTrackDelta[0] = int64_t(mTrack[2]) - mTrack[0];
    mTrackDelta[1] = int64_t(mTrack[3]) - mTrack[1];
    mTrackLength2 = mTrackDelta[0] * mTrackDelta[0] + mTrackDelta[1] * mTrackDelta[1];
    // A track whose ends coincide would make SetFractionFromPoint divide zero by zero. With 1 here
    // the deltas are still zero, so the fraction comes out as 0.
    if (mTrackLength2 == 0)
        mTrackLength2 = 1;
}

// Truncation goes toward zero, so tracks running either way step alike: half of a delta of 85 is
// 42, and half of -85 is -42.
int64_t VSlider::TrackX() const
{
    return mTrack[0] + int64_t(std::trunc(double(mFraction) * double(mTrackDelta[0])));
}

int64_t VSlider::TrackY() const
{
    return mTrack[1] + int64_t(std::trunc(double(mFraction) * double(mTrackDelta[1])));
}

// Centres the thumb on the track point of the current fraction. Subtracting the half size turns
// that centre into a top left corner, and the difference from the thumb's present corner is the
// move to make.
void VSlider::PlaceThumb()
{
    if (mThumb == nullptr)
        return;
    const int64_t dx = TrackX() - mThumbHalf[0] - mThumb->GetX();
    const int64_t dy = TrackY() - mThumbHalf[1] - mThumb->GetY();
    // The differences are 64-bit, so they are limited before being narrowed to the int that MoveBy
    // takes.
    mThumb->MoveBy(int(std::clamp<int64_t>(dx, INT32_MIN / 2, INT32_MAX / 2)),
                   int(std::clamp<int64_t>(dy, INT32_MIN / 2, INT32_MAX / 2)), false);
    mThumb->SyncRelativePosition(false);
}

// The track shifts by the change measured in mX and mY, not by the distance asked for, so it
// follows whatever move the base class applied. mTrackLocal stays as it is because it is relative
// to the slider.
void VSlider::MoveBy(int dx, int dy, bool redraw)
{
    const int oldX = mX, oldY = mY;
    VContainer::MoveBy(dx, dy, redraw);
    const int movedX = mX - oldX, movedY = mY - oldY;
    mTrack[0] += movedX, mTrack[2] += movedX;
    mTrack[1] += movedY, mTrack[3] += movedY;
    UpdateTrackDelta();
    Invalidate();
}

void VSlider::SyncRelativePosition(bool fromParent)
{
    // The base call comes first because the screen track is rebuilt from mX and mY as it leaves
    // them. PlaceThumb comes last because it needs the new track and deltas.
    VContainer::SyncRelativePosition(fromParent);
    mTrack[0] = mTrackLocal[0] + mX, mTrack[2] = mTrackLocal[2] + mX;
    mTrack[1] = mTrackLocal[1] + mY, mTrack[3] = mTrackLocal[3] + mY;
    UpdateTrackDelta();
    PlaceThumb();
}

bool VSlider::HandleEvent(const ui::Event& event)
{
    // Nothing is computed here: MapPoint sets the fraction from the pointer, so the parent can
    // read the value with GetValue.
    if (event.mType == ui::kEventDragged) {
        if (mParent != nullptr)
            mParent->HandleEvent(ui::Event(ui::kEventValueChanged, 0, 0, this));
        return true;
    }
    if (event.mType == ui::kEventClicked) {
        // The buttons are told apart by the source's name, so renaming a part disconnects it. The
        // sum is made in 64 bits, so a step past the int32 limits reaches SetValue's clamp instead
        // of wrapping. Clicks from other sources are consumed without effect.
        if (event.mSource != nullptr && event.mSource->GetName() == "Previous")
            SetValue(int64_t(GetValue()) - mIncrement);
        else if (event.mSource != nullptr && event.mSource->GetName() == "Next")
            SetValue(int64_t(GetValue()) + mIncrement);
        return true;
    }
    return VContainer::HandleEvent(event);
}

bool VSlider::OnMouseButton(const ui::Event& event)
{
    if (!TestAttributes(kEnabled))
        return false;
    VComponent::OnMouseButton(event);
    // Read before MapPoint, which overwrites the fraction with the pointer's place on the track.
    const int64_t value = GetValue();
    const MappedPoint offset = MapPoint(mThumb, event.GetX(), event.GetY());
    // The offset is the move that would bring the thumb to the click, and its sign picks the
    // direction. With value 10, page size 5 and a thumb 30 pixels left of the clicked place, the
    // offset is (30, 0) and the value becomes 15. A zero offset also pages forward. SetValue
    // replaces the fraction MapPoint left behind.
    SetValue(offset.mX >= 0.0f && offset.mY >= 0.0f ? value + mPageSize : value - mPageSize);
    return true;
}

void VSlider::DrawBackground(Surface* target)
{
    if (target != nullptr && !mNoBackground && TestAttributes(kVisible))
        FillColor(target, mX, mY, mX + mWidth, mY + mHeight, 0x323232);
}

// Changes the slider's fraction as well as answering: the point is projected onto the track, and
// the result is how far the thumb must move to sit there. The thumb itself is not moved, and the
// component argument is ignored. Without a thumb the previous offset is returned and the fraction
// is kept.
VContainer::MappedPoint VSlider::MapPoint(VComponent*, int x, int y)
{
    if (mThumb == nullptr)
        return mLastOffset;
    SetFractionFromPoint(x, y);
    mLastOffset.mX = float(TrackX() - mThumbHalf[0] - mThumb->GetX());
    mLastOffset.mY = float(TrackY() - mThumbHalf[1] - mThumb->GetY());
    return mLastOffset;
}

int32_t VSlider::GetValue() const
{
    // Nearest, halves up, on both sides of zero: a value set quietly reads back as itself.
    const double x = double(mMinimum) + double(mFraction) * (double(mMaximum) - double(mMinimum));
    // The value is worked out from the fraction on each call. For 0 to 10 at 0.25, 2.5 becomes 3;
    // for -10 to 0 at 0.25, -7.5 becomes -7.
    return int32_t(std::clamp(std::floor(x + 0.5), double(INT32_MIN), double(INT32_MAX)));
}

// Only the fraction is stored, so a later SetRange changes what GetValue returns: 50 in 0 to 100
// is 0.5, which reads as 100 once the range is 0 to 200. Set the range first, then the value.
void VSlider::SetValueQuiet(int64_t value)
{
    if (value < mMinimum)
        value = mMinimum;
    else if (value > mMaximum)
        value = mMaximum;
    // An empty range (a file may give the maximum below the minimum) holds its minimum.
    mFraction = mMaximum <= mMinimum ? 0.0f : float(double(value - mMinimum) / (double(mMaximum) - double(mMinimum)));
}

// The parent is told last, when the fraction and thumb are already up to date, because its handler
// may call GetValue at once. The event goes out even if clamping left the value unchanged.
void VSlider::SetValue(int64_t value)
{
    SetValueQuiet(value);
    SyncRelativePosition(true);
    Invalidate();
    if (mParent != nullptr)
        mParent->HandleEvent(ui::Event(ui::kEventValueChanged, 0, 0, this));
}

// Takes coordinates relative to the slider and puts the same numbers in the screen track, which
// gets the slider's position added at the next SyncRelativePosition. The thumb is not moved here.
void VSlider::SetTrack(int x1, int y1, int x2, int y2)
{
    mTrackLocal[0] = mTrack[0] = x1;
    mTrackLocal[1] = mTrack[1] = y1;
    mTrackLocal[2] = mTrack[2] = x2;
    mTrackLocal[3] = mTrack[3] = y2;
    UpdateTrackDelta();
}

void VSlider::SetFractionFromPoint(int x, int y)
{
    // The dot product with the track's direction, divided by the squared length, gives the nearest
    // point on the line. For a track from (0, 0) to (100, 0), the point (30, 7) gives 3000 / 10000
    // = 0.3, and points beyond either end are pinned to 0 or 1.
    const int64_t along = (int64_t(x) - mTrack[0]) * mTrackDelta[0] + (int64_t(y) - mTrack[1]) * mTrackDelta[1];
    mFraction = float(std::clamp(double(along) / double(mTrackLength2), 0.0, 1.0));
}

void VSlider::CreateThumb(int x, int y, int width, int height)
{
    // An existing thumb wins, so one from a property line or a saved child is not replaced by the
    // default that ApplyColorKey asks for.
    if (mThumb != nullptr)
        return;
    auto* thumb = new VComponent;
    thumb->Init();
    thumb->SetName("Thumb");
    // Light on the slider's dark track: a thumb of no colour draws nothing, and the player could not
    // see what the slider is set to.
    thumb->SetColor(kThumbColor);
    thumb->SetRelativePosition(x, y);
    thumb->SetAttributes(kDraggable | kDragObeysParent, true);
    thumb->SetSize(width, height);
    mThumbHalf[0] = thumb->GetWidth() / 2;
    mThumbHalf[1] = thumb->GetHeight() / 2;
    AddChild(thumb);
    thumb->SyncRelativePosition(true);
    mThumb = thumb;
}

VButton* VSlider::CreateButton(const char* name, int x, int y, int width, int height)
{
    auto* button = new VButton;
    button->Init();
    // The name is what HandleEvent compares on a click and what FindParts searches for, so it has
    // to be one of those they know.
    button->SetName(name);
    button->SetRelativePosition(x, y);
    button->SetSize(width, height);
    AddChild(button);
    button->SyncRelativePosition(true);
    button->ApplyColorKey();
    return button;
}

void VSlider::CreatePrevious(int x, int y, int width, int height)
{
    if (mPrevious == nullptr)
        mPrevious = CreateButton("Previous", x, y, width, height);
}

void VSlider::CreateNext(int x, int y, int width, int height)
{
    if (mNext == nullptr)
        mNext = CreateButton("Next", x, y, width, height);
}

void VSlider::FindParts()
{
    // Only empty pointers are filled. A child with a button's name that is not a VButton casts to
    // null and counts as absent.
    if (mThumb == nullptr)
        mThumb = FindOptionalChild("Thumb");
    if (mPrevious == nullptr)
        mPrevious = dynamic_cast<VButton*>(FindOptionalChild("Previous"));
    if (mNext == nullptr)
        mNext = dynamic_cast<VButton*>(FindOptionalChild("Next"));
}

void VSlider::ApplyColorKey()
{
    VComponent::ApplyColorKey();
    // Parts must be found before the creating calls below, which do nothing once a pointer is set;
    // otherwise a loaded slider would get duplicates.
    FindParts();
    // A square slider counts as horizontal.
    const bool vertical = mWidth < mHeight;
    const int thickness = vertical ? mWidth : mHeight;
    int start = 0;
    if (mIsScrollbar) {
        CreatePrevious(0, 0, thickness, thickness);
        if (vertical)
            CreateNext(0, mHeight - mWidth, mWidth, mWidth);
        else
            CreateNext(mWidth - mHeight, 0, mHeight, mHeight);
        start = thickness;
    }
    if (vertical)
        CreateThumb(0, start, mWidth, mWidth);
    else
        CreateThumb(start, 0, mHeight, mHeight);
    // A track set by the file is kept. For a 16 by 200 scroll bar the buttons take y 0 to 16 and
    // 184 to 200, and the track runs from (8, 24) to (8, 176), so the centred 16-pixel thumb stops
    // just short of both.
    if (mTrackLocal[0] == -1) {
        const int halfW = mThumbHalf[0], halfH = mThumbHalf[1];
        if (vertical)
            SetTrack(halfW, halfH + start, halfW, mHeight - halfH - start);
        else
            SetTrack(halfW + start, halfH, mWidth - halfW - start, halfH);
    }
}

bool VSlider::ParseProperty(const char* line, int index, int extra)
{
    if (VComponent::ParseProperty(line, index, extra))
        return true;
    Parser parser(line);
    const char* first = parser.NextToken();
    if (first == nullptr)
        return true;
    const String keyword(first);
    // Keywords match by their ending, so a prefix is allowed, and "set_thumb_viewable" is not
    // mistaken for "set_thumb".
    auto is = [&keyword](const char* word) { return Parser::EndsWith(keyword.GetText(), word); };
    auto readBox = [&parser](int box[4]) {
        for (int i = 0; i < 4; ++i)
            box[i] = parser.ReadCoordinate();
    };
    int box[4] = {0, 0, 0, 0};
    if (is("set_range")) {
        // Read into locals because C++ does not fix the order in which call arguments are
        // evaluated.
        const int32_t minimum = parser.ReadInt();
        const int32_t maximum = parser.ReadInt();
        SetRange(minimum, maximum);
    } else if (is("set_slider_value")) {
        // Converted to a fraction of the range known so far, so this line belongs after set_range.
        SetValueQuiet(parser.ReadInt());
    } else if (is("set_increment")) {
        mIncrement = parser.ReadInt();
    } else if (is("set_page_size")) {
        mPageSize = parser.ReadInt();
    } else if (is("set_thumb_viewable") || is("set_prev_viewable") || is("set_next_viewable")) {
        // Accepted; the parts show as they are.
    } else if (is("set_scrollbar")) {
        mIsScrollbar = true;
    } else if (is("set_thumb")) {
        readBox(box);
        CreateThumb(box[0], box[1], box[2], box[3]);
    } else if (is("set_prev")) {
        readBox(box);
        CreatePrevious(box[0], box[1], box[2], box[3]);
    } else if (is("set_next")) {
        readBox(box);
        CreateNext(box[0], box[1], box[2], box[3]);
    } else if (is("set_segment")) {
        readBox(box);
        SetTrack(box[0], box[1], box[2], box[3]);
    } else {
        return false;
    }
    return true;
}

void VSlider::Write(std::ostream& out) const
{
    // The order of the fields is the format, and Read must take them in the same sequence. The
    // track is saved relative to the slider, and the value as a rounded integer instead of the
    // fraction.
    VContainer::Write(out);
    out << mMinimum << ' ' << mMaximum << ' ' << GetValue();
    for (const int point : mTrackLocal)
        out << ' ' << point;
    out << ' ' << mThumbHalf[0] << ' ' << mThumbHalf[1] << ' ' << int(mIsScrollbar) << ' ' << mIncrement << ' '
        << mPageSize;
    WriteColor(out, mColor1);
    WriteColor(out, mColor2);
    out << ' ' << mMinimum << ' ' << mMinimum << '\n';
}

void VSlider::Read(Parser& tokens)
{
    VContainer::Read(tokens);
    // FindParts skips pointers that are set, so they are cleared for it to look among the children
    // present after the base class has read.
    mThumb = nullptr;
    mPrevious = nullptr;
    mNext = nullptr;
    FindParts();
    mMinimum = tokens.ReadInt();
    mMaximum = tokens.ReadInt();
    SetValueQuiet(tokens.ReadInt());
    int track[4] = {0, 0, 0, 0};
    for (int& point : track)
        point = ClampTrack(tokens.ReadInt());
    // A saved -1 passes the clamp unchanged, so the mark of a track not laid out survives for the
    // test at the end.
    SetTrack(track[0], track[1], track[2], track[3]);
    mThumbHalf[0] = std::clamp(tokens.ReadInt(), -Parser::kMaxCoordinate, Parser::kMaxCoordinate);
    mThumbHalf[1] = std::clamp(tokens.ReadInt(), -Parser::kMaxCoordinate, Parser::kMaxCoordinate);
    mIsScrollbar = tokens.ReadBool();
    mIncrement = tokens.ReadInt();
    mPageSize = tokens.ReadInt();
    mColor1 = tokens.ReadColor();
    mColor2 = tokens.ReadColor();
    // Write puts the minimum out twice more; left in the stream they would be read as the next
    // widget's class.
    tokens.ReadInt();
    tokens.ReadInt();
    // A slider saved before it was laid out comes back the same: no parts are made for it.
    if (mTrackLocal[0] != -1)
        ApplyColorKey();
}
