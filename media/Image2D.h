// The 2D image: a picture drawn in screen space over (foreground) or under the 3D scene, placed in
// design pixels with an anchor, scaled, flipped, inset, tinted, faded and turned. It carries the
// presentation machinery shared with 3D nodes: visibility, a blink period, an ordered list of
// animations and a per-frame callback that the frame loop calls.
//
// Created by the media library (scene set-up) and by the game; drawn by the video device's frame
// loop for the display layers it is registered in; text objects print into it through
// IPixelCanvas. Its state is private: callers set it through verbs (SetPosition, SetAlpha, ...)
// and read it through accessors named after the fields; the image runner of the animations is
// the one friend. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "app/DisplayItem.h"
#include "media/MediaSource.h"
#include "media/PixelCanvas.h"

namespace irr::video
{
class ITexture;
}
namespace irr::core
{
template <class T> class dimension2d;
}

class CImage2D;
class CAnimation;

using ImageCallback = bool (*)(CImage2D* image); // false detaches it
using ImageHook = void (*)(CImage2D* image);

// Sides of the inset margins.
enum : int32_t
{
    INSET_LEFT = 0,
    INSET_TOP = 1,
    INSET_RIGHT = 2,
    INSET_BOTTOM = 3,
};

// Anchor values; any other value is a hotspot in picture pixels.
enum : int32_t
{
    ANCHOR_LEFT = -1,
    ANCHOR_TOP = -2,
    ANCHOR_RIGHT = -3,
    ANCHOR_BOTTOM = -4,
    ANCHOR_CENTRE = -5,
};

class CImage2D : public IPixelCanvas, public IDisplayItem
{
public:
    // An image with a blank 8 x 8 picture named "Stock#<n>".
    CImage2D();
    // An image loaded from a resource name (see Load).
    CImage2D(const char* name, const char* password);
    ~CImage2D() override;
    CImage2D(const CImage2D&) = delete;
    CImage2D& operator=(const CImage2D&) = delete;

    // Replaces the picture: an empty name makes a blank picture of the source rectangle's size
    // (8 x 8 without one); otherwise the name is resolved (loose file, archive member or texture
    // pack region) and loaded. False when the picture cannot be had: the image then has none.
    bool Load(const char* name, const char* password, const SPixelRect* sourceRect = nullptr);

    // The one loader of pictures from a resolved source; `request` is the name asked for.
    bool LoadPicture(const char* request, const SMediaSource& source, const SPixelRect* sourceRect);

    // Releases the picture (the name stays).
    void ReleasePicture();
    bool HasPicture() const;

    // What the screens and animations set: visibility, position (design pixels), rotation
    // (degrees clockwise), anchors (ANCHOR_* or a hotspot in picture pixels), scale factors, strip
    // frame, opacity (see `alpha`), tint (ARGB; the alpha byte is replaced by the opacity), blink
    // period (seconds; 0 stops blinking), foreground flag and parent.
    void Show() { visible = true; }
    void Hide() { visible = false; }
    void SetPosition(float newX, float newY) { x = newX, y = newY; }
    void SetRotation(float degrees) { rotation = degrees; }
    void SetAnchor(int32_t newAnchorX, int32_t newAnchorY) { anchorX = newAnchorX, anchorY = newAnchorY; }
    void SetScale(float both) { scaleX = scaleY = both; }
    void SetScale(float newScaleX, float newScaleY) { scaleX = newScaleX, scaleY = newScaleY; }
    void SetFrame(int32_t stripFrame) { frame = stripFrame; }
    void SetAlpha(float opacity) { alpha = opacity; }
    void SetColour(uint32_t tint) { colour = tint; }
    void SetBlinkPeriod(float seconds) { blinkPeriod = seconds; }
    void SetForeground(bool drawnAfterScene) { foreground = drawnAfterScene; }
    void SetParent(CImage2D* newParent) { parent = newParent; }
    // The per-frame callback (null removes it); queuing an animation installs the image runner.
    void SetFrameCallback(ImageCallback callback) { frameCallback = callback; }
    // Cuts `pixels` picture pixels from one side of the drawn region (INSET_*).
    void SetInset(int32_t side, int32_t pixels) { inset[side] = pixels; }
    // Makes the picture a strip of `count` frames (0: not a strip): equal bands of the region
    // stacked top to bottom, or the `count` regions of `rects` (kept by the caller).
    void SetStrip(int32_t count, const SPixelRect* rects)
    {
        frameCount = count;
        frameRects = rects;
    }
    // A value the game keeps with the image (slot 0..31).
    void SetUserSlot(int32_t slot, uint32_t value) { userSlots[slot] = value; }
    // Shows another region of the texture-pack picture it already shows, without loading it again:
    // `source` is a resolved pack region of the same sheet, `request` its name. False (nothing
    // changed) when the image holds no 3D texture drawn by a source region.
    bool ChangePackRegion(const char* request, const SMediaSource& source);

