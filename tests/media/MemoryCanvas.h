// A picture held in memory, standing in for the 2D image that text prints into.
#pragma once

#include "media/PixelCanvas.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class CMemoryCanvas final : public IPixelCanvas
{
public:
    bool MakeBlank(int32_t newWidth, int32_t newHeight) override
    {
        if (newWidth <= 0 || newHeight <= 0)
            return false;
        width = newWidth;
        height = newHeight;
        pixels.assign(size_t(width) * size_t(height), 0);
        return true;
    }
    uint32_t* LockPixels(int32_t& pitchPixels) override
    {
        pitchPixels = width;
        return pixels.empty() ? nullptr : pixels.data();
    }
    void UnlockPixels() override {}
    int32_t PixelWidth() const override { return width; }
    int32_t PixelHeight() const override { return height; }
    bool IsPackRotated() const override { return false; }
    void SetHasAlpha(bool) override {}

    // Pixels the text touched.
    size_t Ink() const
    {
        return size_t(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) != 0; }));
    }

    std::vector<uint32_t> pixels; // ARGB, rows packed
    int32_t width = 0, height = 0;
};
