// The still part of the 3D scene kept as a picture. On a screen whose camera rests while a few
// models move (the menu: three anchors sway in front of the still sea bed, table and chest), most
// of what the software rasteriser does each frame is drawing the same sea bed again.
//
// Each frame the scene's top-level models are compared with the last frame's: placement,
// visibility, mesh and animation frame, materials and their textures, all down through their
// children. A model that changed within the last second counts as moving. The camera, the
// lights, the ambient light, the fog, the clear colour and the screen size must not change at all.
// Once that has held for two frames, the models that stand still are drawn once into a picture
// with a depth buffer of the same kind as the window's. A frame then copies the picture's colour
// to the window, and its depth inside the screen rectangle the moving models' boxes cover, and
// draws only the moving models: still models in front of them hide them as in a full draw. Any other change,
// a still model with a see-through material (it would have to be drawn after the moving models behind it), or
// a window whose buffers the picture cannot match gives an ordinary frame.
//
// What it cannot see: pixels written into a texture a model keeps, or vertices edited in place;
// a screen that does either must not keep its scene still.
//
// Owned by the video device, which asks it to draw the scene when a screen has set
// `keepStillScene` and the device is the OpenGL window. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/IrrlichtHeaders.h"
#include "platform/WindowSystem.h"

class CStillScene
{
public:
    // Frames a model must stay unchanged before it joins the kept picture (a second at 25 fps).
    static constexpr int32_t kStillFrames = 25;

    // Draws the scene of this frame, between the driver's beginScene and the 2D drawing that
    // follows. False when nothing was drawn: the caller draws the scene itself.
    bool Draw(irr::scene::ISceneManager* scene, irr::video::IVideoDriver* driver, irr::video::SColor clear);
    // Drops the picture and everything learnt (the screen stops keeping its scene still, or the
    // driver goes: pass null when it is already gone).
    void Forget(irr::video::IVideoDriver* driver);

    // What the last Draw did, for tests.
    bool lastFromPicture = false; // the frame was the kept picture and the moving models
    bool lastPictureMade = false; // the picture was drawn anew in that frame

private:
    struct STracked
    {
        irr::scene::ISceneNode* node = nullptr;
        uint64_t signature = 0;
        int32_t unchangedFrames = 0;
        bool Still() const { return unchangedFrames >= kStillFrames; }
    };

    void DropPicture(irr::video::IVideoDriver* driver);
    Platform::SGlCopy MovingExtent(irr::scene::ISceneManager* scene, irr::video::IVideoDriver* driver) const;
    void DrawWithout(irr::scene::ISceneManager* scene, bool stillModels) const;
    bool MakePicture(irr::scene::ISceneManager* scene, irr::video::IVideoDriver* driver,
                     irr::video::SColor clear);

    std::vector<STracked> tracked; // the top-level models of the last frame
    uint64_t lastKey = 0;          // what the frame would keep: surroundings and still models
    uint64_t pictureKey = 0;       // what the picture holds
    irr::video::ITexture* picture = nullptr;
    uint32_t framebuffer = 0; // the OpenGL frame buffer object the picture is drawn in
    uint32_t depthBuffer = 0; // its depth buffer, of the same kind as the window's
};
