// The still part of the 3D scene kept as a picture. On a screen whose camera rests while a few
// models move (the menu: three anchors sway in front of the still sea bed, table and chest; the
// table: cards dealt and turned, glows pulsing on the cloth), most of what the software rasteriser
// does each frame is drawing the same sea bed and table again.
//
// Each frame the scene's parts are compared with the last frame's: every top-level model, and
// every model hung on one (the cards and glows lie on the table), by placement, visibility, mesh
// and animation frame, materials and their textures, all down through their children. A part that
// changed within the last second counts as moving, and so does every part of a model that moves.
// The camera, the lights, the ambient light, the fog, the clear colour and the screen size must
// not change at all. Once that has held for two frames, the parts that stand still are drawn once
// into a picture with a depth buffer of the same kind as the window's. A frame then copies the
// picture's colour to the window, and its depth inside the screen rectangle the live parts' boxes
// cover, and draws only the live parts, the moving ones and every see-through one (drawn after
// the solid models, back to front, as in a full draw): still models in front of them hide them as
// in a full draw, and where a live part meets a still model at the same depth the one a full draw
// draws later shows. A still model carrying live parts is left out by the engine's culling (or drawn
// with its colour and depth writes off), so that only its parts show. Live parts whose boxes lie
// wholly off the screen are not drawn at all. Any other change, a tie whose order cannot be known
// (a live part meets still models on both sides of it in a full draw's order, or one drawn with
// the same texture), or a window whose buffers the picture cannot match gives an ordinary frame.
//
// What it cannot see: pixels written into a texture a model keeps, or vertices edited in place;
// a screen that does either must not keep its scene still.
//
// Owned by the video device, which asks it to draw the scene when a screen has set
// `keepStillScene` and the device is the OpenGL window. Main thread.
#pragma once

#include <cstdint>
#include <utility>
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
    bool lastFromPicture = false; // the frame was the kept picture and the live parts
    bool lastPictureMade = false; // the picture was drawn anew in that frame
    int32_t lastLiveParts = 0;    // live parts drawn over it that show on the screen (-1: unknown)
    // the frame was drawn in full because a live part meets still models whose order in a full
    // draw (the engine sorts solid models by their textures' addresses) cannot be kept
    bool lastTieOrderUnknown = false;

private:
    // A part of the scene: a top-level model without the models hung on it, or one of those.
    struct STracked
    {
        irr::scene::ISceneNode* node = nullptr;
        irr::scene::ISceneNode* parent = nullptr; // the top-level model it hangs on (null: top level)
        uint64_t signature = 0;
        int32_t unchangedFrames = 0;
        bool live = false; // drawn every frame over the picture: moving, see-through, or on a live model
        bool Still() const { return unchangedFrames >= kStillFrames; }
    };

    // A solid node with its world placement: what a live part may share a depth with.
    struct SSolid
    {
        irr::scene::ISceneNode* node;
        irr::core::matrix4 world;
    };
    // A material drawn with its colour and depth writes off for one draw, and what they were.
    struct SMasked
    {
        irr::video::SMaterial* material;
        irr::u8 colourMask;
        bool depthWrites;
    };

    void DropPicture(irr::video::IVideoDriver* driver);
    // What the picture's depth must cover; the number of live parts that show on the screen, -1
    // when some live part's extent is not known (the whole depth is copied).
    int32_t LiveExtent(irr::scene::ISceneManager* scene, irr::video::IVideoDriver* driver,
                       Platform::SGlCopy& copy) const;
    void DrawStillParts(irr::scene::ISceneManager* scene);
    bool OrderTies(irr::video::IVideoDriver* driver);
    void DrawLiveParts(irr::scene::ISceneManager* scene);
    bool MakePicture(irr::scene::ISceneManager* scene, irr::video::IVideoDriver* driver,
                     irr::video::SColor clear);

    std::vector<STracked> tracked; // the parts of the last frame, each top-level model before its own
    // Lists a frame fills, kept so that frames allocate nothing once they have grown.
    std::vector<STracked> nextTracked;
    std::vector<irr::video::SMaterial*> strict; // solid live materials that lose ties this frame
    std::vector<SSolid> liveSolids, stillSolids;
    std::vector<SMasked> masked;
    std::vector<std::pair<irr::scene::IMesh*, irr::core::aabbox3df>> movedBoxes;
    std::vector<irr::scene::ISceneNode*> hidden;
    uint64_t lastKey = 0;    // what the frame would keep: surroundings and still models
    uint64_t pictureKey = 0; // what the picture holds
    irr::video::ITexture* picture = nullptr;
    uint32_t framebuffer = 0; // the OpenGL frame buffer object the picture is drawn in
    uint32_t depthBuffer = 0; // its depth buffer, of the same kind as the window's
};
