// Loading kits: the kit index, kit files into variants, and the shared kits by name.
#include "common/renderer/ModelKitManager.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <istream>
#include <set>
#include <string>
#include <vector>

#include "common/renderer/Drawable.h"
#include "common/renderer/FileSearchPath.h"
#include "common/renderer/Mesh.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelReader.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "platform/Files.h"

namespace {

// The smallest mesh entry: chunk header, four empty counts, no points.
constexpr uint64_t kMeshMin = 12 + 16 + 4;

void LogKitFile(const char* text, const char* path)
{
    gDebugLog << text << LogEscapedPath(path) << '\n';
    gDebugLog.Flush();
}

// For faults found inside a kit file: the path goes in front, so the messages of several files can
// be told apart in one log.
void LogKitProblem(const char* path, const String& text)
{
    gDebugLog << "ModelKit file " << LogEscapedPath(path) << ": " << text << '\n';
    gDebugLog.Flush();
}

// As the C library's "%hu" takes it: blanks, an optional sign, at least one digit.
bool ReadNumber(std::istream& in, long long& value)
{
    in >> std::ws;
    // peek leaves the character in the stream, so whatever ends the number (a blank, a letter) is
    // still there for the next read.
    int c = in.peek();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        in.get();
        c = in.peek();
    }
    if (c == std::char_traits<char>::eof() || !std::isdigit(c))
        return false;
    long long number = 0;
    while (c != std::char_traits<char>::eof() && std::isdigit(c)) {
        // Past any level or damage state it is just too big.
        number = std::min(number * 10 + (c - '0'), 1000000LL);
        in.get();
        c = in.peek();
    }
    // A negative number is handed on as such: "-1" gives -1, which LoadKitIndex then refuses by
    // its range check.
    value = negative ? -number : number;
    return true;
}

// The rest of the line after blanks (which may span lines), without its closing blanks.
bool ReadRestOfLine(std::istream& in, std::string& text)
{
    in >> std::ws;
    if (!std::getline(in, text))
        return false;
    // This also takes off the carriage return that a line ended by CR LF leaves behind, which
    // would otherwise become part of the file name.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return !text.empty();
}

// The key of mKits. LoadKitIndex and GetKit both use it, so a kit loaded by one is found by the
// other, and two paths that differ only in their directory mean the same kit.
String FilePart(const char* name)
{
    return FileName(name).GetFileName();
}

} // namespace

ModelKitManager::ModelKitManager() = default;

ModelKitManager::~ModelKitManager()
{
    // The kits' drawables point at the meshes: the kits go first.
    mKits.clear();
}

// The gate before a kit file is opened: the name must pass IsDataTreeName before it reaches the
// search path. It also answers false, without a message, when the renderer has no search path or
// the file is not on it; callers log that case themselves.
bool ModelKitManager::FindKitFile(const char* path, String& fullPath) const
{
    if (path == nullptr || !FileName::IsDataTreeName(path)) {
        gDebugLog << "ModelKitManager: kit file name refused [" << LogEscapedPath(path) << "]" << '\n';
        gDebugLog.Flush();
        return false;
    }
    const FileSearchPath* search = gRenderer.GetSearchPath();
    return search != nullptr && search->FindFile(fullPath, path);
}

// On a hit in mKits the index is not read at all. Otherwise it is read word by word, and each
// "model" entry loads one file into one variant of the same kit: "model 1 2 tank.kit" loads
// Models\tank.kit as lod 1, damage 2, which is variant 1 x 3 + 2 = 5. One file that fails gives up
// the whole kit.
ModelKit* ModelKitManager::LoadKitIndex(std::istream& index, const char* resourceName, bool copy)
{
    if (resourceName == nullptr)
        return nullptr;
    const String key = FilePart(resourceName);
    if (const auto found = mKits.find(key); found != mKits.end())
        return copy ? new ModelKit(*found->second) : found->second.get();

    // Held here, not in mKits, until the last entry is read: an early return then drops the
    // half-filled kit, and a later call for the name tries again.
    std::unique_ptr<ModelKit> kit;
    std::string word;
    while (index >> word) {
        // The word is lowered in place, so "Model" and "MODEL" count too; words that are not
        // "model" are passed over.
        for (char& c : word)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (word != "model")
            continue;
        long long lod = 0, damage = 0;
        std::string name;
        // An entry that cannot be read ends the scan but is no failure: the variants loaded before
        // it are kept.
        if (!ReadNumber(index, lod) || !ReadNumber(index, damage) || !ReadRestOfLine(index, name))
            break;
        const String path = String("Models\\") + name.c_str();
        // Checked while still long long, before the numbers are narrowed to int for LoadKitFile.
        if (lod < 0 || lod > 2 || damage < 0 || damage > 2) {
            gDebugLog << "ModelKitManager: kit index " << LogEscapedPath(resourceName) << " names level of detail "
                      << lod << " and damage state " << damage << ", which no kit has" << '\n';
            gDebugLog.Flush();
            LogKitFile("Could not load ModelKit file - ", path);
            return nullptr;
        }
        String fullPath;
        // LoadKitFile looks for the file again; asking first lets the log tell a missing file from
        // a broken one.
        if (!FindKitFile(path, fullPath)) {
            LogKitFile("Could not find ModelKit file - ", path);
            return nullptr;
        }
        // Made at the first file found, so an index without a "model" entry leaves it null and the
        // function answers null.
        if (kit == nullptr)
            kit = std::make_unique<ModelKit>();
        if (!LoadKitFile(*kit, path, int(lod), int(damage), 0)) {
            LogKitFile("Could not load ModelKit file - ", path);
            return nullptr;
        }
    }
    if (kit == nullptr)
        return nullptr;
    kit->mName = key;
    // Taken before the move, which leaves kit empty; mKits owns the object from then on.
    ModelKit* shared = kit.get();
    mKits[key] = std::move(kit);
    // A copy from the start, so that no object's turret or wheels ever turn the shared kit.
    return copy ? new ModelKit(*shared) : shared;
}