    // What the fields hold (see them below).
    float X() const { return x; }
    float Y() const { return y; }
    float Rotation() const { return rotation; }
    int32_t AnchorX() const { return anchorX; }
    int32_t AnchorY() const { return anchorY; }
    float ScaleX() const { return scaleX; }
    float ScaleY() const { return scaleY; }
    int32_t Frame() const { return frame; }
    float Alpha() const { return alpha; }
    uint32_t Colour() const { return colour; }
    bool HasAlpha() const { return hasAlpha; }
    ImageCallback FrameCallback() const { return frameCallback; }
    const std::vector<CAnimation*>& Animations() const { return animations; }
    int32_t Inset(int32_t side) const { return inset[side]; }
    uint32_t UserSlot(int32_t slot) const { return userSlots[slot]; }
    const char* Name() const { return name; }
    const SPixelRect& ScreenRect() const { return screenRect; }
    irr::video::ITexture* Texture() const { return texture; }
    // The pixels of a blank (printed) picture, read without locking them; null for a loaded one.
    const uint32_t* ReadPixels(int32_t& pitchPixels) const;

    // Display layers 0..31; a negative layer means all of them. False when the layer is full.
    bool Register(int32_t layer);
    void Unregister(int32_t layer);

    // Picture size as shown (swapped for a turned pack region).
    int32_t Width() const { return packRotation != 0 ? height : width; }
    int32_t Height() const { return packRotation != 0 ? width : height; }

    // A click on the image this frame: the left button went down inside the box it was last drawn
    // in, edges included.
    bool WasClicked() const;

    // Appends an animation (owned from now on) and installs the image runner when the image has
    // no per-frame callback. False for a null animation.
    bool Queue(CAnimation* animation);
    void RemoveAnimation(CAnimation* animation);
    void RemoveAllAnimations();

    // Computes this frame's placement; false when the image is not drawn (hidden, hidden parent,
    // no picture). `deviceScale` converts design pixels to device pixels.
    bool ComputePlacement(SImagePlacement& placement, float deviceScaleX, float deviceScaleY,
                          int32_t screenWidth, int32_t screenHeight);

    // Draws the image through the video device and stores screenRect. Called by the frame loop.
    void Draw() override;
    // The texture to draw with a given opacity: the picture itself, or a copy whose alpha is what
    // is to be drawn: for a picture without alpha (hasAlpha clear) only the colour key is
    // transparent; on the software renderer (which cannot fade a texture by its vertex colours)
    // the opacity is baked in as well. A copy holds only the image's region of the picture (a
    // texture-pack region is a small part of a large sheet), in its top-left corner.
    irr::video::ITexture* TextureForOpacity(uint8_t opacity, bool bakeOpacity);
    // The texture a placement is drawn with (see PictureTexture) and the placement's source region
    // moved into that texture's pixels (a copy starts at the region's corner). Null without one.
    irr::video::ITexture* DrawnTexture(SImagePlacement& placement, bool bakeOpacity, uint32_t& pictureWidth,
                                       uint32_t& pictureHeight);

    // IPixelCanvas (text printing).
    bool MakeBlank(int32_t newWidth, int32_t newHeight) override;
    uint32_t* LockPixels(int32_t& pitchPixels) override;
    void UnlockPixels() override;
    int32_t PixelWidth() const override { return width; }
    int32_t PixelHeight() const override { return height; }
    bool IsPackRotated() const override { return packRotation != 0; }
    void SetHasAlpha(bool alphaChannel) override { hasAlpha = alphaChannel; }

    // IDisplayItem (the frame loop).
    bool IsVisible() const override { return visible; }
    void SetVisible(bool shown) override { visible = shown; }
    float BlinkPeriod() const override { return blinkPeriod; }
    int64_t& NextToggle() override { return nextToggle; }
    bool HasFrameCallback() const override { return frameCallback != nullptr; }
    bool CallFrameCallback() override { return frameCallback(this); }
    void DropFrameCallback() override { frameCallback = nullptr; }
    bool IsForeground() const override { return foreground; }
    void* Surface() const override { return surface; }
    irr::video::ITexture* PictureTexture(uint8_t opacity, bool bakeOpacity, uint32_t& pictureWidth,
                                         uint32_t& pictureHeight) override;

private:
    // The image runner (Animation_runners.cpp) is the image's own machinery: it walks the
    // animation list and drops the animations it has finished.
    friend bool RunImageAnimations(CImage2D* image);

