// The world-file readers: sections walked in order, every count and length checked against what is left.
#include "world/KAZFile.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/renderer/FileSearchPath.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "objects/ObjectManager.h"
#include "platform/Files.h"
#include "session/Arbiter.h"
#include "world/GameServices.h"
#include "world/InterfaceObserver.h"
#include "session/ScriptEngine.h"
#include "world/TerrainEngine.h"

namespace {

// Names in the world file stand in fixed-width fields padded to these sizes, so a reader consumes
// the full width however short the text is, and FieldText cuts the text out afterwards.
constexpr size_t kNameSize = 32;
constexpr size_t kTerrainNameSize = 256;
constexpr size_t kLayerNameSize = 256;
// One word and a base name: 4 + 32 bytes, read as such by the second material loop of
// ReadElevationLayer.
constexpr size_t kGroundMaterialSize = 36;
// Stands in for the day length in SunAzimuth when the file gives none.
constexpr int32_t kSecondsPerDay = 86400;

// Offsets in the environment record.
constexpr int kTimeOfDay = 0;
// All offsets count bytes from the start of the record. Words and floats take 4 bytes, names take
// kNameSize.
constexpr int kDayLength = 4;
// The directional, ambient and background colours are three words in a row, so the channels of
// this one lie at 44, 48 and 52.
constexpr int kDirectional = 44;
constexpr int kAmbient = 68;
constexpr int kBackground = 92;
constexpr int kCloudName = 140;
constexpr int kCloudScale = 176;
constexpr int kCloudOffsetU = 180;
constexpr int kCloudOffsetV = 184;
constexpr int kCloudHeight = 188;
constexpr int kCloudSpeedU = 192;
constexpr int kCloudSpeedV = 196;
// Three names follow one another here, at 200, 232 and 264.
constexpr int kWaterNames = 200;
constexpr int kWaterScale = 320;
constexpr int kWaterSpeedU = 324;
constexpr int kWaterSpeedV = 328;
constexpr int kFogStart = 332;
constexpr int kFogEnd = 336;

constexpr const char* kElevationFailed = "*** couldn't read elevation layer!";

// Lets every early return of the readers close the file. A unique_ptr holding null skips its
// deleter, so fclose is not handed a null file after a failed open.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Builds the word from its bytes, lowest first, so the result does not depend on the byte order of
// the machine: 10 01 00 00 in hex gives 0x110, or 272. On a short read the output keeps its old
// value.
bool ReadU32(std::FILE* file, uint32_t& out)
{
    unsigned char bytes[4];
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes)
        return false;
    out = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

// Succeeds only when the full count arrives. A count of zero succeeds too, which lets empty
// transition texts through.
bool ReadBytes(std::FILE* file, void* out, size_t count)
{
    return std::fread(out, 1, count, file) == count;
}

// Measures by seeking to the end and back, so the reading position is the same afterwards. Failure
// to measure gives 0, which makes the size checks built on it refuse anything that needs bytes.
uint64_t BytesLeft(std::FILE* file)
{
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    const long end = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return end > here ? uint64_t(end - here) : 0;
}

bool SkipBytes(std::FILE* file, uint64_t count)
{
    // Seeking past the end of a file can succeed, so a truncated section would go unnoticed
    // without this test. It also keeps the count within what a long holds, since the bytes left
    // were computed from one.
    if (count > BytesLeft(file))
        return false;
    return std::fseek(file, long(count), SEEK_CUR) == 0;
}

// The text of a field up to its first NUL; a field without one is taken whole, never more.
std::string FieldText(const void* bytes, size_t size)
{
    const auto* text = static_cast<const char*>(bytes);
    const void* end = std::memchr(text, 0, size);
    return std::string(text, end != nullptr ? static_cast<const char*>(end) - text : size);
}

// The four bytes from the offset on must lie inside the record; callers pass the fixed offsets
// above. Going byte by byte means the offset needs no alignment.
uint32_t WordAt(const KAZFile::EnvironmentRecord& record, int at)
{
    return uint32_t(record[size_t(at)]) | uint32_t(record[size_t(at) + 1]) << 8 |
           uint32_t(record[size_t(at) + 2]) << 16 | uint32_t(record[size_t(at) + 3]) << 24;
}

// A float of the record; one that is not a number reads as 0.
float FloatAt(const KAZFile::EnvironmentRecord& record, int at)
{
    const float value = std::bit_cast<float>(WordAt(record, at));
    // Infinities become 0 as well, so neither kind of value spreads through the products and
    // settings made in Configure.
    return std::isfinite(value) ? value : 0.0f;
}

std::string NameAt(const KAZFile::EnvironmentRecord& record, int at)
{
    return FieldText(record.data() + at, kNameSize);
}

// Gives back null on failure, after logging it. A null or empty name is not passed to the platform
// but ends in the same failure path.
FilePtr Open(const char* name)
{
    FilePtr file;
    if (name != nullptr && name[0] != '\0')
        file.reset(platform::OpenForRead(name));
    if (file == nullptr) {
        platform::NoteOpenFailure(name);
        gDebugLog << "Cannot open .KAZ file " << LogEscapedPath(name) << '\n';
        gDebugLog.Flush();
    }
    return file;
}

// Marker, version and time stamp; each failure logged.
bool ReadHeader(std::FILE* file)
{
    uint32_t value = 0;
    if (!ReadU32(file, value)) {
        DebugLogLine("*** couldn't read KAZ signature!");
        return false;
    }
    if (value != KAZFile::kSectionMarker) {
        DebugLogLine(".KAZ file signature is incorrect!");
        return false;
    }
    if (!ReadU32(file, value)) {
        DebugLogLine("*** couldn't read KAZ version number.");
        return false;
    }
    if (value != KAZFile::kVersion) {
        DebugLogLine(".KAZ file version is incorrect!");
        return false;
    }
    // The stamp is read to move past it; its value is not compared with anything.
    if (!ReadU32(file, value)) {
        DebugLogLine("*** couldn't read time stamp.");
        return false;
    }
    return true;
}

// Header, environment and game data (read by the arbiter, or skipped), then the marker before the
// elevation layer. The environment is handed back.
std::unique_ptr<KAZFile::EnvironmentRecord> ReadLeadingSections(std::FILE* file, int32_t& scriptParameter,
                                                                Arbiter* gameDataReader, int32_t* forceCount = nullptr)
{
    if (!ReadHeader(file))
        return nullptr;
    auto environment = KAZFile::ReadEnvironment(file, scriptParameter);
    if (environment == nullptr) {
        DebugLogLine("*** couldn't read environment info!");
        return nullptr;
    }
    // A reader for the game data takes precedence over the force count. With neither, the section
    // is just stepped over. In all three cases the file must end up at the marker checked next.
    const bool gameData = gameDataReader != nullptr ? gameDataReader->ReadGameData(file)
                          : forceCount != nullptr   ? Arbiter::SkipGameData(file, *forceCount)
                                                    : Arbiter::SkipGameData(file);
    if (!gameData) {
        DebugLogLine("*** couldn't read game data!");
        return nullptr;
    }
    // CheckMarker logs its own failure, so no line is added here.
    if (!KAZFile::CheckMarker(file))
        return nullptr;
    return environment;
}

// The name, the size and hasTerrain are filled in both modes of ReadElevationLayer. The three
// lists stay empty when it runs without keep.
struct ElevationLayer {
    bool hasTerrain = false;
    std::string terrainName;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<std::string> baseNames;
    std::vector<std::pair<uint32_t, std::string>> transitions;
    std::vector<uint8_t> groundTypes;
};

// The elevation layer up to its closing marker (not read here). Without keep, the materials,
// transitions and ground types are checked and passed over. Publishes WorldExtent.
bool ReadElevationLayer(std::FILE* file, ElevationLayer& layer, bool keep)
{
    char name[kTerrainNameSize];
    if (!ReadBytes(file, name, sizeof name))
        return false;
    layer.terrainName = FieldText(name, sizeof name);
    if (!ReadU32(file, layer.width) || !ReadU32(file, layer.height))
        return false;
    // The side is checked before anything is computed from it. A layer of 256 x 128 is refused,
    // while 0 x 0 passes this test.
    if (layer.width != layer.height || layer.width > KAZFile::kMaxMapSide) {
        gDebugLog << "elevation layer of " << layer.width << " x " << layer.height << " samples refused" << '\n';
        gDebugLog.Flush();
        return false;
    }
    // Sixteen units to a sample: 256 samples give an extent of 4096. It is set before the rest of
    // the layer is read, so a later failure leaves the new value in place; a caller that must keep
    // the old one saves and restores it, as ReadTemplatesAndScripts does.
    WorldExtent = layer.width * 16;
    if (layer.terrainName.empty())
        return true; // no terrain: the layer ends with its size
    layer.hasTerrain = true;

    uint32_t materials = 0;
    // Each material takes 32 + 36 = 68 bytes in the two loops below, so 10 of them need 680. The
    // product is made in 64 bits because a large count would wrap in 32 and slip past the test.
    if (!ReadU32(file, materials) || uint64_t(materials) * (kNameSize + kGroundMaterialSize) > BytesLeft(file))
        return false;
    // The file holds the labels of all materials first and their records after them, hence two
    // loops over the same count. The labels go no further than the log.
    for (uint32_t i = 0; i < materials; ++i) {
        char label[kNameSize];
        if (!ReadBytes(file, label, sizeof label))
            return false;
        if (keep) {
            gDebugLog << "reading " << FieldText(label, sizeof label) << '\n';
            gDebugLog.Flush();
        }
    }
    for (uint32_t i = 0; i < materials; ++i) {
        // Read to reach the base name behind it.
        uint32_t unused = 0;
        char base[kNameSize];
        if (!ReadU32(file, unused) || !ReadBytes(file, base, sizeof base))
            return false;
        if (keep)
            layer.baseNames.push_back(FieldText(base, sizeof base));
    }

    uint32_t transitions = 0;
    // A transition has at least a code and a length, 8 bytes together. Testing this first keeps a
    // bad count from sizing the two vectors below.
    if (!ReadU32(file, transitions) || uint64_t(transitions) * 8 > BytesLeft(file))
        return false;
    std::vector<uint32_t> codes(transitions);
    std::vector<uint32_t> lengths(transitions);
    // Codes, lengths and texts are three separate runs in the file; the same index ties them
    // together.
    for (uint32_t& code : codes)
        if (!ReadU32(file, code))
            return false;
    // Summed in 64 bits so that many large lengths cannot wrap to a small total. Once the total
    // fits in the file, each single length does too, and the strings below can be allocated from
    // it.
    uint64_t total = 0;
    for (uint32_t& length : lengths) {
        if (!ReadU32(file, length))
            return false;
        total += length;
    }
    if (total > BytesLeft(file))
        return false;
    for (uint32_t i = 0; i < transitions; ++i) {
        std::string text(lengths[i], '\0');
        if (!ReadBytes(file, text.data(), text.size()))
            return false;
        if (keep)
            layer.transitions.emplace_back(codes[i], FieldText(text.data(), text.size()));
    }

    // One byte covers a square of 2 x 2 samples: 256 x 256 samples give 16384 bytes, a grid of 128
    // x 128. ReadTerrainOnly passes that halved side to the engine along with these bytes.
    const uint64_t groundBytes = uint64_t(layer.width) * layer.height / 4;
    if (groundBytes > BytesLeft(file))
        return false;
    // Moves to the closing marker just as the read below does, so callers go on from the same
    // place in either mode.
    if (!keep)
        return SkipBytes(file, groundBytes);
    layer.groundTypes.resize(size_t(groundBytes));
    return ReadBytes(file, layer.groundTypes.data(), layer.groundTypes.size());
}

// The closing marker of a layer with terrain; a bad one is reported twice.
bool CheckLayerEnd(std::FILE* file)
{
    if (KAZFile::CheckMarker(file))
        return true;
    DebugLogLine(kElevationFailed);
    return false;
}

// Without a search path nothing counts as found, and the ground variants fall back to the base
// picture.
bool FoundOnSearchPath(const std::string& name)
{
    const FileSearchPath* searchPath = gRenderer.GetSearchPath();
    String found;
    return searchPath != nullptr && searchPath->FindFile(found, name.c_str());
}

// base.bmp, then basea.bmp, baseb.bmp and basec.bmp where the search path finds them, else base.bmp.
GroundMaterialRecord MakeGroundRecord(const std::string& base)
{
    GroundMaterialRecord record;
    // A refused name still yields a record, with its textures left as constructed. The caller
    // appends it all the same, so the materials after it keep their positions.
    if (!FileName::IsBareFileName(base.c_str())) {
        gDebugLog << "terrain: refused ground texture name \"" << LogEscaped(base) << "\"" << '\n';
        gDebugLog.Flush();
        return record;
    }
    // Set before the loop because it is the fallback for the other three slots. With base "grass"
    // and only grassb.bmp found, the slots are grass.bmp, grass.bmp, grassb.bmp, grass.bmp.
    record.mTextures[0] = base + ".bmp";
    const char* variants[3] = {"a.bmp", "b.bmp", "c.bmp"};
    for (int i = 0; i < 3; ++i) {
        const std::string name = base + variants[i];
        record.mTextures[size_t(i) + 1] = FoundOnSearchPath(name) ? name : record.mTextures[0];
    }
    return record;
}

// Appends the extension unless the name already ends in it, ignoring case: "sky" becomes "sky.bmp"
// and "sky.BMP" stays as it is. The casts matter because tolower is undefined for negative char
// values.
std::string WithExtension(const std::string& name, const char* extension)
{
    const size_t length = std::strlen(extension);
    if (name.size() >= length) {
        bool same = true;
        for (size_t i = 0; i < length && same; ++i)
            same = std::tolower(static_cast<unsigned char>(name[name.size() - length + i])) ==
                   std::tolower(static_cast<unsigned char>(extension[i]));
        if (same)
            return name;
    }
    return name + extension;
}

// Carries the environment record over to a terrain engine whose map is already loaded. The
// lighting update comes last, since the sun's azimuth and the light colours have to be set before
// it.
void Configure(TerrainEngine& terrain, const KAZFile::EnvironmentRecord& record)
{
    // Each channel is a whole word of which the low byte is kept, so 255 stays 255 and 256 becomes
    // 0. It is a lambda because the same colour is sent twice, at the start and again after the
    // environment names.
    auto background = [&] {
        terrain.SetBackgroundColor(uint8_t(WordAt(record, kBackground)), uint8_t(WordAt(record, kBackground + 4)),
                                   uint8_t(WordAt(record, kBackground + 8)));
    };
    background();
    const std::string cloud = NameAt(record, kCloudName);
    if (cloud.empty())
        terrain.SetCloudMaterial(nullptr, nullptr);
    else
        terrain.SetCloudMaterial(WithExtension(cloud, ".bmp").c_str(), WithExtension(cloud, ".cxp").c_str());
    const float cloudScale = FloatAt(record, kCloudScale);
    terrain.SetCloudOffset(FloatAt(record, kCloudOffsetU), FloatAt(record, kCloudOffsetV));
    // The speeds in the record are multiplied by the cloud scale before they are passed on: scale
    // 2 and speed 0.5 give a motion of 1.0.
    terrain.SetCloudMotion(cloudScale * FloatAt(record, kCloudSpeedU), cloudScale * FloatAt(record, kCloudSpeedV),
                           cloudScale);
    terrain.SetCloudHeight(FloatAt(record, kCloudHeight));
    terrain.SetWaterParameters(FloatAt(record, kWaterScale), FloatAt(record, kWaterSpeedU),
                               FloatAt(record, kWaterSpeedV));
    // The strings own the text the pointer array refers to, so they must stay alive and unchanged
    // until SetWaterMaterials has been called.
    std::string water[3];
    const char* waterNames[3];
    for (int i = 0; i < 3; ++i) {
        water[i] = NameAt(record, kWaterNames + i * int(kNameSize));
        waterNames[i] = water[i].c_str();
    }
    terrain.SetWaterMaterials(3, waterNames);
    terrain.SetFog(FloatAt(record, kFogStart), FloatAt(record, kFogEnd));
    terrain.SetSunAzimuth(
        KAZFile::SunAzimuth(int32_t(WordAt(record, kTimeOfDay)), int32_t(WordAt(record, kDayLength))));
    terrain.SetEnvironmentNames(record.data());
    background();
    float directional[3];
    float ambient[3];
    for (int c = 0; c < 3; ++c) {
        // Light channels are signed whole numbers in the file and are converted without scaling: a
        // word of 255 becomes 255.0.
        directional[c] = float(int32_t(WordAt(record, kDirectional + 4 * c)));
        ambient[c] = float(int32_t(WordAt(record, kAmbient + 4 * c)));
    }
    // Ambient goes first here, although the directional colour comes first in the record.
    terrain.SetLightColours(ambient, directional);
    terrain.UpdateLighting();
}

} // namespace

