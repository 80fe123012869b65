// The slider and scroll bar: a value in a range, a thumb on a straight track, Previous and Next buttons.
#pragma once

#include "ui/VContainer.h"

class VButton;

class VSlider : public VContainer {
public:
    // The colour of the thumb a slider makes itself; the track is 0x323232.
    static constexpr uint32_t kThumbColor = 0xA0A0A0;
    VSlider() = default;
    ~VSlider() override = default;

    const String& GetClassName() const override;
    // ENABLED, OPAQUE and CLIP_CHILDREN; the track is not laid out yet.
    bool Init() override;
    // Finds or makes the parts and the default track.
    void ApplyColorKey() override;
    using VContainer::MoveBy;
    void MoveBy(int dx, int dy, bool redraw) override;
    void SyncRelativePosition(bool fromParent) override;
    bool HandleEvent(const ui::Event& event) override;
    bool OnMouseButton(const ui::Event& event) override;
    void DrawBackground(Surface* target) override;
    void Write(std::ostream& out) const override;
    void Read(Parser& tokens) override;
    bool ParseProperty(const char* line, int index, int extra) override;
    // Keeps a dragged thumb on the track.
    MappedPoint MapPoint(VComponent* child, int x, int y) override;

    int32_t GetValue() const;
    // Clamped into the range; sends event 16.
    void SetValue(int64_t value);
    // Clamped into the range; no event, no redraw.
    void SetValueQuiet(int64_t value);
    void SetRange(int32_t minimum, int32_t maximum)
    {
        mMinimum = minimum;
        mMaximum = maximum;
    }
    void SetTrack(int x1, int y1, int x2, int y2);
    void SetFractionFromPoint(int x, int y);
    void CreateThumb(int x, int y, int width, int height);
    void CreatePrevious(int x, int y, int width, int height);
    void CreateNext(int x, int y, int width, int height);

    int32_t GetMinimum() const { return mMinimum; }
    int32_t GetMaximum() const { return mMaximum; }
    int32_t GetIncrement() const { return mIncrement; }
    int32_t GetPageSize() const { return mPageSize; }
    float GetFraction() const { return mFraction; }
    int64_t GetTrackLength2() const { return mTrackLength2; }
    bool IsScrollbar() const { return mIsScrollbar; }
    VComponent* GetThumb() const { return mThumb; }
    VButton* GetPrevious() const { return mPrevious; }
    VButton* GetNext() const { return mNext; }
    // Screen track: start x, start y, end x, end y.
    const int* GetTrack() const { return mTrack; }

private:
    void UpdateTrackDelta();
    // The track point of the current fraction.
    int64_t TrackX() const;
    int64_t TrackY() const;
    void PlaceThumb();
    void FindParts();
    VButton* CreateButton(const char* name, int x, int y, int width, int height);

    VComponent* mThumb = nullptr; // children
    VButton* mPrevious = nullptr;
    VButton* mNext = nullptr;
    uint32_t mColor1 = 0;
    uint32_t mColor2 = 0xFFFFFF;
    int mTrackLocal[4] = {0, 0, 0, 0};
    int mTrack[4] = {0, 0, 0, 0};
    // In 64 bits: coordinates up to the widgets' limits still square without overflow.
    int64_t mTrackDelta[2] = {0, 0};
    int mThumbHalf[2] = {0, 0};
    float mFraction = 0.0f;
    int64_t mTrackLength2 = 1;
    int32_t mMinimum = 0;
    int32_t mMaximum = 0;
    int32_t mIncrement = 1;
    int32_t mPageSize = 1;
    MappedPoint mLastOffset;
    bool mIsScrollbar = false;
};
