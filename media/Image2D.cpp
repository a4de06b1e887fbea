/*
 * Loads, makes, fades and places 2D pictures, held either as a video driver texture or as a
 * surface of the 2D display. Load resolves a name and LoadPicture decodes it, while MakeBlank
 * makes a picture from a pixel buffer that LockPixels hands out and UnlockPixels uploads. The 2D
 * display gets a surface cut to the wanted region; the driver keeps the whole texture plus a
 * source rectangle. For drawing, DrawnTexture goes through PictureTexture to TextureForOpacity,
 * which may answer with a cached copy (fadeTexture) that has opacity and colour key baked into its
 * alpha. That copy depends on the pixels, the region and the opacity, so code that changes pixels
 * must free it. textureGeneration ties a picture to the video device state it was made under.
 */
#include "media/Image2D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "app/Inputs.h"
#include "app/VideoDevice.h"
#include "media/Animation.h"
#include "media/MediaTexture.h"
#include "media/PictureSource.h"
#include "platform/Display2D.h"

namespace
{

// Counts up for the whole program run and is not reset, so two blank pictures do not get the same
// "Stock#" name.
int32_t stockCounter = 0;

// Doubles from 1 until the value is reached: 300 gives 512, 256 stays 256, and zero or less gives
// 1. The value must not exceed 2^30, the largest power an int32_t can hold.
int32_t PowerOfTwoAtLeast(int32_t value)
{
    int32_t power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

// Cuts the text to 259 characters plus the closing zero; null becomes an empty name. The text must
// not point into the target itself, because snprintf does not allow the two to overlap.
void SetName(char (&target)[260], const char* text)
{
    std::snprintf(target, sizeof target, "%s", text ? text : "");
}

} // namespace

int32_t NextStockNumber()
{
    return ++stockCounter;
}

// Starts centred in the design area with an 8 by 8 blank picture, whose pixels can be locked at
// once.
CImage2D::CImage2D()
{
    x = static_cast<float>(videoDevice.DesignWidth()) / 2;
    y = static_cast<float>(videoDevice.DesignHeight()) / 2;
    MakeBlank(8, 8);
}

// A constructor cannot return the result of Load, so a failed load leaves an object without a
// picture; ask HasPicture afterwards.
CImage2D::CImage2D(const char* resourceName, const char* password)
{
    x = static_cast<float>(videoDevice.DesignWidth()) / 2;
    y = static_cast<float>(videoDevice.DesignHeight()) / 2;
    Load(resourceName, password, nullptr);
}

// The device forgets the item before its animations and picture are destroyed, so the item is
// withdrawn while it is still whole.
CImage2D::~CImage2D()
{
    videoDevice.ForgetItem(this);
    RemoveAllAnimations();
    ReleasePicture();
}

// With a 2D display the surface decides. Otherwise the texture must also come from the device's
// current generation: after a generation change the old pointer is still set but counts as no
// picture.
bool CImage2D::HasPicture() const
{
    if (videoDevice.Display())
        return surface != nullptr;
    return texture != nullptr && textureGeneration == videoDevice.Generation();
}

// A null fadeTexture is what makes TextureForOpacity build a new copy, so calling this is enough
// to invalidate the cache.
void CImage2D::FreeFadeTexture()
{
    videoDevice.RemoveTexture(fadeTexture, textureGeneration);
    fadeTexture = nullptr;
    fadeKey = 0;
}

// Clears each pointer after releasing it, so a second call does nothing more; Load relies on this,
// as LoadPicture and MakeBlank release again. The name, width and height are left alone, and
// LoadPicture still uses the old name.
void CImage2D::ReleasePicture()
{
    FreeFadeTexture();
    // A texture from getTexture stays in the driver's cache, where other images may share it, and
    // is not removed here. Only one made by MakeBlank is owned.
    if (ownsTexture)
        videoDevice.RemoveTexture(texture, textureGeneration);
    texture = nullptr;
    ownsTexture = false;
    // A surface from an earlier generation is merely forgotten, not handed to the present display.
    if (surface && videoDevice.Display() && textureGeneration == videoDevice.Generation())
        videoDevice.Display()->DestroySurface(surface);
    surface = nullptr;
    pixelBuffer.clear();
    pixelBuffer.shrink_to_fit();
    ownsPixels = false;
    pixels = nullptr;
    pitch = 0;
    hasSourceRect = false;
}

// The old picture goes first, so a failed load leaves none behind. A null or empty name gives a
// blank picture of the size of `source`, or 8 by 8 without one.
bool CImage2D::Load(const char* resourceName, const char* password, const SPixelRect* source)
{
    ReleasePicture();
    if (!resourceName || !*resourceName)
    {
        int32_t blankWidth = source ? source->Width() : 8;
        int32_t blankHeight = source ? source->Height() : 8;
        if (!MakeBlank(blankWidth, blankHeight))
            return false;
        if (source)
        {
            // Set after MakeBlank, because the ReleasePicture inside it clears hasSourceRect.
            sourceRect = *source;
            hasSourceRect = true;
        }
        return true;
    }
    SMediaSource resolved;
    // The 2D drivers decode pictures themselves, from the file or the archive member's bytes.
    if (videoDevice.Display() && !ContainsNoCase(resourceName, ".tid>>"))
    {
        resolved.fileName = resourceName;
        if (!ReadPictureBytes(resourceName, password, resolved.data))
            return false;
        return LoadPicture(resourceName, resolved, source);
    }
    if (!ResolveMedia(resourceName, password, resolved))
        return false;
    return LoadPicture(resourceName, resolved, source);
}

// Turns a decoded picture into a surface of the 2D display: the whole picture or `region` of it,
// with the colour key made transparent when asked.
static void* SurfaceFromImage(irr::video::IImage* image, const SPixelRect& region, int64_t colourKey)
{
    // The region must already lie inside the image, as LoadPicture's clamping ensures. getPixel
    // converts any stored format to 32-bit ARGB. The key is 64 bits wide so that -1 can mean "no
    // key" without colliding with a colour.
    int32_t regionWidth = region.Width(), regionHeight = region.Height();
    std::vector<uint32_t> argb(static_cast<size_t>(regionWidth) * regionHeight);
    for (int32_t row = 0; row < regionHeight; ++row)
        for (int32_t column = 0; column < regionWidth; ++column)
            argb[row * regionWidth + column] = image->getPixel(region.left + column, region.top + row).color;
    return videoDevice.Display()->CreateSurface(regionWidth, regionHeight, argb.data(), regionWidth,
                                                colourKey);
}

// Works in one of two ways, by texture or by surface, depending on what the device offers. The
// name and generation are set before the steps that can fail, so they change even when false is
// returned.
bool CImage2D::LoadPicture(const char* request, const SMediaSource& source, const SPixelRect* requestedRegion)
{
    ReleasePicture();
    const SPixelRect* requestedRect = requestedRegion;
    if (source.isPackRegion)
        SetName(name, request);
    else if (name[0])
    {
        // A picture loaded over an earlier one keeps both names: "a.bmp" followed by "b.bmp" gives
        // "a.bmp<>b.bmp". The text is built in a separate string because SetName overwrites
        // `name`.
        std::string joined = std::string(name) + "<>" + (request ? request : "");
        SetName(name, joined.c_str());
    }
    else
        SetName(name, request);
    textureGeneration = videoDevice.Generation();

    irr::IrrlichtDevice* files = videoDevice.FileDevice();
    if (!files)
        return false;
    // the engine's loaders must not see a picture whose damage makes them read or write past its
    // bytes
    if (!MediaPictureIsSafe(source))
        return false;
    irr::io::IReadFile* file = nullptr;
    // The final false leaves the bytes with `source.data`, which must outlive the file object.
    // Each way out below drops the file. The name passed along is also the one the driver's
    // texture cache looks up.
    if (!source.data.empty())
        file = files->getFileSystem()->createMemoryReadFile(const_cast<uint8_t*>(source.data.data()),
                                                            static_cast<irr::s32>(source.data.size()),
                                                            source.fileName.c_str(), false);

    if (videoDevice.VideoDriver())
    {
        irr::video::IVideoDriver* driver = videoDevice.VideoDriver();
        texture = file ? driver->getTexture(file) : driver->getTexture(source.fileName.c_str());
        if (file)
            file->drop();
        if (!texture)
            return false;
        if (source.isPackRegion)
        {
            // The texture is the whole shared picture, so the image takes its size from the region
            // and draws through the source rectangle. No colour key is applied on this path.
            sourceRect = source.region;
            hasSourceRect = true;
            width = source.region.Width();
            height = source.region.Height();
            packRotation = source.turned ? 270.0f : 0.0f;
            hasAlpha = ContainsNoCase(source.fileName.c_str(), ".tga");
            return true;
        }
        width = static_cast<int32_t>(texture->getOriginalSize().Width);
        height = static_cast<int32_t>(texture->getOriginalSize().Height);
        packRotation = 0;
        hasAlpha = ContainsNoCase(request, ".tga");
        // Pictures without ".tga" in the request get their transparency from the colour key,
        // unpacked as 0xRRGGBB: 0xFF00FF becomes red 255, green 0, blue 255.
        if (!hasAlpha)
            driver->makeColorKeyTexture(
                texture,
                irr::video::SColor(255, (colourKey >> 16) & 0xFF, (colourKey >> 8) & 0xFF, colourKey & 0xFF));
        if (requestedRect)
        {
            sourceRect = *requestedRect;
            hasSourceRect = true;
        }
        return true;
    }

    if (videoDevice.Display())
    {
        // In this mode the file device's driver serves only as a picture decoder. The image it
        // creates carries a reference, dropped once the pixels are copied.
        irr::video::IVideoDriver* decoder = files->getVideoDriver();
        irr::video::IImage* image =
            file ? decoder->createImageFromFile(file) : decoder->createImageFromFile(source.fileName.c_str());
        if (file)
            file->drop();
        if (!image)
            return false;
        SPixelRect whole{0, 0, static_cast<int32_t>(image->getDimension().Width),
                         static_cast<int32_t>(image->getDimension().Height)};
        // A pack region wins over a requested rectangle, and that wins over the whole picture.
        SPixelRect region = source.isPackRegion ? source.region : (requestedRect ? *requestedRect : whole);
        // The left edge is clamped before the right, which may then not fall below it, so the
        // width cannot be negative. In a picture 100 wide, 90 to 130 becomes 90 to 100, and 120 to
        // 130 becomes the empty 100 to 100.
        region.left = std::clamp(region.left, 0, whole.right);
        region.right = std::clamp(region.right, region.left, whole.right);
        region.top = std::clamp(region.top, 0, whole.bottom);
        region.bottom = std::clamp(region.bottom, region.top, whole.bottom);
        hasAlpha = ContainsNoCase(source.isPackRegion ? source.fileName.c_str() : request, ".tga");
        bool keyed = !hasAlpha && !source.isPackRegion;
        surface = SurfaceFromImage(image, region, keyed ? static_cast<int64_t>(colourKey & 0xFFFFFF) : -1);
        image->drop();
        if (!surface)
            return false;
        // The surface holds only the region, which is then the whole picture.
        width = region.Width();
        height = region.Height();
        packRotation = source.isPackRegion && source.turned ? 270.0f : 0.0f;
        return true;
    }
    if (file)
        file->drop();
    return false;
}

// Moves to another region of the texture already loaded, without decoding again. File names are
// not compared, so the caller must pass a region of the same picture. It refuses when there is no
// texture, as with a 2D surface, which holds just one region. The faded copy may stay, since
// TextureForOpacity compares its region before reuse.
bool CImage2D::ChangePackRegion(const char* request, const SMediaSource& source)
{
    if (!source.isPackRegion || !HasPicture() || !hasSourceRect || !texture)
        return false;
    SetName(name, request);
    sourceRect = source.region;
    width = source.region.Width();
    height = source.region.Height();
    packRotation = source.turned ? 270.0f : 0.0f;
    return true;
}

bool CImage2D::MakeBlank(int32_t newWidth, int32_t newHeight)
{
    // Checked before anything is released, so a refused size leaves the present picture intact.
    if (newWidth <= 0 || newHeight <= 0 || newWidth > 8192 || newHeight > 8192)
        return false;
    ReleasePicture();
    char stockName[32];
    std::snprintf(stockName, sizeof stockName, "Stock#%d", NextStockNumber());
    SetName(name, stockName);
    pixelBuffer.assign(static_cast<size_t>(newWidth) * newHeight, 0);
    ownsPixels = true;
    width = newWidth;
    height = newHeight;
    hasAlpha = false;
    // Must be set before UnlockPixels below, which uploads to a texture only if HasPicture finds
    // the generation current.
    textureGeneration = videoDevice.Generation();
    if (videoDevice.VideoDriver())
    {
        // Sides are rounded up to powers of two: the software renderer would otherwise shrink
        // the texture. The picture sits in the top-left corner.
        textureWidth = PowerOfTwoAtLeast(newWidth);
        textureHeight = PowerOfTwoAtLeast(newHeight);
        texture = videoDevice.CreateTexture(name, textureWidth, textureHeight);
        ownsTexture = texture != nullptr;
    }
    else if (videoDevice.Display())
        surface = videoDevice.Display()->CreateSurface(newWidth, newHeight, pixelBuffer.data(), newWidth, -1);
    UnlockPixels();
    return true;
}

// Gives direct access to the blank picture's own pixels, with the pitch counted in pixels, not
// bytes. Changes reach the texture or surface at UnlockPixels, and the pointer dies with
// ReleasePicture. A picture loaded from a file has no such buffer and gives null, leaving
// `pitchPixels` untouched.
uint32_t* CImage2D::LockPixels(int32_t& pitchPixels)
{
    if (!ownsPixels || pixelBuffer.empty())
        return nullptr;
    pitch = width;
    pixels = pixelBuffer.data();
    pitchPixels = pitch;
    return pixels;
}

// Needs no matching UnlockPixels, since it changes no state.
const uint32_t* CImage2D::ReadPixels(int32_t& pitchPixels) const
{
    if (!ownsPixels || pixelBuffer.empty())
        return nullptr;
    pitchPixels = width;
    return pixelBuffer.data();
}

// Uploads the whole buffer, not just the changed part; for a picture without its own pixels it
// only clears the lock pointer.
void CImage2D::UnlockPixels()
{
    pixels = nullptr;
    if (!ownsPixels || pixelBuffer.empty())
        return;
    // The faded copy was made from the old pixels and would otherwise go on being drawn.
    FreeFadeTexture();
    if (videoDevice.Display() && surface)
    {
        videoDevice.Display()->UpdateSurface(surface, pixelBuffer.data(), width);
        return;
    }
    // The buffer is copied as 32-bit words, which fits no other texture format.
    if (!HasPicture() || texture->getColorFormat() != irr::video::ECF_A8R8G8B8)
        return;
    auto* target = static_cast<uint32_t*>(texture->lock(irr::video::ETLM_WRITE_ONLY, 0));
    if (!target)
        return;
    // the size the renderer gave the texture, as locked (never more than what it holds)
    int32_t targetPitch = static_cast<int32_t>(texture->getPitch() / 4);
    int32_t rows = std::min(height, static_cast<int32_t>(texture->getSize().Height));
    int32_t columns = std::min({width, targetPitch, static_cast<int32_t>(texture->getSize().Width)});
    // Copied row by row because the two pitches differ: a picture 100 wide in a texture 128 wide
    // advances 100 pixels in the buffer but 128 in the texture.
    for (int32_t row = 0; row < rows; ++row)
        std::memcpy(target + static_cast<size_t>(row) * targetPitch,
                    pixelBuffer.data() + static_cast<size_t>(row) * width, static_cast<size_t>(columns) * 4);
    texture->unlock();
}

// The part of the picture a faded copy needs, in texture pixels: the source region (a pack region
// or a requested part), else the picture; the whole texture when the renderer keeps it at another
// size than the picture's or when strip frames name regions of their own.
SPixelRect CImage2D::CopiedRegion(const irr::core::dimension2du& size,
                                  const irr::core::dimension2du& originalSize) const
{
    SPixelRect whole{0, 0, static_cast<int32_t>(size.Width), static_cast<int32_t>(size.Height)};
    // Regions are given in picture pixels, which do not match the texels of a texture kept at
    // another size, so nothing is cut out then.
    if (size != originalSize || frameRects)
        return whole;
    SPixelRect region{0, 0, width, height};
    // A source rectangle may be mirrored, with left greater than right; 64 to 0 is put in order as
    // 0 to 64 before clamping.
    if (hasSourceRect)
        region = {std::min(sourceRect.left, sourceRect.right), std::min(sourceRect.top, sourceRect.bottom),
                  std::max(sourceRect.left, sourceRect.right), std::max(sourceRect.top, sourceRect.bottom)};
    region.left = std::clamp(region.left, 0, whole.right);
    region.right = std::clamp(region.right, region.left, whole.right);
    region.top = std::clamp(region.top, 0, whole.bottom);
    region.bottom = std::clamp(region.bottom, region.top, whole.bottom);
    // An empty result falls back to the whole texture, so the copy does not end up without
    // content.
    return region.Width() > 0 && region.Height() > 0 ? region : whole;
}

// Returns the picture's own texture when it can be drawn as it is, or when a copy cannot be made;
// otherwise returns the cached copy, rebuilt if needed. Callers compare the result with
// fadeTexture to learn which one they got.
irr::video::ITexture* CImage2D::TextureForOpacity(uint8_t opacity, bool bakeOpacity)
{
    if (!HasPicture())
        return nullptr;
    // Without baking, 255 stands for full opacity and the copy carries just the colour key. The
    // key below joins both choices: opacity 128 gives 0x80 for a picture with alpha and 0x180 for
    // one without.
    uint32_t baked = bakeOpacity ? opacity : 255;
    if (hasAlpha && baked == 255)
        return texture;
    // A picture without alpha is drawn opaque except where it shows the colour key, whatever its
    // alpha channel holds (a blank picture's is all zero).
    uint32_t key = baked | (hasAlpha ? 0 : 0x100);
    if (texture->getColorFormat() != irr::video::ECF_A8R8G8B8)
        return texture;
    // The copy is made from the picture's full-size level. The software renderer leaves a texture
    // at the mip level it last drew it with, and until the texture is locked at level 0 it reports
    // that level's (smaller) size and pitch: both are read only after the lock.
    if (fadeTexture && fadeKey == key)
    {
        // The original size is passed for both arguments because the current size cannot be relied
        // on before the lock. A match here avoids locking and copying on each draw.
        irr::core::dimension2du original = texture->getOriginalSize();
        SPixelRect region = CopiedRegion(original, original);
        if (region.left == fadeRegion.left && region.top == fadeRegion.top &&
            region.right == fadeRegion.right && region.bottom == fadeRegion.bottom)
            return fadeTexture;
    }
    const auto* from = static_cast<const uint32_t*>(texture->lock(irr::video::ETLM_READ_ONLY, 0));
    if (!from)
        return texture;
    irr::core::dimension2du size = texture->getSize();
    int32_t fromPitch = static_cast<int32_t>(texture->getPitch() / 4);
    SPixelRect region = CopiedRegion(size, texture->getOriginalSize());
    // powers of two: the software renderer shrinks other sizes
    irr::core::dimension2du copySize(static_cast<irr::u32>(PowerOfTwoAtLeast(region.Width())),
                                     static_cast<irr::u32>(PowerOfTwoAtLeast(region.Height())));
    // A copy of the right size is refilled in place; another size needs a new texture.
    if (fadeTexture && fadeTexture->getOriginalSize() != copySize)
        FreeFadeTexture();
    if (!fadeTexture)
    {
        char fadeName[300];
        // The object's address keeps copies apart when two images share a picture name.
        std::snprintf(fadeName, sizeof fadeName, "%s#fade%p", name, static_cast<void*>(this));
        fadeTexture = videoDevice.CreateTexture(fadeName, static_cast<int32_t>(copySize.Width),
                                                static_cast<int32_t>(copySize.Height));
    }
    auto* to =
        fadeTexture ? static_cast<uint32_t*>(fadeTexture->lock(irr::video::ETLM_WRITE_ONLY, 0)) : nullptr;
    // If the renderer gives another size than asked for, the row arithmetic below would not fit.
    // Both locks are undone and the plain picture is drawn instead.
    if (!to || fadeTexture->getSize() != copySize)
    {
        if (to)
            fadeTexture->unlock();
        texture->unlock();
        FreeFadeTexture();
        return texture;
    }
    int32_t toPitch = static_cast<int32_t>(fadeTexture->getPitch() / 4);
    uint32_t keyColour = colourKey & 0x00FFFFFF;
    for (int32_t row = 0; row < static_cast<int32_t>(copySize.Height); ++row)
    {
        uint32_t* target = to + static_cast<size_t>(row) * toPitch;
        // Rows below the region copy nothing and are only cleared.
        int32_t copied = row < region.Height() ? region.Width() : 0;
        const uint32_t* source = from + static_cast<size_t>(region.top + row) * fromPitch + region.left;
        for (int32_t column = 0; column < copied; ++column)
        {
            uint32_t pixel = source[column];
            // A picture with alpha keeps its own value; otherwise a pixel of the key colour counts
            // as 0 and any other as 255.
            uint32_t own = hasAlpha ? pixel >> 24 : ((pixel & 0x00FFFFFF) == keyColour ? 0 : 255);
            // Adding 127 rounds to nearest: 255 at opacity 128 gives 32767 / 255 = 128, and 128 at
            // opacity 128 gives 16511 / 255 = 64.
            uint32_t faded = (own * baked + 127) / 255;
            target[column] = (pixel & 0x00FFFFFF) | (faded << 24);
        }
        // the rest of a power-of-two copy is clear, so that filtering at the edges blends nothing
        std::fill(target + copied, target + copySize.Width, 0u);
    }
    fadeTexture->unlock();
    texture->unlock();
    fadeKey = key;
    fadeRegion = region;
    // a texture kept smaller than its picture is copied whole, and still measured in picture pixels
    fadeWidth = copySize.Width * texture->getOriginalSize().Width / size.Width;
    // A texture 256 high kept for a picture 512 high has a copy 256 high, measured as 256 * 512 /
    // 256 = 512. At equal sizes the result is the copy's own height.
    fadeHeight = copySize.Height * texture->getOriginalSize().Height / size.Height;
    return fadeTexture;
}

// Reports the size against which source coordinates are to be measured, which for a faded copy is
// its padded size. Both outputs stay untouched when the result is null.
irr::video::ITexture* CImage2D::PictureTexture(uint8_t opacity, bool bakeOpacity, uint32_t& pictureWidth,
                                               uint32_t& pictureHeight)
{
    irr::video::ITexture* drawn = TextureForOpacity(opacity, bakeOpacity);
    if (drawn && drawn == fadeTexture)
    {
        pictureWidth = fadeWidth;
        pictureHeight = fadeHeight;
    }
    else if (drawn)
    {
        pictureWidth = drawn->getOriginalSize().Width;
        pictureHeight = drawn->getOriginalSize().Height;
    }
    return drawn;
}

irr::video::ITexture* CImage2D::DrawnTexture(SImagePlacement& placement, bool bakeOpacity,
                                             uint32_t& pictureWidth, uint32_t& pictureHeight)
{
    // The opacity is the top byte of the placement's colour.
    irr::video::ITexture* drawn = PictureTexture(static_cast<uint8_t>(placement.colour >> 24), bakeOpacity,
                                                 pictureWidth, pictureHeight);
    if (drawn && drawn == fadeTexture)
    {
        // A copy begins at the region's corner, so coordinates are shifted to match: with
        // fadeRegion.left at 64, a source of 64 to 128 becomes 0 to 64. This changes the caller's
        // placement, so call it once per placement.
        placement.source.left -= fadeRegion.left;
        placement.source.right -= fadeRegion.left;
        placement.source.top -= fadeRegion.top;
        placement.source.bottom -= fadeRegion.top;
    }
    return drawn;
}

bool CImage2D::Register(int32_t layer)
{
    return videoDevice.RegisterItem(this, layer);
}

void CImage2D::Unregister(int32_t layer)
{
    videoDevice.UnregisterItem(this, layer);
}

// Tests where the left button was pressed, with all four edges of the rectangle counted as inside.
bool CImage2D::WasClicked() const
{
    return inputs.leftPressed && inputs.leftPressX >= screenRect.left &&
           inputs.leftPressX <= screenRect.right && inputs.leftPressY >= screenRect.top &&
           inputs.leftPressY <= screenRect.bottom;
}

// On success the image owns the animation and will delete it, so the same one must not be queued
// twice. A frame callback already set is kept, and RunImageAnimations is installed only where
// there is none.
bool CImage2D::Queue(CAnimation* animation)
{
    if (!animation)
        return false;
    animations.push_back(animation);
    if (!frameCallback)
        frameCallback = RunImageAnimations;
    return true;
}

void CImage2D::RemoveAnimation(CAnimation* animation)
{
    // An animation not in this image's list is ignored and not deleted.
    auto found = std::find(animations.begin(), animations.end(), animation);
    if (found == animations.end())
        return;
    animations.erase(found);
    delete animation;
}

// Leaves the frame callback in place, so animations queued later still find one.
void CImage2D::RemoveAllAnimations()
{
    for (CAnimation* animation : animations)
        delete animation;
    animations.clear();
}

bool EndsWithNoCase(const char* name, const char* suffix)
{
    if (!name || !suffix)
        return false;
    size_t nameLength = std::strlen(name), suffixLength = std::strlen(suffix);
    // The length test comes first, so the compared position cannot fall before the start of the
    // name. An empty suffix matches any name.
    return nameLength >= suffixLength && strcasecmp(name + nameLength - suffixLength, suffix) == 0;
}

// The caller owns the result. A null name or one ending in ".image" gives the 8 by 8 blank
// picture, while a failed load still returns an object, just one without a picture.
CImage2D* CreateMediaImage(const char* resourceName, const char* password)
{
    if (!resourceName || EndsWithNoCase(resourceName, ".image"))
        return new CImage2D();
    return new CImage2D(resourceName, password);
}

void PlaceMediaImage(CImage2D* image, float x, float y, int32_t layer)
{
    if (!image)
        return;
    // Hidden before it is moved and registered, so the caller decides when it appears. Layer 0
    // means the image is not registered here.
    image->Hide();
    image->SetPosition(x, y);
    if (layer != 0)
        image->Register(layer);
}