// The same marker opens the file and closes its sections. Finding it shows that the reader before
// it consumed exactly its section; a short file and a wrong value are reported alike.
bool KAZFile::CheckMarker(std::FILE* file)
{
    uint32_t marker = 0;
    if (!ReadU32(file, marker) || marker != kSectionMarker) {
        DebugLogLine(".KAZ file signature is incorrect!");
        return false;
    }
    return true;
}

std::unique_ptr<KAZFile::EnvironmentRecord> KAZFile::ReadEnvironment(std::FILE* file, int32_t& scriptParameter)
{
    char name[kNameSize];
    if (!ReadBytes(file, name, sizeof name))
        return nullptr;
    gDebugLog << "reading " << FieldText(name, sizeof name) << '\n';
    gDebugLog.Flush();
    uint32_t parameter = 0;
    auto record = std::make_unique<EnvironmentRecord>();
    if (!ReadU32(file, parameter) || !ReadBytes(file, record->data(), record->size()))
        return nullptr;
    // Assigned only once the whole record has been read, so after a failure the caller's value is
    // unchanged.
    scriptParameter = int32_t(parameter);
    return record;
}

// Turns the time of day into degrees from 0 up to but not including 360, with zero at a quarter of
// the day. For a day of 86400, time 21600 gives 0, time 43200 gives 90, and time 0 gives -90,
// which is brought up to 270.
float KAZFile::SunAzimuth(int32_t timeOfDay, int32_t dayLength)
{
    // The day length divides: a file without one has the usual day.
    const double day = dayLength > 0 ? double(dayLength) : double(kSecondsPerDay);
    // fmod keeps the sign of its first operand, so times before the quarter day come out negative
    // and need the full turn added below.
    double angle = std::fmod((double(timeOfDay) - day * 0.25) * 360.0 / day, 360.0);
    if (angle < 0.0)
        angle += 360.0;
    const float degrees = float(angle);
    // A double just under 360 can round up to 360.0f when narrowed; that case wraps to 0 to keep
    // the upper bound exclusive.
    return degrees < 360.0f ? degrees : 0.0f;
}

