// A picture whose pixels can be rewritten in place: what text printing draws into. The 2D image
// implements it; the text object only needs these operations.
#pragma once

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
