// Quadrant files written field by field, little-endian.
#include "tools/QuadrantFileWriter.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <fstream>
#include <sstream>

#include "core/PathNode.h"
#include "core/Polygon.h"

namespace quadrantwriter {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    // Lowest byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t((value >> shift) & 0xFF));
}

void PutFloat(std::vector<uint8_t>& out, float value)
{
    PutU32(out, std::bit_cast<uint32_t>(value));
}

void PutSet(std::vector<uint8_t>& out, const ContainmentInfo& set)
{
    // The set's layout belongs to ContainmentInfo::WriteBinary, so its bytes are taken over as
    // that writer gives them, with no length put in front.
    std::ostringstream stream;
    set.WriteBinary(stream);
    const std::string bytes = stream.str();
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The land set with one corner record linking to a record past the end of its table.
ContainmentInfo WithBadEdgeTarget(const ContainmentInfo& land)
{
    ContainmentInfo set = land;
    for (int i = 0; i < set.GetPolygonCount(); ++i) {
        Polygon& polygon = set.GetPolygon(i);
        if (polygon.GetNodeCount() > 0) {
            // Records count from 0, so the node count itself is the first index past the table:
            // with 4 nodes the link goes to 4 while the last record is 3. One such link is enough,
            // hence the return.
            polygon.GetNodes()[0].AddEdge(polygon.GetNodeCount(), 1.0f);
            return set;
        }
    }
    // Reached when no polygon has corner records: a square with four of its own is added to carry
    // the bad link.
    Polygon square = Square(0.0f, 0.0f, 100.0f, 100.0f);
    square.SetRegionFlag(1);
    square.CreateNodes(4);
    square.GetNodes()[0].AddEdge(4, 1.0f);
    set.AddPolygon(square);
    return set;
}

// Skips blanks and "#" comments of a grey image's header, then reads a decimal number.
bool ReadHeaderNumber(std::istream& in, int& value)
{
    for (;;) {
        // Only peeks, so the first character of the number stays in the stream for the read below.
        // At the end of the stream the loop stops and that read fails.
        const int c = in.peek();
        if (c == '#') {
            std::string comment;
            std::getline(in, comment);
        } else if (c != EOF && std::isspace(c)) {
            in.get();
        } else {
            break;
        }
    }
    long long number = -1;
    // On failure value keeps what it held. The blank after the number is left unread, which
    // ReadGreyImage relies on after the last header number.
    if (!(in >> number) || number < 0 || number > 65535)
        return false;
    value = int(number);
    return true;
}

} // namespace

HeightFunction Flat(uint8_t value)
{
    return [value](int, int) { return value; };
}

HeightFunction FromGreyImage(std::vector<uint8_t> pixels, int width, int height, int columns, int rows)
{
    return [pixels = std::move(pixels), width, height, columns, rows](int column, int row) -> uint8_t {
        // Too few pixels for the stated size gives flat ground of height 0 instead of a read past
        // the end of the buffer.
        if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height))
            return 0;
        // Doubling, adding 1 and halving rounds to the nearest pixel in whole numbers. With width
        // 5 and columns 8, column 3 lies at 1.5 and takes pixel 2, and column 8 takes the last
        // pixel, 4. The long long keeps the product from overflowing.
        const int x = columns > 0 ? int((long long)column * (width - 1) * 2 / columns + 1) / 2 : 0;
        const int yUp = rows > 0 ? int((long long)row * (height - 1) * 2 / rows + 1) / 2 : 0;
        const int px = x < 0 ? 0 : (x >= width ? width - 1 : x);
        // The image stores its top line first while rows count upwards, so row 0 reads the bottom
        // line. Rows outside the grid are clamped to the nearest edge.
        const int py = height - 1 - (yUp < 0 ? 0 : (yUp >= height ? height - 1 : yUp));
        return pixels[size_t(py) * size_t(width) + size_t(px)];
    };
}

Polygon Ring(const std::vector<Vector2>& corners)
{
    Polygon polygon;
    for (const Vector2& corner : corners)
        polygon.AddPoint(corner);
    // Repeats the first corner to close the ring, so a square holds five points. The test keeps
    // front() off an empty list.
    if (!corners.empty())
        polygon.AddPoint(corners.front());
    polygon.Recompute();
    return polygon;
}