// Loads the game data, templates and, on request, scripts and instances, while the terrain layer
// is checked but not built. Nothing here undoes sections already applied when a later one fails,
// so a false result can leave the battle partly filled.
bool KAZFile::Read(BattleParts& battle, const char* worldFileName, int withScripts, int withInstances)
{
    FilePtr file = Open(worldFileName);
    if (file == nullptr)
        return false;
    gDebugLog << "Reading KAZ file " << LogEscapedPath(worldFileName) << '\n';
    gDebugLog.Flush();
    Arbiter* arbiter = battle.GetArbiter();
    int32_t scriptParameter = -1;
    // The environment is dropped here; the result is tested only for success. A battle without an
    // arbiter passes null, and its game data is skipped.
    if (ReadLeadingSections(file.get(), scriptParameter, arbiter) == nullptr)
        return false;
    ElevationLayer layer;
    if (!ReadElevationLayer(file.get(), layer, false)) {
        DebugLogLine(kElevationFailed);
        return false;
    }
    // A layer without terrain ends right after its size, so there is no closing marker to look for
    // and the templates follow at once.
    if (layer.hasTerrain && !CheckLayerEnd(file.get()))
        return false;

    DebugLogLine("Reading KAZ templates...");
    // This test also covers the use of the object manager in the instance loop further down.
    ObjectManager* objects = battle.Objects();
    if (objects == nullptr || !objects->ReadTemplates(file.get())) {
        DebugLogLine("*** error reading templates");
        return false;
    }
    if (!CheckMarker(file.get()))
        return false;
    DebugLogLine("Reading KAZ layers...");
    if (withScripts != 0) {
        // Without a session the layers are still checked and passed over.
        ScriptEngine unbound;
        ScriptEngine& scripts = arbiter != nullptr ? arbiter->GetScriptEngine() : unbound;
        if (!scripts.Load(file.get(), scriptParameter))
            return false;
    }
    if (withInstances == 0)
        return true;
    // The smallest layer is 256 + 4 + 4 = 264 bytes, so a count of 10 needs at least 2640 bytes to
    // be accepted.
    uint32_t layers = 0;
    // A layer takes its name, an instance count and a marker at least.
    if (!ReadU32(file.get(), layers) || uint64_t(layers) * (kLayerNameSize + 8) > BytesLeft(file.get())) {
        DebugLogLine("*** error reading numlayers from KAZ file");
        return false;
    }
    for (uint32_t i = 0; i < layers; ++i) {
        // The layer's name is read to get to its instances and is not kept.
        char name[kLayerNameSize];
        if (!ReadBytes(file.get(), name, sizeof name))
            return false;
        if (!objects->ReadInstanceLayer(file.get())) {
            DebugLogLine("*** error reading instances");
            return false;
        }
        if (!CheckMarker(file.get()))
            return false;
    }
    return true;
}

