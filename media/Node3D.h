// The 3D node: a model, a textured rectangle that always faces the camera (billboard), a cube or
// a sphere in the 3D scene, with the same presentation machinery as the 2D image: visibility, a
// blink period, an ordered list of animations and a per-frame callback.
//
// Created by the media library at scene set-up and by the game; registered with the video device
// (its node list) whenever it gets contents, so the frame loop blinks it and calls its callback.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "app/DisplayItem.h"
#include "platform/IrrlichtHeaders.h"

class CNode3D;
class CAnimation;

using NodeCallback = bool (*)(CNode3D* node); // false detaches it

enum ENodeShape : int32_t
{
    SHAPE_MODEL = 0,
    SHAPE_BILLBOARD = 1,
    SHAPE_CUBE = 2,
    SHAPE_SPHERE = 3,
};

class CNode3D : public IFrameItem
{
public:
    CNode3D() = default;
    ~CNode3D() override;
    CNode3D(const CNode3D&) = delete;
    CNode3D& operator=(const CNode3D&) = delete;

    // Loads a model by resource name (loose file or archive member) into an animated-mesh node at
    // the origin, or an octree node when collision-optimised. False when it cannot be loaded.
    bool LoadModel(const char* resourceName, bool collisionOptimised = false);
    // A 1 x 1 billboard textured with a picture (texture-pack region or file). False without it.
    bool MakeBillboard(const char* pictureName, const char* password = nullptr);
    bool MakeCube(float size = 8);
    bool MakeSphere(float radius = 8, int32_t segments = 16);
    // Removes the contents from the scene and unregisters the node.
    void Clear();

    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    void SetVisible(bool visible) override;
    bool IsVisible() const override;
    void SetPosition(const irr::core::vector3df& position);
    irr::core::vector3df GetPosition() const;
    void SetRotation(const irr::core::vector3df& degrees);
    irr::core::vector3df GetRotation() const;
    void SetScale(const irr::core::vector3df& scale);
    irr::core::vector3df GetScale() const;
    // Opacity 0..1 of every material.
    void SetTransparency(float opacity);
    // Lighting and (when given) colours of every material, or of those whose texture name begins
    // with `texturePrefix`.
    void SetMaterial(const char* texturePrefix, bool lighting, const irr::video::SColor* specular,
                     const irr::video::SColor* emissive, const irr::video::SColor* diffuse,
                     const irr::video::SColor* ambient);

    // A lit colour is clamped at full: under lights bright enough to pass it, a textured material
    // still shows its texture (the light only scales it), while one without a texture turns white.
    // Each material without a texture whose diffuse colour is not black gets that colour as a
    // texture (one colour) and a white diffuse colour, so that the light scales its colour as it
    // scales the textured ones'. Materials lit by their emissive colour alone stay as they are.
    void TextureUntexturedColours();

    // Appends an animation (owned from now on); installs the node runner (keeping the node) when
    // the node has no per-frame callback.
    bool Queue(CAnimation* animation);
    void RemoveAnimation(CAnimation* animation);
    void RemoveAllAnimations();

    // Names the node and registers it (removed first, then appended at the end).
    void SetName(const char* newName);
    // The scene node while the device it was made on is still there.
    irr::scene::ISceneNode* SceneNode() const;

    // IFrameItem (the frame loop).
    float BlinkPeriod() const override { return blinkPeriod; }
    int64_t& NextToggle() override { return nextToggle; }
    bool HasFrameCallback() const override { return frameCallback != nullptr; }
    bool CallFrameCallback() override { return frameCallback(this); }
    void DropFrameCallback() override { frameCallback = nullptr; }

    irr::scene::ISceneNode* node = nullptr;    // the engine's scene node, or none
    irr::scene::IAnimatedMesh* mesh = nullptr; // the mesh shown
    bool parentFlag = false;                   // passed to the engine with the node
    float blinkPeriod = 0;                     // seconds; 0 = none
    int64_t nextToggle = 0;                    // performance counter value of the next toggle
    NodeCallback frameCallback = nullptr;
    std::vector<CAnimation*> animations; // owned
    int32_t shape = SHAPE_MODEL;
    irr::core::dimension2df billboardSize; // billboard picture size / device width
    char name[260] = {};

private:
    bool Attach(irr::scene::ISceneNode* made, int32_t newShape, const char* newName);
    uint32_t generation = 0; // video device generation the node was made on
};

// What the media library makes nodes with (its SMediaCreators): a model node (".model" names stay
// empty; null when the model does not load), a 3D rectangle with a picture (null on failure), and
// hiding.
CNode3D* CreateMediaModel(const char* resourceName);
CNode3D* CreateMediaRectangle(const char* pictureName);
void HideMediaNode(CNode3D* node);
