// One moment of the game drawn again with nothing of the engine: the Irrlicht scene manager's
// models, placements, lights and camera as the game left them, and the 2D pictures the game drew
// in that frame, each as one draw2DImage of the texture it was drawn with. It is the yardstick the
// game's own frames are compared with: what Irrlicht alone needs for the same picture.
//
// Take reads the video device's display lists right after a frame was drawn (from a post-frame
// callback); Draw must follow before the game runs on, while the textures taken are still alive.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/IrrlichtHeaders.h"

class CPlainScene
{
public:
    // The pictures of the frame just drawn, in the order the frame loop draws them.
    void Take();
    // One frame of the moment by plain Irrlicht calls: run, beginScene, the background pictures,
    // drawAll, the foreground pictures, the user interface, endScene (OpenGL only: the software
    // renderer's console device would print its frame as text, so the game does not present
    // there either).
    void Draw() const;
    size_t PictureCount() const { return pictures.size(); }

private:
    struct SPicture
    {
        irr::video::ITexture* texture;
        irr::core::recti destination, source;
        irr::video::SColor colour;
        bool foreground;
    };
    std::vector<SPicture> pictures;
    irr::video::SColor background;
    bool present = false;
};