Polygon Square(float x0, float y0, float x1, float y1)
{
    return Ring({Vector2(x0, y0), Vector2(x1, y0), Vector2(x1, y1), Vector2(x0, y1)});
}

ContainmentInfo RegionWithHoles(float worldSize, float margin, const std::vector<std::vector<float>>& holes)
{
    ContainmentInfo set;
    set.AddPolygon(Square(margin, margin, worldSize - margin, worldSize - margin));
    for (const std::vector<float>& hole : holes) {
        // A hole is x0, y0, x1, y1; a list of any other length is skipped.
        if (hole.size() == 4)
            set.AddPolygon(Square(hole[0], hole[1], hole[2], hole[3]));
    }
    set.Compute();
    return set;
}

int RiverCentreAt(const std::vector<RiverPoint>& line, int y)
{
    if (line.empty())
        return 0;
    // South of the first point and north of the last, the river keeps that end point's x.
    if (y <= line.front().y)
        return line.front().x;
    for (size_t i = 1; i < line.size(); ++i) {
        const RiverPoint& a = line[i - 1];
        const RiverPoint& b = line[i];
        // Takes the first stretch that reaches y; asking for b.y above a.y rules out a division by
        // zero. From (100, 0) to (200, 50), y 25 gives 100 + 100 x 25 / 50 = 150.
        if (y <= b.y && b.y > a.y)
            return a.x + int((long long)(b.x - a.x) * (y - a.y) / (b.y - a.y));
    }
    return line.back().x;
}

ContainmentInfo BanksOfRiver(int worldSize, int margin, const std::vector<RiverPoint>& line, int halfGap)
{
    ContainmentInfo set;
    if (line.size() < 2)
        return set;
    // The points must run strictly northwards; one that repeats or falls back in y gives an empty
    // set.
    for (size_t i = 1; i < line.size(); ++i)
        if (line[i].y <= line[i - 1].y)
            return set;
    const int low = margin, high = worldSize - margin;
    // The bank's corners between the two margins, south to north.
    std::vector<RiverPoint> bank = {{RiverCentreAt(line, low), low}};
    // Strictly between the margins, because the corners on the margins themselves are added
    // separately and would otherwise appear twice.
    for (const RiverPoint& point : line)
        if (point.y > low && point.y < high)
            bank.push_back(point);
    bank.push_back({RiverCentreAt(line, high), high});
    // Both regions wind as Square's do.
    Polygon west;
    west.AddPoint(Vector2(float(low), float(low)));
    for (const RiverPoint& point : bank)
        west.AddPoint(Vector2(float(point.x - halfGap), float(point.y)));
    west.AddPoint(Vector2(float(low), float(high)));
    west.AddPoint(Vector2(float(low), float(low)));
    west.Recompute();
    Polygon east;
    east.AddPoint(Vector2(float(bank.front().x + halfGap), float(low)));
    east.AddPoint(Vector2(float(high), float(low)));
    east.AddPoint(Vector2(float(high), float(high)));
    // Walked north to south to keep the winding. The last point added is the bank's southern end,
    // the same as the first corner, so the ring closes without a further point.
    for (auto point = bank.rbegin(); point != bank.rend(); ++point)
        east.AddPoint(Vector2(float(point->x + halfGap), float(point->y)));
    east.Recompute();
    set.AddPolygon(west);
    set.AddPolygon(east);
    set.Compute();
    return set;
}

std::vector<std::vector<Patch>> WaterPatches(const HeightFunction& heights, int quadrantsPerRow, int rows,
                                             float waterLevel)
{
    constexpr int kBandSide = 8; // samples a side of band 0's patch
    std::vector<std::vector<Patch>> lists(size_t(std::max(quadrantsPerRow, 0) * std::max(rows, 0)));
    if (!heights || waterLevel < 0.0f)
        return lists;
    const int columns = quadrantsPerRow * kQuadrantSamples, lines = rows * kQuadrantSamples;
    for (int y0 = 0; y0 < lines; y0 += kBandSide)
        for (int x0 = 0; x0 < columns; x0 += kBandSide) {
            bool wet = false;
            // Both loops include the far edge, 9 x 9 samples, so a wet sample on a shared edge
            // gives a patch to the neighbours as well. On the outer edge, heights is asked for one
            // sample past the last quadrant.
            for (int row = y0; row <= y0 + kBandSide && !wet; ++row)
                for (int column = x0; column <= x0 + kBandSide && !wet; ++column)
                    wet = float(heights(column, row)) * 2.0f < waterLevel;
            if (!wet)
                continue;
            const size_t quadrant =
                size_t(y0 / kQuadrantSamples) * size_t(quadrantsPerRow) + size_t(x0 / kQuadrantSamples);
            lists[quadrant].push_back(Patch{float(x0 * 16), float(y0 * 16), 0});
        }
    return lists;
}

