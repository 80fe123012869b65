// Materials, the ".cxp" description grammar and the list of named materials.
#include "common/renderer/Material.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fstream>

#include "common/renderer/DirectXErrors.h"
#include "common/renderer/FileSearchPath.h"
#include "common/renderer/Texture.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/TextTokenizer.h"
#include "platform/Files.h"

namespace {

// About 1/255: takes a channel of 0 to 255 into the range 0 to 1. ColorValue does not clamp, so
// 510 would give about 2.
constexpr float kByteToFloat = 0.003921569f;

D3DCOLORVALUE ColorValue(int r, int g, int b, int a)
{
    return D3DCOLORVALUE{float(r) * kByteToFloat, float(g) * kByteToFloat, float(b) * kByteToFloat,
                         float(a) * kByteToFloat};
}

// Raised when a token is missing where one must be read; ends the file.
struct EndOfInput {};

// Reads the tokens a block cannot do without, lower-cased. A missing one throws EndOfInput, which
// ParseDescriptions catches, so the nested reading loops need no end checks of their own.
class DescriptionReader {
public:
    explicit DescriptionReader(TextTokenizer& tokenizer) : mTokenizer(tokenizer) {}

    String Next()
    {
        if (!mTokenizer.NextToken())
            throw EndOfInput{};
        String token = mTokenizer.GetToken();
        token.ToLower();
        return token;
    }
    // atoi and atof give 0 for text that is not a number, so a malformed value is consumed as 0
    // and reading goes on with the next token.
    int Int() { return std::atoi(Next()); }
    float Number() { return float(std::atof(Next())); }

private:
    TextTokenizer& mTokenizer;
};

String LowerCopy(const char* text)
{
    String lower(text == nullptr ? "" : text);
    lower.ToLower();
    return lower;
}

// Whether the key is the text in lower case, without building that copy: a look-up that finds its
// material allocates nothing.
bool IsLowerCopy(const String& key, const char* text)
{
    // The text must not be null; GetMaterial tests that before its search.
    const char* at = key.GetText();
    if (at == nullptr)
        return false;
    for (;; ++at, ++text) {
        // A key that ends early mismatches here, since its terminator differs from the next
        // character of the text, so neither string is read past its end.
        if (*at != char(std::tolower(static_cast<unsigned char>(*text))))
            return false;
        if (*text == '\0')
            return true;
    }
}

} // namespace

Material::Material()
{
    // Starting colours for a material that never gets CreateDeviceMaterial; that call replaces the
    // whole record.
    mRecord.ambient = ColorValue(0, 0, 0, 255);
    mRecord.diffuse = ColorValue(255, 255, 255, 255);
}

Material::~Material()
{
    ReleaseDeviceMaterial();
}

bool Material::CreateDeviceMaterial(IDirect3D2* direct3D, IDirect3DDevice2* device)
{
    // Dropping the old material first lets the call be repeated without leaking a reference, and
    // leaves a default record behind on either failure.
    ReleaseDeviceMaterial();
    if (direct3D == nullptr || direct3D->CreateMaterial(&mMaterial, nullptr) != DD_OK || mMaterial == nullptr) {
        mMaterial = nullptr;
        TraceFailure("Material::CreateDeviceMaterial() - CreateMaterial() failed");
        return false;
    }
    // On this failure the device material itself is kept, with handle 0; ReleaseDeviceMaterial or
    // the destructor lets go of it.
    if (device == nullptr || mMaterial->GetHandle(device, &mHandle) != DD_OK) {
        mHandle = 0;
        TraceFailure("Material::CreateDeviceMaterial() - GetHandle() failed");
        return false;
    }
    // Colours, power and texture handle set before this point are lost, so GetMaterial and
    // GetColorMaterial fill in the record after NewMaterial.
    mRecord = D3DMATERIAL();
    mRecord.dwRampSize = 1;
    return true;
}

void Material::ReleaseDeviceMaterial()
{
    if (mMaterial != nullptr)
        mMaterial->Release();
    mMaterial = nullptr;
    mHandle = 0;
    mRecord = D3DMATERIAL();
}