// Unlike the index, this takes the path as given, with no "Models\" put in front, and the kit it
// returns belongs to mKits: callers must not delete it.
ModelKit* ModelKitManager::GetKit(const char* fileName)
{
    if (fileName == nullptr)
        return nullptr;
    const String key = FilePart(fileName);
    if (const auto found = mKits.find(key); found != mKits.end())
        return found->second.get();
    auto kit = std::make_unique<ModelKit>();
    if (!LoadKitFile(*kit, fileName, 0, 0, 0)) {
        String fullPath;
        // The search is repeated here just to choose the message.
        LogKitFile(FindKitFile(fileName, fullPath) ? "Could not load ModelKit file - "
                                                   : "Could not find ModelKit file - ",
                   fileName);
        return nullptr;
    }
    kit->mName = key;
    ModelKit* shared = kit.get();
    mKits[key] = std::move(kit);
    return shared;
}

bool ModelKitManager::LoadKitFile(ModelKit& kit, const char* path, int lod, int damage, int)
{
    String fullPath;
    if (!FindKitFile(path, fullPath))
        return false;
    std::ifstream stream;
    if (!platform::OpenInput(stream, fullPath, true))
        return false;
    return LoadKitStream(kit, stream, path, lod, damage);
}

// The input measures the bytes left when it is made, so the stream must already stand at the start
// of the kit data.
bool ModelKitManager::LoadKitStream(ModelKit& kit, std::istream& in, const char* path, int lod, int damage)
{
    ModelInput input(in, path);
    return ReadKit(kit, input, path != nullptr ? path : "", lod, damage);
}