// Reads a world file's templates and scripts into a battle while leaving its arbiter alone: the
// game data is skipped, and the skip supplies the force count. The scripts go to the engine the
// caller passes in.
bool KAZFile::ReadTemplatesAndScripts(BattleParts& battle, const char* worldFileName, ScriptEngine& scripts,
                                      int32_t& forceCount)
{
    FilePtr file = Open(worldFileName);
    if (file == nullptr)
        return false;
    // The elevation layer publishes the map's size; the mission in memory keeps its own.
    const uint32_t extent = WorldExtent;
    int32_t scriptParameter = -1;
    ElevationLayer layer;
    ObjectManager* objects = battle.Objects();
    // The chain follows the order of the sections in the file, each reader starting where the one
    // before stopped, so its terms cannot be reordered. The first failure ends it.
    const bool read = ReadLeadingSections(file.get(), scriptParameter, nullptr, &forceCount) != nullptr &&
                      ReadElevationLayer(file.get(), layer, false) &&
                      (!layer.hasTerrain || CheckLayerEnd(file.get())) && objects != nullptr &&
                      objects->ReadTemplates(file.get()) && CheckMarker(file.get()) &&
                      scripts.Load(file.get(), scriptParameter);
    // The result is held in a variable instead of returned early so that this line also runs after
    // a failure.
    WorldExtent = extent;
    return read;
}

