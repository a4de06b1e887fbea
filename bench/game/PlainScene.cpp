/*
 * Flattens the 2D pictures of one frame into a list of textures, rectangles and colours, then
 * replays that list around the scene manager's own drawing. Take does the placement, clipping and
 * scaling work once, so Draw spends its time on Irrlicht calls alone. Both go through the global
 * video device, and the order in which Take stores pictures is the order in which Draw paints
 * them.
 */
#include "bench/game/PlainScene.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/VideoDevice.h"
#include "media/Image2D.h"

void CPlainScene::Take()
{
    pictures.clear();
    bool software = videoDevice.BackendInUse() == BACKEND_BURNINGS;
    present = videoDevice.BackendInUse() == BACKEND_OPENGL;
    background = videoDevice.BackgroundColour();
    // which pictures of a list a pass of the frame loop draws
    enum EPass
    {
        BACKGROUND, // the shown layer's pictures under the scene
        FOREGROUND, // the shown layer's pictures over it
        EVERY,      // the every-layer list and the overlay, over the scene
    };
    // Appends the drawable pictures of one list; items that are not CImage2D, or that yield no
    // placement or texture, are passed over.
    auto take = [&](const CItemList<IDisplayItem>& list, EPass pass)
    {
        for (int32_t i = 0; i < list.Count(); ++i)
        {
            auto* image = dynamic_cast<CImage2D*>(list.At(i));
            if (!image || (pass == BACKGROUND && image->IsForeground()) ||
                (pass == FOREGROUND && !image->IsForeground()))
                continue;
            SImagePlacement placement;
            if (!image->ComputePlacement(placement, videoDevice.ScaleX(), videoDevice.ScaleY(),
                                         videoDevice.Width(), videoDevice.Height()))
                continue;
            uint32_t pictureWidth = 0, pictureHeight = 0;
            irr::video::ITexture* texture =
                image->DrawnTexture(placement, software, pictureWidth, pictureHeight);
            // Zero sizes must be dropped here because both are divisors just below.
            if (!texture || !pictureWidth || !pictureHeight)
                continue;
            // regions are in the picture's pixels; draw2DImage measures them in the texture's
            float toTextureX = static_cast<float>(texture->getOriginalSize().Width) / pictureWidth;
            // For example, a picture 100 pixels high whose texture has an original height of 128
            // gives 1.28, so picture row 50 is texture row 64.
            float toTextureY = static_cast<float>(texture->getOriginalSize().Height) / pictureHeight;
            SPixelRect source = placement.source;
            // plain draw2DImage neither mirrors nor turns: the same pixels are covered upright
            if (source.left > source.right)
                std::swap(source.left, source.right);
            if (source.top > source.bottom)
                std::swap(source.top, source.bottom);
            // the software renderer's stretch blit does not clip: the box is cut to the screen,
            // and the source region with it
            float left = std::max(placement.left, 0.0f), top = std::max(placement.top, 0.0f);
            float right = std::min(placement.right, static_cast<float>(videoDevice.Width()));
            float bottom = std::min(placement.bottom, static_cast<float>(videoDevice.Height()));
            float boxWidth = placement.right - placement.left, boxHeight = placement.bottom - placement.top;
            // Less than one visible pixel either way drops the picture, which also keeps the
            // divisors below above zero.
            if (right - left < 1 || bottom - top < 1 || boxWidth <= 0 || boxHeight <= 0)
                continue;
            // Texture pixels per screen pixel, taken over the uncut box so that clipping does not
            // change the scale. With a box from -20 to 80, source columns 0 to 50 and a texture
            // factor of 1, this is 0.5; the left edge is cut to 0, so the source starts at 20 *
            // 0.5 = 10 and still ends at 50.
            float perPixelX = (source.right - source.left) * toTextureX / boxWidth;
            float perPixelY = (source.bottom - source.top) * toTextureY / boxHeight;
            float sourceLeft = source.left * toTextureX, sourceTop = source.top * toTextureY;
            SPicture picture;
            picture.texture = texture;
            picture.source =
                irr::core::recti(static_cast<irr::s32>(sourceLeft + (left - placement.left) * perPixelX),
                                 static_cast<irr::s32>(sourceTop + (top - placement.top) * perPixelY),
                                 static_cast<irr::s32>(sourceLeft + (right - placement.left) * perPixelX),
                                 static_cast<irr::s32>(sourceTop + (bottom - placement.top) * perPixelY));
            picture.destination = irr::core::recti(
                static_cast<irr::s32>(std::lround(left)), static_cast<irr::s32>(std::lround(top)),
                static_cast<irr::s32>(std::lround(right)), static_cast<irr::s32>(std::lround(bottom)));
            // Truncation can empty a narrow region: edges at 10.2 and 10.9 both become 10.
            if (picture.source.getWidth() < 1 || picture.source.getHeight() < 1)
                continue;
            picture.colour = irr::video::SColor(placement.colour);
            if (software)
                picture.colour.setAlpha(255); // the opacity is baked into the texture taken
            // Draw knows just two groups, so EVERY pictures count as foreground and land over the
            // scene.
            picture.foreground = pass != BACKGROUND;
            pictures.push_back(picture);
        }
    };
    // A current layer outside the valid range falls back to layer 0, keeping the index in bounds.
    const int32_t layer = videoDevice.CurrentLayer();
    const CItemList<IDisplayItem>& shown =
        videoDevice.Layer(layer >= 0 && layer < CVideoDevice::kLayerCount ? layer : 0);
    // The shown layer is walked twice, and IsForeground puts each picture in exactly one pass. The
    // overlay comes last so that it ends up on top.
    take(shown, BACKGROUND);
    take(shown, FOREGROUND);
    take(videoDevice.AllLayers(), EVERY);
    take(videoDevice.Overlay(), EVERY);
}

void CPlainScene::Draw() const
{
    irr::IrrlichtDevice* device = videoDevice.Device();
    irr::video::IVideoDriver* driver = videoDevice.VideoDriver();
    if (!device || !driver)
        return;
    device->run();
    // Clears the colour and depth buffers, so repeated draws start from the same state.
    driver->beginScene(true, true, background);
    auto draw = [&](bool foreground)
    {
        for (const SPicture& picture : pictures)
            if (picture.foreground == foreground)
            {
                // draw2DImage takes one colour per corner; four equal ones give an even tint and
                // opacity.
                const irr::video::SColor colours[4] = {picture.colour, picture.colour, picture.colour,
                                                       picture.colour};
                driver->draw2DImage(picture.texture, picture.destination, picture.source, nullptr, colours,
                                    true);
            }
    };
    draw(false);
    if (irr::scene::ISceneManager* scene = device->getSceneManager())
        scene->drawAll();
    draw(true);
    if (irr::gui::IGUIEnvironment* gui = device->getGUIEnvironment())
        gui->drawAll();
    if (present)
        driver->endScene();
}
