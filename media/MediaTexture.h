// Pictures as textures of the 3D device for the materials of models (card faces and backs, the
// table's cloth): a resource name is resolved like any picture (archive member, texture-pack
// picture or loose file) and handed to the engine's texture cache, after the picture check.
//
// Used by the scene set-up, the menu and the table on the game thread.
#pragma once

namespace irr::video
{
class ITexture;
}
struct SMediaSource;

// The texture of the picture `resourceName`, read with the media library's archive password; the
// engine's cache keeps it under the resolved name, so a second call gives the same texture. Null
// without a 3D device, when the name does not resolve, when the picture fails the picture check
// or when the engine cannot decode it.
irr::video::ITexture* LoadMediaTexture(const char* resourceName);

// False when the picture of a resolved source must not reach the engine's image loaders (see
// PictureBytesAreSafe): its bytes as read, or those of its loose file. A loose file the file
// system cannot read is left to the engine's own file lookup (true).
bool MediaPictureIsSafe(const SMediaSource& source);