std::vector<uint8_t> Write(const Options& options)
{
    // A negative count writes no records, yet the header below still carries the number as it was
    // given.
    const int perRow = options.quadrantsPerRow > 0 ? options.quadrantsPerRow : 0;
    const int rows = options.rows > 0 ? options.rows : 0;
    const HeightFunction heights = options.heights ? options.heights : Flat(0);

    std::vector<uint8_t> out;
    out.reserve(size_t(kHeaderBytes) + size_t(perRow) * size_t(rows) * size_t(kRecordSize) + 4096);
    uint32_t header[31] = {uint32_t(options.quadrantsPerRow), uint32_t(options.rows), uint32_t(kQuadrantSamples),
                           uint32_t(kRecordSize), std::bit_cast<uint32_t>(1.2f)};
    // Overrides change the header alone; the records and patch lists still follow the options' own
    // counts. Indices outside 0 to 30 are ignored.
    for (const auto& [index, value] : options.headerWords) {
        if (index >= 0 && index < 31)
            header[index] = value;
    }
    for (uint32_t word : header)
        PutU32(out, word);

    for (int b = 0; b < rows; ++b) {
        for (int a = 0; a < perRow; ++a) {
            const size_t start = out.size();
            PutFloat(out, float(a) * 1024.0f);
            PutFloat(out, float(b) * 1024.0f);
            // Fills the rest of the record with zeros. The sample pointer is taken only
            // afterwards, since growing the vector may move its storage.
            out.resize(start + size_t(kRecordSize), 0);
            uint8_t* samples = out.data() + start + kHeightsOffset;
            for (int row = 0; row < kHeightsSide; ++row) {
                for (int column = 0; column < kHeightsSide; ++column)
                    samples[row * kHeightsSide + column] =
                        heights(a * kQuadrantSamples + column, b * kQuadrantSamples + row);
            }
        }
    }

    PutFloat(out, options.reserved);
    PutSet(out, options.air);
    PutFloat(out, options.waterLevel);
    PutSet(out, options.badEdgeTarget ? WithBadEdgeTarget(options.land) : options.land);
    const int quadrants = perRow * rows;
    for (int i = 0; i < quadrants; ++i) {
        std::vector<Patch> list;
        // Quadrants beyond the end of the given lists still get a count, of 0.
        if (size_t(i) < options.patches.size())
            list = options.patches[size_t(i)];
        // Added before the count is written, so the count includes it.
        if (i == 0 && options.bandThree)
            list.push_back(Patch{512.0f, 512.0f, 3});
        PutU32(out, uint32_t(list.size()));
        for (const Patch& patch : list) {
            PutFloat(out, patch.x);
            PutFloat(out, patch.y);
            out.push_back(patch.band);
        }
    }

    // Can only shorten the file; a cut at or past the end leaves it whole.
    if (options.cutAt && *options.cutAt < out.size())
        out.resize(*options.cutAt);
    return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

bool ReadGreyImage(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height)
{
    std::ifstream in(path, std::ios::binary);
    char magic[2] = {};
    if (!in.read(magic, 2) || magic[0] != 'P' || magic[1] != '5')
        return false;
    int maximum = 0;
    if (!ReadHeaderNumber(in, width) || !ReadHeaderNumber(in, height) || !ReadHeaderNumber(in, maximum))
        return false;
    // At most 255 grey levels means one byte a pixel, which the single read below depends on. The
    // maximum is checked but does not scale the pixels.
    if (width < 1 || height < 1 || width > 4096 || height > 4096 || maximum < 1 || maximum > 255)
        return false;
    // One blank separates the header from the pixels.
    if (!std::isspace(in.get()))
        return false;
    pixels.assign(size_t(width) * size_t(height), 0);
    // A file that ends early gives false, with width, height and the buffer already changed, so
    // callers must not use them then.
    return bool(in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size())));
}

} // namespace quadrantwriter