    void FreeFadeTexture();
    // The part of the picture a faded copy holds, in the pixels of a texture of `size`.
    SPixelRect CopiedRegion(const irr::core::dimension2d<uint32_t>& size,
                            const irr::core::dimension2d<uint32_t>& originalSize) const;

    // Fields, in the order the engine has always kept them.
    bool visible = true; // drawn and animated only when set
    float x, y;          // design pixels; the anchor says which point sits here
    float rotation = 0;  // degrees clockwise, taken modulo 360 when drawn
    int32_t anchorX = ANCHOR_CENTRE;
    int32_t anchorY = ANCHOR_CENTRE;
    float scaleX = 1, scaleY = 1;
    int32_t frame = 0;            // strip frame, clamped to 0..frameCount-1 when drawn
    float gamma = 0;              // 2D drivers only; 0 = none
    bool hasAlpha = false;        // the picture carries an alpha channel
    float alpha = 0;              // 0 < alpha < 1 blends; 0 and >= 1 draw opaque
    bool smooth = true;           // unused by the 3D drivers
    uint32_t colour = 0xFFFFFFFF; // tint, ARGB; the alpha byte is replaced by `alpha`
    int32_t soundIndex = 0;       // sound instance used by sound animations
    float blinkPeriod = 0;        // seconds between visibility toggles; 0 = none
    int64_t nextToggle = 0;       // performance counter value of the next toggle
    ImageCallback frameCallback = nullptr;
    CImage2D* parent = nullptr;          // drawn relative to the parent, never while it is hidden
    std::vector<CAnimation*> animations; // owned
    bool foreground = true;              // drawn after the 3D scene
    bool flipX = false, flipY = false;
    int32_t inset[4] = {0, 0, 0, 0};         // left, top, right, bottom margins, picture pixels
    uint32_t colourKey = 0xFF00FF;           // RGB made transparent in pictures without alpha
    void* surface = nullptr;                 // the picture on a 2D display (drivers 2 and 3)
    irr::video::ITexture* texture = nullptr; // the picture on a 3D device
    char name[260] = {};                     // resource name, or "Stock#<n>" for blank pictures
    SPixelRect sourceRect;                   // region drawn when hasSourceRect
    SPixelRect screenRect;                   // last drawn box, device pixels (hit tests)
    ImageHook preDrawHook = nullptr;
    bool ownsPixels = false;                // pixelBuffer belongs to the image
    int32_t frameCount = 0;                 // strip frames; 0 = not a strip
    const SPixelRect* frameRects = nullptr; // optional frame regions (frameCount of them)
    int32_t width = 0, height = 0;          // picture (or region) size, pixels
    int32_t pitch = 0;                      // row pitch in pixels while locked
    uint32_t* pixels = nullptr;             // pixels while locked
    uint32_t userSlots[32] = {};            // game values; slot 0 = sound row name (pointer bits) for sounds
    const char* soundRow = nullptr;         // sound row name for sound animations (slot 0 on 32-bit builds)
    float packRotation = 0;                 // 270 for a texture-pack region stored turned
    bool hasSourceRect = false;

    std::vector<uint32_t> pixelBuffer;           // owned pixels of a blank picture (ownsPixels)
    bool ownsTexture = false;                    // texture made for this image (not from the engine's cache)
    uint32_t textureGeneration = 0;              // device generation the texture belongs to
    int32_t textureWidth = 0, textureHeight = 0; // texture size (blank pictures round up to powers of 2)
    irr::video::ITexture* fadeTexture =
        nullptr;           // the picture's region with its alpha made (see TextureForOpacity)
    uint32_t fadeKey = 0;  // opacity baked in, plus 0x100 for a colour-key mask
    SPixelRect fadeRegion; // the region of the picture the copy holds, texture pixels
    uint32_t fadeWidth = 0, fadeHeight = 0; // the copy's size measured in the picture's pixels
};

// The counter behind "Stock#%d" names (program-wide, counts from 1).
int32_t NextStockNumber();

// What the media library makes images with (its SMediaCreators): a name ending in ".image" gives
// a blank "Stock#<n>" picture, any other name is loaded (the image exists even when its picture
// does not load). PlaceMediaImage hides the image, puts it at (x, y) and registers it in `layer`
// (0 none, negative all 32).
CImage2D* CreateMediaImage(const char* resourceName, const char* password);
void PlaceMediaImage(CImage2D* image, float x, float y, int32_t layer);

// True when `name` ends with `suffix`, compared without regard to case.
bool EndsWithNoCase(const char* name, const char* suffix);