void Material::SetDiffuse(int r, int g, int b, int a)
{
    // Changes only the record; the device material sees the colour at the next Update.
    mRecord.diffuse = ColorValue(r, g, b, a);
}

void Material::SetAmbient(int r, int g, int b, int a)
{
    mRecord.ambient = ColorValue(r, g, b, a);
}

void Material::SetSpecular(int r, int g, int b, int a)
{
    mRecord.specular = ColorValue(r, g, b, a);
}

void Material::GetDiffuseColor(Color& color) const
{
    auto channel = [](float value) {
        // Rounded to the nearest, since the trip through float need not give back an exact whole
        // number. The limits matter because SetDiffuse takes any int: 300 is stored as about 1.18
        // and comes back as 255.
        const float scaled = std::round(value * 255.0f);
        return scaled < 0.0f ? 0 : scaled > 255.0f ? 255 : int(scaled);
    };
    color = Color(channel(mRecord.diffuse.r), channel(mRecord.diffuse.g), channel(mRecord.diffuse.b),
                  channel(mRecord.diffuse.a));
}

bool Material::Update()
{
    if (mMaterial == nullptr || mMaterial->SetMaterial(&mRecord) != DD_OK) {
        TraceFailure("Material::Update() - SetMaterial() failed");
        return false;
    }
    return true;
}

bool MaterialParser::LoadMaterialFile(const char* fileName)
{
    if (fileName == nullptr || fileName[0] == '\0')
        return false;
    String path(fileName);
    // Without a search path the name is opened as given; with one, FindFile must succeed first.
    if (mSearchPath != nullptr && !mSearchPath->FindFile(path, fileName))
        return false;
    std::ifstream stream;
    if (!platform::OpenInput(stream, path, false))
        return false;
    // The result says only that the file was opened: one that breaks off midway still returns
    // true, with the blocks completed up to there.
    ParseDescriptions(stream);
    return true;
}

