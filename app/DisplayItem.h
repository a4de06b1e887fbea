// What the frame loop walks besides the scene: items it blinks and calls back once per frame (the
// 3D nodes), and display items that it also draws on the display layers (the 2D images), plus the
// engine's status text. The video device knows them only through these interfaces; the media
// module implements them, and whoever connects the engine's services hands the status text in.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace irr::video
{
class ITexture;
}

struct SPixelRect
{
    int32_t left = 0, top = 0, right = 0, bottom = 0; // pixels; right and bottom exclusive
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

// Where and how a picture is drawn this frame (device pixels).
struct SImagePlacement
{
    float left, top, right, bottom; // destination box before rotation
    SPixelRect source;              // picture region; left > right (top > bottom) mirrors
    uint32_t colour;                // 0xAARRGGBB for all four corners
    float rotation;                 // degrees clockwise about the box centre, 0 .. 360
    SPixelRect screenRect;          // box used for hit tests
};

// Something the frame loop blinks and calls back.
class IFrameItem
{
public:
    virtual ~IFrameItem() = default;

    virtual bool IsVisible() const = 0;
    virtual void SetVisible(bool visible) = 0;

    // Blink state: seconds between visibility toggles (0: no blinking) and the performance-counter
    // value of the next toggle, which the frame loop moves on at every toggle.
    virtual float BlinkPeriod() const = 0;
    virtual int64_t& NextToggle() = 0;

    // The per-frame callback. CallFrameCallback runs it and returns its answer (false asks for it
    // to be removed); the callback may delete the item, so nothing of the item is touched after it.
    virtual bool HasFrameCallback() const = 0;
    virtual bool CallFrameCallback() = 0;
    virtual void DropFrameCallback() = 0;
};

// A picture on the display layers.
class IDisplayItem : public IFrameItem
{
public:
    // Drawn after the 3D scene (true) or before it, as background.
    virtual bool IsForeground() const = 0;

    // Works out this frame's placement and, unless the item is not drawn, hands its picture to
    // CVideoDevice::DrawPicture.
    virtual void Draw() = 0;

    // The picture: a surface of the 2D display (null when there is none) ...
    virtual void* Surface() const = 0;
    // ... or on the 3D device the texture to draw with `opacity` (with bakeOpacity, a copy with the
    // opacity baked in, for the software renderer that cannot fade by vertex colours), and the
    // picture's own size in pixels, in which placements measure their source region. Null when
    // there is no picture.
    virtual irr::video::ITexture* PictureTexture(uint8_t opacity, bool bakeOpacity, uint32_t& pictureWidth,
                                                 uint32_t& pictureHeight) = 0;
};

// The engine's status text: an item on the engine's layer 31 that shows a short text.
class IStatusText
{
public:
    virtual ~IStatusText() = default;
    virtual IDisplayItem& Item() = 0;
    // Prints the text into the item's picture.
    virtual void Print(const char* text) = 0;
};

// Makes the status text of a new device at (x, y) design pixels.
using StatusTextMaker = IStatusText* (*)(float x, float y);
