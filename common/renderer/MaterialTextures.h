// Links the material descriptions to the texture manager: what a description says about an image's texture.
#pragma once

#include "common/renderer/Material.h"
#include "common/renderer/TextureManager.h"

// The texture side of a material description.
TextureDescription ToTextureDescription(const MaterialDescription& description);

// A lookup for TextureManager::SetDescriptionLookup over the parser's descriptions. The parser
// must outlive the texture manager's use of it.
TextureDescriptionLookup MakeTextureDescriptionLookup(const MaterialParser& parser);