void MaterialParser::ParseDescriptions(std::istream& stream)
{
    TextTokenizer tokenizer(stream);
    DescriptionReader in(tokenizer);
    try {
        // Running out of tokens between blocks is the normal end and throws nothing.
        while (tokenizer.NextToken()) {
            String keyword = tokenizer.GetToken();
            keyword.ToLower();
            if (keyword != "material")
                continue;
            const String name = in.Next();
            // GetMaterial builds its look-up key the same way from the lower-cased image name; the
            // two must stay alike or descriptions are no longer found.
            const String key = FileName(FileSearchPath::GetFilePart(name)).GetBaseName();
            MaterialDescription description;
            // Only "end" closes a block. A word that no branch knows is skipped on its own, and
            // the values after it are then tried as keywords too. A block still open when the
            // input ends is dropped, because it is appended only after this loop.
            for (String token = in.Next(); token != "end"; token = in.Next()) {
                if (token == "colorkey") {
                    // Three values, each cut to its low 8 bits: 256 becomes 0.
                    for (uint8_t& channel : description.mColorKey)
                        channel = uint8_t(in.Int());
                    description.mHasColorKey = true;
                    description.mTransparent = true;
                } else if (token == "illuminate") {
                    description.mIlluminate = in.Number();
                } else if (token == "light") {
                    for (uint8_t& channel : description.mLightColor)
                        channel = uint8_t(in.Int());
                } else if (token == "noflip") {
                    description.mFlip = false;
                } else if (token == "noblow") {
                    description.mBlow = false;
                } else if (token == "transparent") {
                    description.mTransparency = uint8_t(in.Int());
                    description.mTransparent = true;
                } else if (token == "textureformat") {
                    // The declarators are evaluated left to right, which keeps the order of the
                    // tokens; the same calls written as function arguments would have no fixed
                    // order.
                    const int palettized = in.Int(), red = in.Int(), green = in.Int(), blue = in.Int();
                    const int alpha = in.Int();
                    // Without the hook the index is -1, the same as for a format that is not
                    // found.
                    description.mTextureFormat =
                        mHooks.mFindTextureFormat ? mHooks.mFindTextureFormat(palettized != 0, red, green, blue, alpha)
                                                  : -1;
                    // Both "transparent" and a non-zero alpha here write mTransparency, so the
                    // later keyword in the block wins.
                    if (alpha != 0) {
                        description.mTransparent = true;
                        description.mTransparency = uint8_t(alpha);
                    }
                } else if (token == "mipmap") {
                    const int count = in.Int();
                    // Only hardware devices draw mip maps; software ones read and ignore the count.
                    if (mIsHardware)
                        description.mMipMapCount = count < 0 ? 0 : count;
                } else if (token == "scroll") {
                    description.mScrolls = true;
                    description.mScrollMode = in.Int();
                    description.mScrollU = in.Number();
                    description.mScrollV = in.Number();
                } else if (token == "animated") {
                    description.mAnimationMode = in.Int();
                    description.mFrameTime = in.Number();
                    const int count = in.Int();
                    std::vector<String> frames;
                    // Each of the count names is consumed even when it is refused or beyond
                    // kMaxFrames, so that the next token read is a keyword again. With a count of
                    // 300 and no name refused, 256 are kept and 44 are logged. A count of 0 or
                    // less reads none and leaves the block not animated.
                    for (int i = 0; i < count; ++i) {
                        // Frame names as written (the parser lower-cases only what it compares).
                        if (!tokenizer.NextToken())
                            throw EndOfInput{};
                        const char* frame = tokenizer.GetTokenText();
                        if (!FileName::IsDataTreeName(frame)) {
                            gDebugLog << "MaterialParser: frame name refused [" << LogEscapedPath(frame)
                                      << "] in material " << key << '\n';
                            gDebugLog.Flush();
                        } else if (int(frames.size()) >= kMaxFrames) {
                            gDebugLog << "MaterialParser: too many frames in material " << key << '\n';
                            gDebugLog.Flush();
                        } else {
                            frames.emplace_back(frame);
                        }
                    }
                    description.mFrameNames = std::move(frames);
                    description.mAnimated = !description.mFrameNames.empty();
                    // A frame time of 0 or less would never move on.
                    if (description.mAnimated && !(description.mFrameTime > 0.0f)) {
                        // NaN ends up here as well, because the test is a negated comparison. The
                        // frame names stay in the description; only the animation is switched off.
                        gDebugLog << "MaterialParser: frame time " << description.mFrameTime << " in material " << key
                                  << " is not animated" << '\n';
                        gDebugLog.Flush();
                        description.mAnimated = false;
                    }
                }
            }
            // Repeated keys are not merged: FindDescription returns the first match, so a block
            // read earlier wins over a later one.
            mDescriptions.Append(MappingPair<String, MaterialDescription>(key, description));
        }
    } catch (const EndOfInput&) {
        // A missing token ends the file; what was read before stays.
    }
}

bool MaterialParser::FindDescription(const char* baseName, MaterialDescription& description) const
{
    for (const auto& entry : mDescriptions) {
        if (entry.mKey == baseName) {
            description = entry.mValue;
            return true;
        }
    }
    return false;
}

Material* MaterialParser::NewMaterial()
{
    auto* material = new Material;
    // A failed creation is only traced. The material is returned all the same, with handle 0, so
    // materials can be kept by name without a device.
    material->CreateDeviceMaterial(mDirect3D, mDevice);
    return material;
}

Color MaterialParser::ParseColorName(const char* name)
{
    if (name == nullptr || std::strlen(name) < 5)
        return Color(0, 0, 0, 255);
    // The first five characters are skipped without a look. For "color255_128_0" the rest is
    // "255_128_0": atoi stops at each "_", giving red 255, green 128 and blue 0.
    const char* text = name + 5;
    const int red = std::atoi(text);
    int green = 0, blue = 0;
    if (const char* first = std::strchr(text, '_')) {
        green = std::atoi(first + 1);
        if (const char* second = std::strchr(first + 1, '_'))
            blue = std::atoi(second + 1);
    }
    return Color(red, green, blue, 255);
}