// Builds a new terrain engine from the file's elevation layer and hands it to the battle as the
// last step. The ground materials and the environment's settings are applied separately, by
// ReadForMission.
bool KAZFile::ReadTerrainOnly(BattleParts& battle, const char* worldFileName, const Camera* camera)
{
    FilePtr file = Open(worldFileName);
    if (file == nullptr)
        return false;
    int32_t scriptParameter = -1;
    const auto environment = ReadLeadingSections(file.get(), scriptParameter, nullptr);
    if (environment == nullptr)
        return false;
    ElevationLayer layer;
    // Kept in full, because the engine needs the ground types and the number of materials. A file
    // without terrain counts as a failure here, unlike in Read.
    if (!ReadElevationLayer(file.get(), layer, true) || !layer.hasTerrain) {
        DebugLogLine(kElevationFailed);
        return false;
    }
    DebugLogLine("Initializing terrain engine.");
    // The engine becomes the application's only when all of it is read: a half-made one would
    // pass for a loaded terrain.
    auto terrain = std::make_unique<TerrainEngine>(camera);
    // The name comes from the file and is joined to a folder path below, so it has to pass as a
    // bare name first.
    if (!FileName::IsBareFileName(layer.terrainName.c_str())) {
        gDebugLog << "terrain: refused terrain name \"" << LogEscaped(layer.terrainName) << "\"" << '\n';
        gDebugLog.Flush();
        DebugLogLine(kElevationFailed);
        return false;
    }
    const std::string path = ".\\terrain\\" + layer.terrainName;
    const int materials = int(layer.baseNames.size());
    // The ground types are moved into the engine, so the layer no longer holds them afterwards.
    // The atlas is asked for its side only if the load succeeded, and that side must equal the
    // layer's: 256 samples need a map of 256.
    if (!terrain->Load(path.c_str(), std::move(layer.groundTypes), int(layer.width / 2), materials) ||
        terrain->GetAtlas()->GetSide() != int(layer.width)) {
        // After a failed load there may be no atlas, so it is tested before the size mismatch is
        // reported.
        if (terrain->GetAtlas() != nullptr && terrain->GetAtlas()->IsInitialized()) {
            gDebugLog << "elevation layer of " << layer.width << " samples on a map of "
                      << terrain->GetAtlas()->GetSide() << '\n';
            gDebugLog.Flush();
        }
        DebugLogLine(kElevationFailed);
        return false;
    }
    terrain->SetView(Vector3(1500.0f, 1500.0f, 0.0f), Quat(), camera);
    if (!CheckLayerEnd(file.get()))
        return false;
    terrain->SetEnvironmentNames(environment->data());
    // No return above has touched the battle's terrain, so a failed read leaves the one it had.
    battle.mTerrain = std::move(terrain);
    return true;
}

