// Materials by name, the material descriptions read from ".cxp" files, and the parser that keeps both.
#pragma once

#include <functional>
#include <iosfwd>
#include <vector>

#include "common/renderer/Color.h"
#include "core/FileName.h"
#include "core/SinglyLinkedList.h"
#include "core/String.h"
#include "platform/Direct3D.h"

class FileSearchPath;
class Texture;

// A device material with its record, and the texture it draws with (owned by the texture manager).
class Material {
public:
    Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;
    ~Material();

    // Creates the device material and asks for its handle on the device; false on either failure.
    bool CreateDeviceMaterial(IDirect3D2* direct3D, IDirect3DDevice2* device);
    void ReleaseDeviceMaterial();
    void SetDiffuse(int r, int g, int b, int a);
    void SetAmbient(int r, int g, int b, int a);
    void SetSpecular(int r, int g, int b, int a);
    void SetPower(float power) { mRecord.power = power; }
    void SetTextureHandle(D3DTEXTUREHANDLE handle) { mRecord.hTexture = handle; }
    void SetRampSize(DWORD size) { mRecord.dwRampSize = size; }
    void GetDiffuseColor(Color& color) const;
    // Hands the record to the device material.
    bool Update();

    D3DMATERIALHANDLE GetHandle() const { return mHandle; }
    const D3DMATERIAL& GetRecord() const { return mRecord; }

    Texture* mTexture = nullptr;
    FileName mName;
    IDirect3DMaterial2* mMaterial = nullptr;
    D3DMATERIALHANDLE mHandle = 0;
    D3DMATERIAL mRecord;
    Color mColor = Color::FromValue(0xFF000000);
    float mIllumination = 0.0f;
    int mAlpha = 255;
    bool mTwoSided = false;
    int mSerialNumber = 0;
    float mTransparentPercent = 0.0f;
    bool mHasMipMaps = false;
    // Made by GetColorMaterial: the vertices give the colour, as on the 3-D device; the texture
    // a software device gets stands in for no texture.
    bool mSolidColor = false;
};

// What one "material" block of a description file says about an image.
struct MaterialDescription {
    uint8_t mLightColor[3] = {255, 255, 255};
    bool mHasColorKey = false;
    uint8_t mColorKey[3] = {255, 255, 255};
    bool mFlip = true;
    bool mBlow = true;
    bool mTransparent = false;
    uint8_t mTransparency = 55;
    float mIlluminate = 0.0f;
    int mTextureFormat = -1;
    int mMipMapCount = 0;
    bool mScrolls = false;
    int mScrollMode = 0;
    float mScrollU = 0.0f;
    float mScrollV = 0.0f;
    bool mAnimated = false;
    float mFrameTime = 0.5f;
    int mAnimationMode = 0; // 1 ping-pong
    std::vector<String> mFrameNames;
};

// What the parser needs of the texture side; the Renderer connects it to its texture manager.
struct MaterialTextureHooks {
    // The texture of an image name, loaded when absent; null when there is none.
    std::function<Texture*(const char* name)> mGetTexture;
    // Software rendering: a new 8 x 8 texture of one colour filed under the name; null on failure.
    std::function<Texture*(const char* name, Color color)> mCreateColorTexture;
    // Index of the device texture format with these bits, or -1.
    std::function<int(bool palettized, int red, int green, int blue, int alpha)> mFindTextureFormat;
};

class MaterialParser {
public:
    // Longest list of animation frames one block may give.
    static constexpr int kMaxFrames = 256;

    MaterialParser() = default;
    MaterialParser(const MaterialParser&) = delete;
    MaterialParser& operator=(const MaterialParser&) = delete;
    ~MaterialParser() { Clear(); }

    // The device the materials are made on; null ones leave materials without device material.
    void SetDevice(IDirect3D2* direct3D, IDirect3DDevice2* device)
    {
        mDirect3D = direct3D;
        mDevice = device;
    }
    // Set when the chosen driver is a hardware one: colour materials then stay untextured and
    // "mipmap" counts are kept.
    void SetHardware(bool hardware) { mIsHardware = hardware; }
    void SetSearchPath(const FileSearchPath* searchPath) { mSearchPath = searchPath; }
    void SetTextureHooks(MaterialTextureHooks hooks) { mHooks = std::move(hooks); }
    void SetTexturesEnabled(bool enabled) { mTexturesEnabled = enabled; }

    // Reads one description file (found through the search path) and appends its descriptions.
    // False when the file is not found.
    bool LoadMaterialFile(const char* fileName);
    // The same, from an open text stream.
    void ParseDescriptions(std::istream& stream);
    bool FindDescription(const char* baseName, MaterialDescription& description) const;

    Material* GetMaterial(const char* name, bool withTexture);
    Material* GetColorMaterial(Color color);
    bool ReleaseMaterial(Material* material);
    void Clear();

    int GetMaterialCount() const { return mMaterials.GetCount(); }
    int GetDescriptionCount() const { return mDescriptions.GetCount(); }
    // Raised by the model reader for every material it names.
    int mMaterialCounter = 0;

    // Reads "color" r "_" g "_" b; a missing "_" leaves the channels after it 0.
    static Color ParseColorName(const char* name);

private:
    Material* NewMaterial();

    SinglyLinkedList<MappingPair<String, Material*>> mMaterials;
    SinglyLinkedList<MappingPair<String, MaterialDescription>> mDescriptions;
    bool mTexturesEnabled = true;
    bool mIsHardware = false;
    IDirect3D2* mDirect3D = nullptr;
    IDirect3DDevice2* mDevice = nullptr;
    const FileSearchPath* mSearchPath = nullptr;
    MaterialTextureHooks mHooks;
};
