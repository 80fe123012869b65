// Minefield: a square of mines that goes off under moving enemy ground vehicles and is drawn for
// the forces that know it.
#pragma once

#include <array>
#include <cstdint>
#include <new>

#include "core/Vector3.h"
#include "objects/VisibleObject.h"

class ModelKit;

class Minefield : public VisibleObject {
public:
    // Per force 1 to 4: bit 0 the force knows of the field, bit 1 it sees the mines drawn.
    static constexpr uint8_t kKnown = 0x1;
    static constexpr uint8_t kDrawn = 0x2;
    static constexpr int kMineCount = 100;
    // Half the side of the square, and half its diagonal.
    static constexpr float kHalfSide = 120.0f;
    static constexpr float kReach = 169.70563f;
    static constexpr int32_t kDefaultMineDamage = 900;
    // The Minefield parts of the records behind the VisibleObject parts.
    static constexpr int kWorldRecordSize = 4;
    static constexpr int kBinaryRecordSize = 10;

    // The factory makes it armed.
    explicit Minefield(bool armed = true);
    // Takes the settings; the force flags and the kit start cleared.
    Minefield(const Minefield& other);
    // Leaves the minefield registry.
    ~Minefield() override;

    GameObject* Clone() const override { return new (std::nothrow) Minefield(*this); }
    void ReadResources(std::istream* file) override;
    void Update(float dt) override;
    bool ReadText(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override;
    bool LoadFromKAZ(std::istream& in) override;
    // Into the visible registry (the draw pass walks it), then once into the minefield registry.
    void Register() override;
    void Draw(int pass) override;

    // Force numbers 1 to 4 only: any other answers false and changes nothing.
    bool IsRevealedTo(int32_t force) const;
    bool IsDrawnFor(int32_t force) const;
    // Sets (or clears) the bits of one force; false for a force number outside 1-4.
    bool SetForceFlags(int32_t force, uint8_t bits, bool on);
    uint8_t GetForceFlags(int32_t force) const;
    const std::array<uint8_t, 4>& ForceFlags() const { return mForceFlags; }
    // Inside the square turned by the field's heading (bounds included).
    bool ContainsPoint(const Vector3& point) const;
    // A cleared field neither goes off nor draws; forces report it by their second symbol.
    bool IsCleared() const { return mCleared; }
    // One look for enemies moving inside; the update runs it when the check is due.
    void CheckMines();

    // The offsets of the mines in the field's own frame, shared by every field.
    static const std::array<Vector3, kMineCount>& GetPattern() { return sPattern; }
    static bool IsPatternMade() { return sPatternMade; }

    float mNextCheck = 0.0f;
    bool mArmed = true;
    // Shared, owned by the model kit manager.
    ModelKit* mKit = nullptr;
    bool mCleared = false;
    int32_t mMineDamage = kDefaultMineDamage;

private:
    static void MakePattern();

    // Written only through SetForceFlags.
    std::array<uint8_t, 4> mForceFlags{};
    bool mInMinefieldRegistry = false;
    static inline std::array<Vector3, kMineCount> sPattern{};
    static inline bool sPatternMade = false;
};
