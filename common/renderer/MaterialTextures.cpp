#include "common/renderer/MaterialTextures.h"

#include "common/renderer/FileSearchPath.h"
#include "core/DebugLog.h"
#include "core/FileName.h"

TextureDescription ToTextureDescription(const MaterialDescription& description)
{
    TextureDescription texture;
    texture.mHasColorKey = description.mHasColorKey;
    for (int i = 0; i < 3; ++i)
        texture.mColorKey[i] = description.mColorKey[i];
    texture.mTransparent = description.mTransparent;
    texture.mTextureFormat = description.mTextureFormat < 0 ? -1 : description.mTextureFormat;
    texture.mMipMapCount = description.mMipMapCount < 0 ? 0 : description.mMipMapCount;
    texture.mAnimationMode = description.mAnimationMode;
    texture.mFrameTime = description.mFrameTime;
    // Frame names come from data files: only plain names inside the data tree are kept.
    for (const String& frame : description.mFrameNames) {
        if (int(texture.mFrameNames.size()) >= MaterialParser::kMaxFrames)
            break;
        if (FileName::IsDataTreeName(frame.GetText()))
            texture.mFrameNames.push_back(frame);
        else {
            gDebugLog << "Texture frame name refused [" << LogEscapedPath(frame) << "]" << '\n';
            gDebugLog.Flush();
        }
    }
    // A frame time of 0 or less would never move on.
    texture.mAnimated = description.mAnimated && description.mFrameTime > 0.0f && !texture.mFrameNames.empty();
    return texture;
}

TextureDescriptionLookup MakeTextureDescriptionLookup(const MaterialParser& parser)
{
    return [&parser](const String& baseName, TextureDescription& description) {
        // The parser files its descriptions under lower-case base names; textures keep the
        // capitals of the name they were asked for.
        String key = baseName;
        key.ToLower();
        MaterialDescription found;
        if (key.Length() == 0 || !parser.FindDescription(key.GetText(), found))
            return false;
        description = ToTextureDescription(found);
        return true;
    };
}
