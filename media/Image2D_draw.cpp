// Placing and drawing a 2D image: design pixels to device pixels, the frame or source region,
// scale and anchor, flips and insets, tint and opacity, the full-screen widening and the box kept
// for hit tests.
#include <cmath>
#include <utility>

#include "app/VideoDevice.h"
#include "media/Image2D.h"

namespace
{

// Left (or top) edge of a box of `extent` device pixels whose anchor point sits at `position`.
float AnchoredEdge(float position, float extent, int32_t anchor, int32_t nearEdge, int32_t farEdge,
                   float scale)
{
    if (anchor == nearEdge)
        return position;
    if (anchor == farEdge)
        return position - extent;
    if (anchor == ANCHOR_CENTRE)
        return position - extent / 2;
    return position - static_cast<float>(anchor) * scale;
}

} // namespace

bool CImage2D::ComputePlacement(SImagePlacement& placement, float deviceScaleX, float deviceScaleY,
                                int32_t screenWidth, int32_t screenHeight)
{
    float positionX = x, positionY = y;
    if (parent)
    {
        positionX += parent->x;
        positionY += parent->y;
    }
    positionX *= deviceScaleX;
    positionY *= deviceScaleY;
    float drawScaleX = scaleX * deviceScaleX;
    float drawScaleY = scaleY * deviceScaleY;

    // The region of the picture: a strip frame, the source region or the whole picture.
    SPixelRect region{0, 0, width, height};
    if (hasSourceRect)
        region = sourceRect;
    if (frameCount > 0)
    {
        int32_t shown = frame < 0 ? 0 : (frame >= frameCount ? frameCount - 1 : frame);
        if (frameRects)
            region = frameRects[shown];
        else
        {
            int32_t band = region.Height() / frameCount;
            region.top += band * shown;
            region.bottom = region.top + band;
        }
    }

    float boxWidth = static_cast<float>(region.Width()) * drawScaleX;
    float boxHeight = static_cast<float>(region.Height()) * drawScaleY;
    placement.left = AnchoredEdge(positionX, boxWidth, anchorX, ANCHOR_LEFT, ANCHOR_RIGHT, drawScaleX);
    placement.top = AnchoredEdge(positionY, boxHeight, anchorY, ANCHOR_TOP, ANCHOR_BOTTOM, drawScaleY);
    placement.right = placement.left + boxWidth;
    placement.bottom = placement.top + boxHeight;

    if (!visible || (parent && !parent->visible) || !HasPicture())
        return false;

    uint32_t opacity = alpha > 0 && alpha < 1 ? static_cast<uint32_t>(255.0f * alpha) : 255;
    placement.colour = (opacity << 24) | (colour & 0x00FFFFFF);

    // Flips exchange the region's edges; a turned region is mirrored across the other axis.
    bool mirrorColumns = packRotation != 0 ? flipY : flipX;
    bool mirrorRows = packRotation != 0 ? flipX : flipY;
    placement.source = region;
    if (mirrorColumns)
        std::swap(placement.source.left, placement.source.right);
    if (mirrorRows)
        std::swap(placement.source.top, placement.source.bottom);

    // Insets cut the same margins from the picture and (scaled) from the box; on a mirrored
    // region the margin is still taken from the edge that is drawn on that side.
    int32_t columnStep = placement.source.right >= placement.source.left ? 1 : -1;
    int32_t rowStep = placement.source.bottom >= placement.source.top ? 1 : -1;
    placement.source.left += inset[0] * columnStep;
    placement.source.right -= inset[2] * columnStep;
    placement.source.top += inset[1] * rowStep;
    placement.source.bottom -= inset[3] * rowStep;
    placement.left += static_cast<float>(inset[0]) * drawScaleX;
    placement.right -= static_cast<float>(inset[2]) * drawScaleX;
    placement.top += static_cast<float>(inset[1]) * drawScaleY;
    placement.bottom -= static_cast<float>(inset[3]) * drawScaleY;

    // A picture exactly the size of the screen is widened so that no edge line shows.
    if (placement.right - placement.left == static_cast<float>(screenWidth) &&
        placement.bottom - placement.top == static_cast<float>(screenHeight))
    {
        placement.left -= 2;
        placement.top -= 2;
        placement.right += 2;
        placement.bottom += 2;
    }

    placement.rotation = std::fmod(rotation + packRotation, 360.0f);
    if (placement.rotation < 0)
        placement.rotation += 360.0f;

    SPixelRect& box = placement.screenRect;
    if (packRotation != 0)
    {
        float centreX = (placement.left + placement.right) / 2,
              centreY = (placement.top + placement.bottom) / 2;
        float halfWidth = (placement.bottom - placement.top) / 2,
              halfHeight = (placement.right - placement.left) / 2;
        box = {static_cast<int32_t>(std::lround(centreX - halfWidth)),
               static_cast<int32_t>(std::lround(centreY - halfHeight)),
               static_cast<int32_t>(std::lround(centreX + halfWidth)),
               static_cast<int32_t>(std::lround(centreY + halfHeight))};
    }
    else
        box = {static_cast<int32_t>(std::lround(placement.left)),
               static_cast<int32_t>(std::lround(placement.top)),
               static_cast<int32_t>(std::lround(placement.right)),
               static_cast<int32_t>(std::lround(placement.bottom))};
    return true;
}

void CImage2D::Draw()
{
    if (preDrawHook)
        preDrawHook(this);
    SImagePlacement placement;
    if (!ComputePlacement(placement, videoDevice.ScaleX(), videoDevice.ScaleY(), videoDevice.Width(),
                          videoDevice.Height()))
        return;
    screenRect = placement.screenRect;
    // a faded copy holds only the picture's region: the source region moves into it (the video
    // device then asks for the same texture again and gets the copy made here)
    uint32_t pictureWidth = 0, pictureHeight = 0;
    bool drawsTextures =
        videoDevice.VideoDriver() && !videoDevice.Display() && videoDevice.BackendInUse() != BACKEND_NULL;
    if (drawsTextures &&
        !DrawnTexture(placement, videoDevice.BackendInUse() == BACKEND_BURNINGS, pictureWidth, pictureHeight))
        return;
    videoDevice.DrawPicture(*this, placement);
}