// Reads the sections in their file order, then builds the parts and hangs them into the tree. The
// kit is not touched before the last loop, and no failure returns from there, so false means the
// kit is as it was. Meshes added to the list before a failure stay in it.
bool ModelKitManager::ReadKit(ModelKit& kit, ModelInput& in, const char* path, int lod, int damage)
{
    const int variant = KitVariant(lod, damage);
    if (variant < 0) {
        LogKitProblem(path, "no variant has that level of detail and damage state");
        return false;
    }
    KitReader reader;
    if (!reader.TestHeader(in)) {
        gDebugLog << "\"" << LogEscapedPath(path) << "\" is NOT a valid .KIT file!" << '\n';
        gDebugLog.Flush();
        return false;
    }
    if (reader.ReadModelChunk(in) == 0) {
        LogKitProblem(path, "no model chunk");
        return false;
    }
    // A material list that ends early is no reason to give up; a broken or refused file is.
    reader.ReadMaterials(in);
    if (in.Failed() || reader.WasRefused())
        return false;
    // Part name to parent name; the parent "*" marks a root.
    std::map<String, String> parents;
    if (reader.ReadHierarchyChunk(in) == 0 || !reader.ReadHierarchy(in, parents)) {
        LogKitProblem(path, "no part hierarchy");
        return false;
    }
    uint32_t meshCount = 0;
    if (reader.ReadMeshListChunk(in) == 0 || !reader.ReadCount(in, meshCount)) {
        LogKitProblem(path, "no mesh list");
        return false;
    }
    // Tested before the limit below, so a count the file cannot hold is reported with the number
    // of bytes left.
    if (!in.Fits(meshCount, kMeshMin, "meshes"))
        return false;
    if (meshCount > kMaxMeshesPerFile) {
        LogKitProblem(path, "more meshes than a kit file may hold");
        return false;
    }

    struct FileMesh {
        String name;
        Mesh* mesh;
        std::vector<ModelPoint> points;
    };
    std::vector<FileMesh> meshes;
    for (uint32_t i = 0; i < meshCount; ++i) {
        uint32_t value = 0, kind = 0, version = 0;
        String name;
        if (!reader.ReadChunkHeader(in, value, kind, name, version))
            return false;
        // The place in the file keeps meshes of one name apart: two meshes "hull" at places 0 and
        // 2 get "path:hull" and the same text followed by the character 2.
        String key = String(path) + ":" + name;
        if (i > 0)
            key += char(i);
        Mesh* mesh = FindMesh(key);
        // Even a known mesh has to be read to its end, because its points and the next mesh follow
        // it directly in the stream.
        if (mesh != nullptr) {
            // Shared with an earlier load: this copy is read past.
            Mesh scratch;
            if (!reader.ReadMesh(in, scratch, version))
                return false;
        } else {
            // Owned here until AddMesh takes it, so a read that fails frees it. The bounds must be
            // computed before the drawable below copies mBox.
            auto fresh = std::make_unique<Mesh>();
            if (!reader.ReadMesh(in, *fresh, version))
                return false;
            fresh->mName = name;
            fresh->ComputeBounds();
            mesh = AddMesh(key, std::move(fresh));
        }
        std::vector<ModelPoint> points;
        if (!reader.ReadPoints(in, points, name))
            return false;
        meshes.push_back(FileMesh{name, mesh, std::move(points)});
    }

    // Every mesh comes as a new part; it joins the kit under its parent, or gives its drawable
    // and points to the part of that name already there.
    std::set<String> names;
    // The names this file has meshes for; the climb below stops at a parent that is not among
    // them.
    for (const FileMesh& m : meshes)
        names.insert(m.name);
    struct Incoming {
        std::unique_ptr<ModelKitPart> part;
        size_t depth = 0;
    };
    std::vector<Incoming> incoming;
    for (const FileMesh& m : meshes) {
        auto part = std::make_unique<ModelKitPart>(m.name);
        // A mesh without vertices still makes a part, with no drawable but with its points and a
        // place for children.
        if (m.mesh->GetVertexCount() > 0) {
            auto list = std::make_shared<MeshTriangleList>();
            list->Build(*m.mesh, nullptr);
            list->mBox = m.mesh->mBox;
            list->ApplyGamma();
            list->SpreadColors();
            part->mDrawables[variant] = std::move(list);
        }
        // Of two points with the same name the later one in the file stays.
        for (const ModelPoint& point : m.points)
            part->mPoints[variant][point.name] = point;
        // Parents go in before their children; a hierarchy that loops refuses the file.
        size_t depth = 0;
        // The part itself is in the set from the start, so one that names itself as parent is
        // caught at the first step. For barrel under turret under hull under "*", the depths are
        // 2, 1 and 0.
        std::set<String> seen{m.name};
        for (auto up = parents.find(m.name); up != parents.end() && up->second != "*" && names.count(up->second) != 0;
             up = parents.find(up->second)) {
            if (!seen.insert(up->second).second) {
                LogKitProblem(path, String("its part hierarchy loops at ") + up->second);
                return false;
            }
            ++depth;
        }
        incoming.push_back(Incoming{std::move(part), depth});
    }
    // Stable, so parts of equal depth keep their file order.
    std::stable_sort(incoming.begin(), incoming.end(),
                     [](const Incoming& a, const Incoming& b) { return a.depth < b.depth; });
    // The part that holds each name now, which may be an older part of the kit; children must be
    // hung there, not under the newcomer.
    std::map<String, ModelKitPart*> placed;
    for (Incoming& entry : incoming) {
        ModelKitPart* part = entry.part.get();
        const auto parent = parents.find(part->mName);
        ModelKitPart* holder = nullptr;
        if (parent == parents.end()) {
            LogKitProblem(path, String("part ") + part->mName + " has no place in the hierarchy and is left out");
            continue;
        }
        if (parent->second == "*") {
            holder = kit.AddPart(part, lod, damage);
        } else if (const auto above = placed.find(parent->second); above != placed.end()) {
            holder = above->second->AddChild(part, lod, damage);
        } else {
            // Reached too when the parent has a mesh but was itself left out above, so a whole
            // branch can drop away.
            LogKitProblem(path, String("part ") + part->mName + " is left out: its parent " + parent->second +
                                    " is not in the file");
            continue;
        }
        // When an existing part took over the drawable and points, the newcomer is not in the tree
        // and dies with incoming; adopting it would keep a part nobody reaches.
        if (holder == part)
            kit.Adopt(std::move(entry.part));
        placed[part->mName] = holder;
    }
    return true;
}