Material* MaterialParser::GetMaterial(const char* name, bool withTexture)
{
    if (name == nullptr)
        return nullptr;
    if (!mTexturesEnabled)
        withTexture = false;
    // The first request for a name settles its texture: a later call returns this entry, whatever
    // withTexture says then.
    for (const auto& entry : mMaterials)
        if (IsLowerCopy(entry.mKey, name))
            return entry.mValue;
    const String key = LowerCopy(name);

    if (std::strncmp(name, "color", 5) == 0) {
        // Colour materials are filed under a key with a capital C, which the lower-case search
        // above cannot match, so GetColorMaterial does its own search.
        Material* material = GetColorMaterial(ParseColorName(name));
        // Only the material's own name changes; the list entry keeps the key that GetColorMaterial
        // looks for.
        if (!mTexturesEnabled && material != nullptr)
            material->mName = key;
        return material;
    }

    Material* material = NewMaterial();
    if (withTexture && mHooks.mGetTexture) {
        if (Texture* texture = mHooks.mGetTexture(name)) {
            material->mTexture = texture;
            // The handle goes into the record, so it has to be set before the Update below.
            material->SetTextureHandle(texture->GetTextureHandle());
            texture->mMaterial = material;
            material->mTransparentPercent = texture->GetTransparentPercent();
            material->mHasMipMaps = texture->GetDescription().dwMipMapCount > 0;
            MaterialDescription description;
            // Without a description mColor and mIllumination keep their defaults.
            if (FindDescription(FileName(FileSearchPath::GetFilePart(key)).GetBaseName(), description)) {
                material->mColor =
                    Color(description.mLightColor[0], description.mLightColor[1], description.mLightColor[2], 0xFF);
                material->mIllumination = description.mIlluminate;
            }
        }
    }
    material->mName = key;
    material->SetDiffuse(255, 255, 255, 255);
    material->SetPower(40.0f);
    material->SetRampSize(8);
    material->Update();
    // Filed even when the hook gave no texture, so the same name is not tried again.
    mMaterials.Append(MappingPair<String, Material*>(key, material));
    return material;
}

Material* MaterialParser::GetColorMaterial(Color color)
{
    // Room for the longest case: 5 letters, three ints of up to 11 characters, two underscores and
    // the terminator make 41.
    char name[48];
    // Alpha is left out of the name and set to 255 below, so colours that differ only in alpha
    // share one material.
    std::snprintf(name, sizeof(name), "Color%d_%d_%d", color.GetRed(), color.GetGreen(), color.GetBlue());
    for (const auto& entry : mMaterials)
        if (entry.mKey == name)
            return entry.mValue;

    Material* material = NewMaterial();
    material->SetDiffuse(color.GetRed(), color.GetGreen(), color.GetBlue(), 255);
    material->mName = name;
    material->mSolidColor = true;
    material->Update();
    mMaterials.Append(MappingPair<String, Material*>(String(name), material));
    // Software rendering draws everything textured, so a solid colour gets a small texture.
    if (!mIsHardware && mHooks.mCreateColorTexture) {
        // A null texture leaves the material filed and usable, just untextured.
        if (Texture* texture =
                mHooks.mCreateColorTexture(name, Color(color.GetRed(), color.GetGreen(), color.GetBlue(), 255))) {
            material->mTexture = texture;
            texture->mMaterial = material;
        }
    }
    return material;
}

bool MaterialParser::ReleaseMaterial(Material* material)
{
    if (material == nullptr)
        return false;
    for (auto it = mMaterials.begin(); it != mMaterials.end(); ++it) {
        if (it->mValue == material) {
            // The search ends right after the removal, since the iterator's node is gone. A
            // pointer that is not in the list is not deleted and gives false.
            mMaterials.Remove(it.GetNode());
            delete material;
            return true;
        }
    }
    return false;
}

void MaterialParser::Clear()
{
    // The list owns its materials, so pointers handed out by GetMaterial and GetColorMaterial are
    // dead after this. The descriptions go too, and their files must be loaded again before the
    // next use.
    for (const auto& entry : mMaterials)
        delete entry.mValue;
    mMaterials.RemoveAll();
    mDescriptions.RemoveAll();
}