// Dresses a terrain engine the battle already has with its transitions, ground materials, clouds,
// water, fog and light. The terrain must be loaded beforehand, and its map side must match the
// layer in this file.
bool KAZFile::ReadForMission(BattleParts& battle, const char* worldFileName)
{
    FilePtr file = Open(worldFileName);
    if (file == nullptr)
        return false;
    int32_t scriptParameter = -1;
    const auto environment = ReadLeadingSections(file.get(), scriptParameter, nullptr);
    if (environment == nullptr)
        return false;
    TerrainEngine* terrain = battle.Terrain();
    ElevationLayer layer;
    // The tests for null stand before the atlas is used, and their order must stay. All checks,
    // the closing marker included, come before the first change to the terrain.
    if (!ReadElevationLayer(file.get(), layer, true) || !layer.hasTerrain || terrain == nullptr ||
        terrain->GetAtlas() == nullptr || terrain->GetAtlas()->GetSide() != int(layer.width)) {
        if (terrain == nullptr)
            DebugLogLine("ReadForMission: no terrain engine");
        DebugLogLine(kElevationFailed);
        return false;
    }
    if (!CheckLayerEnd(file.get()))
        return false;
    // Everything needed is now in memory, so the file is closed before the textures and materials
    // are made.
    file.reset();
    for (const auto& [code, name] : layer.transitions)
        terrain->AddTransitionTexture(code, name.c_str());
    // One record for each base name, in file order, so a material keeps its index from the file.
    std::vector<GroundMaterialRecord> records;
    for (const std::string& base : layer.baseNames)
        records.push_back(MakeGroundRecord(base));
    terrain->CreateGroundMaterials(records);
    Configure(*terrain, *environment);
    // There may be no interface; the terrain is then set up just the same.
    if (InterfaceObserver* ui = GetInterfaceObserver())
        ui->OnMapPictureReady();
    return true;
}
