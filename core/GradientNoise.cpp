#include "core/GradientNoise.h"

#include <cmath>

#include "core/Random.h"

namespace {

constexpr int kSize = 256;
constexpr int kTableSize = kSize + kSize + 2;

int gPermutation[kTableSize];
Vector3 gGradients[kTableSize];
bool gTablesBuilt = false;

// Lattice cell (0..255) and offset inside it of one coordinate. The shift keeps ordinary
// negative coordinates on the same side of zero; fmod keeps huge values defined.
void Lattice(float v, int& b0, int& b1, float& r0, float& r1)
{
    const float t = v + 10000.0f;
    const float whole = std::trunc(t);
    b0 = int(std::fmod(whole, 256.0f)) & 255;
    b1 = (b0 + 1) & 255;
    r0 = t - whole;
    r1 = r0 - 1.0f;
}

float Fade(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

float Lerp(float t, float a, float b)
{
    return a + t * (b - a);
}

float Corner(int index, float rx, float ry, float rz)
{
    const Vector3& g = gGradients[index];
    return g.x * rx + g.y * ry + g.z * rz;
}

} // namespace

void InitGradientNoise(uint32_t seed)
{
    // A generator of its own: the water builds these tables at a mission's load from the clock,
    // which must not reseed the numbers the simulation draws.
    LaggedFibonacciRandom random(seed);
    auto unitDraw = [&random] { return random.NextUnit(); };
    for (int i = 0; i < kSize; ++i) {
        float a;
        float b;
        float c;
        float lengthSquared;
        // Outside the unit ball the directions would not be uniform; a zero vector has none.
        do {
            a = unitDraw() - unitDraw();
            b = unitDraw() - unitDraw();
            c = unitDraw() - unitDraw();
            lengthSquared = a * a + b * b + c * c;
        } while (lengthSquared > 1.0f || lengthSquared == 0.0f);
        const float length = std::sqrt(lengthSquared);
        gGradients[i] = Vector3(c / length, b / length, a / length);
    }
    // The shuffle starts at the first repeat slot, so start that area from zero each time:
    // the tables then depend on the seed alone, not on an earlier build.
    for (int i = 0; i < kTableSize; ++i)
        gPermutation[i] = i < kSize ? i : 0;
    for (int i = kSize; i > 0; i -= 2) {
        const int k = int(random.Next() & 255u);
        const int swapped = gPermutation[i];
        gPermutation[i] = gPermutation[k];
        gPermutation[k] = swapped;
    }
    for (int i = 0; i < kSize + 2; ++i) {
        gPermutation[kSize + i] = gPermutation[i];
        gGradients[kSize + i] = gGradients[i];
    }
    gTablesBuilt = true;
}

float GradientNoise(float x, float y, float z)
{
    if (!gTablesBuilt)
        InitGradientNoise(1);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return 0.0f;

    int bx0, bx1, by0, by1, bz0, bz1;
    float rx0, rx1, ry0, ry1, rz0, rz1;
    Lattice(x, bx0, bx1, rx0, rx1);
    Lattice(y, by0, by1, ry0, ry1);
    Lattice(z, bz0, bz1, rz0, rz1);

    const int i = gPermutation[bx0];
    const int j = gPermutation[bx1];
    const int b00 = gPermutation[i + by0];
    const int b10 = gPermutation[j + by0];
    const int b01 = gPermutation[i + by1];
    const int b11 = gPermutation[j + by1];

    const float sx = Fade(rx0);
    const float sy = Fade(ry0);
    const float sz = Fade(rz0);

    float u = Corner(b00 + bz0, rx0, ry0, rz0);
    float v = Corner(b10 + bz0, rx1, ry0, rz0);
    const float a0 = Lerp(sx, u, v);
    u = Corner(b01 + bz0, rx0, ry1, rz0);
    v = Corner(b11 + bz0, rx1, ry1, rz0);
    const float b0 = Lerp(sx, u, v);
    const float c0 = Lerp(sy, a0, b0);

    u = Corner(b00 + bz1, rx0, ry0, rz1);
    v = Corner(b10 + bz1, rx1, ry0, rz1);
    const float a1 = Lerp(sx, u, v);
    u = Corner(b01 + bz1, rx0, ry1, rz1);
    v = Corner(b11 + bz1, rx1, ry1, rz1);
    const float b1 = Lerp(sx, u, v);
    const float c1 = Lerp(sy, a1, b1);

    return 1.5f * Lerp(sz, c0, c1);
}

float GradientNoise(const Vector3& point)
{
    return GradientNoise(point.x, point.y, point.z);
}
