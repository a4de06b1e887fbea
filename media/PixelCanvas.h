// A picture whose pixels can be rewritten in place: what text printing draws into. The 2D image
// implements it; the text object only needs these operations.
#pragma once

#include <cstddef>
#include <cstdint>

class IPixelCanvas
{
public:
    virtual ~IPixelCanvas() = default;

    // Replaces the picture with a blank one of width x height pixels. False when it cannot be made.
    virtual bool MakeBlank(int32_t width, int32_t height) = 0;

    // The picture's pixels as 32-bit ARGB (0xAARRGGBB), rows `pitchPixels` apart, or null when they
    // cannot be locked. Valid until UnlockPixels.
    virtual uint32_t* LockPixels(int32_t& pitchPixels) = 0;
    virtual void UnlockPixels() = 0;

    // Size of the picture in pixels as stored (before any pack rotation).
    virtual int32_t PixelWidth() const = 0;
    virtual int32_t PixelHeight() const = 0;

    // True when the picture is stored turned (a texture-pack region with rotation 270): width and
    // height are then read swapped by whoever lays text out in it.
    virtual bool IsPackRotated() const = 0;

    // Marks the picture as carrying an alpha channel.
    virtual void SetHasAlpha(bool hasAlpha) = 0;
};

// Makes the canvas a blank, fully transparent picture of width x height pixels and locks it; the
// pixels (pitch in `pitchPixels`), or null when the picture cannot be made or locked. The caller
// unlocks.
inline uint32_t* StartTransparentPicture(IPixelCanvas& canvas, int32_t width, int32_t height,
                                         int32_t& pitchPixels)
{
    if (!canvas.MakeBlank(width, height))
        return nullptr;
    uint32_t* pixels = canvas.LockPixels(pitchPixels);
    if (!pixels)
        return nullptr;
    int32_t storedWidth = canvas.PixelWidth();
    int32_t storedHeight = canvas.PixelHeight();
    for (int32_t y = 0; y < storedHeight; y++)
        for (int32_t x = 0; x < storedWidth; x++)
            pixels[size_t(y) * size_t(pitchPixels) + size_t(x)] &= 0x00FFFFFF;
    return pixels;
}
