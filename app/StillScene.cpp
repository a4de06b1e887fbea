// The still part of the 3D scene kept as a picture: see StillScene.h.
#include "app/StillScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/WindowSystem.h"

namespace
{

// FNV-1a over the bytes of plain values.
class CHash
{
public:
    // Takes the value's raw bytes, so it suits types without padding, whose stray bytes would make
    // equal values differ. Pointers enter as addresses: they tell which object is used, not what
    // it contains.
    template <class T> void Add(const T& value)
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char byte : bytes)
            hash = (hash ^ byte) * 0x100000001b3ULL;
    }
    // Adds the sixteen elements one by one, so that nothing else the matrix class may store gets
    // into the hash.
    void Add(const irr::core::matrix4& matrix)
    {
        for (int i = 0; i < 16; ++i)
            Add(matrix[i]);
    }
    void Add(const irr::core::vector3df& vector)
    {
        Add(vector.X);
        Add(vector.Y);
        Add(vector.Z);
    }
    void Add(const irr::video::SColorf& colour)
    {
        Add(colour.r);
        Add(colour.g);
        Add(colour.b);
        Add(colour.a);
    }
    uint64_t Value() const { return hash; }

private:
    uint64_t hash = 0xcbf29ce484222325ULL;
};

// Adds the material settings that affect drawing. A setting left out here could change without the
// model losing its still state, and the old picture would go on being shown.
void AddMaterial(CHash& hash, const irr::video::SMaterial& material)
{
    hash.Add(static_cast<int32_t>(material.MaterialType));
    hash.Add(material.MaterialTypeParam);
    hash.Add(material.MaterialTypeParam2);
    hash.Add(material.AmbientColor.color);
    hash.Add(material.DiffuseColor.color);
    hash.Add(material.EmissiveColor.color);
    hash.Add(material.SpecularColor.color);
    hash.Add(material.Shininess);
    hash.Add(material.Thickness);
    hash.Add(static_cast<int32_t>(material.ZBuffer));
    hash.Add(static_cast<int32_t>(material.AntiAliasing));
    hash.Add(static_cast<int32_t>(material.ColorMask));
    hash.Add(static_cast<int32_t>(material.ColorMaterial));
    hash.Add(static_cast<int32_t>(material.BlendOperation));
    hash.Add(static_cast<int32_t>(material.PolygonOffsetFactor));
    hash.Add(static_cast<int32_t>(material.PolygonOffsetDirection));
    const bool flags[] = {material.Wireframe,        material.PointCloud,   material.GouraudShading,
                          material.Lighting,         material.ZWriteEnable, material.BackfaceCulling,
                          material.FrontfaceCulling, material.FogEnable,    material.NormalizeNormals,
                          material.UseMipMaps};
    for (bool flag : flags)
        hash.Add(flag);
    for (irr::u32 i = 0; i < irr::video::MATERIAL_MAX_TEXTURES; ++i)
    {
        const irr::video::SMaterialLayer& layer = material.TextureLayer[i];
        hash.Add(layer.Texture);
        // Without a texture the layer's wrap, filter and matrix settings have no effect, so they
        // must not make the model count as changed.
        if (!layer.Texture)
            continue;
        hash.Add(static_cast<int32_t>(layer.TextureWrapU));
        hash.Add(static_cast<int32_t>(layer.TextureWrapV));
        hash.Add(static_cast<int32_t>(layer.BilinearFilter));
        hash.Add(static_cast<int32_t>(layer.TrilinearFilter));
        hash.Add(static_cast<int32_t>(layer.AnisotropicFilter));
        hash.Add(layer.LODBias);
        hash.Add(layer.getTextureMatrix());
    }
}

// A model and everything below it: what decides how it is drawn.
void AddNode(CHash& hash, irr::scene::ISceneNode* node)
{
    hash.Add(node);
    hash.Add(node->isVisible());
    // Nothing below a hidden node is drawn, so changes there leave the signature alone. Showing
    // the node again changes it through the visibility flag added above.
    if (!node->isVisible())
        return;
    hash.Add(static_cast<int32_t>(node->getType()));
    // The relative transformation is built from the node's current position, rotation and scale,
    // whereas the absolute one is refreshed only while the scene is drawn. Movement of a parent
    // below the root is covered because the parent is hashed in the same walk.
    hash.Add(node->getRelativeTransformation());
    hash.Add(static_cast<int32_t>(node->getAutomaticCulling()));
    if (node->getType() == irr::scene::ESNT_MESH)
        hash.Add(static_cast<irr::scene::IMeshSceneNode*>(node)->getMesh());
    if (node->getType() == irr::scene::ESNT_ANIMATED_MESH)
    {
        auto* animated = static_cast<irr::scene::IAnimatedMeshSceneNode*>(node);
        hash.Add(animated->getMesh());
        // An animated model that rests on one frame keeps its signature and can become still; each
        // step of the frame number changes it.
        hash.Add(animated->getFrameNr());
    }
    for (irr::u32 i = 0; i < node->getMaterialCount(); ++i)
        AddMaterial(hash, node->getMaterial(i));
    for (irr::scene::ISceneNode* child : node->getChildren())
        AddNode(hash, child);
}

void AddLight(CHash& hash, irr::scene::ILightSceneNode* light)
{
    // Brings in the light's visibility and placement; the colours and ranges below are added even
    // for a hidden light.
    AddNode(hash, light);
    const irr::video::SLight& data = light->getLightData();
    hash.Add(static_cast<int32_t>(data.Type));
    hash.Add(data.AmbientColor);
    hash.Add(data.DiffuseColor);
    hash.Add(data.SpecularColor);
    hash.Add(data.Attenuation);
    hash.Add(data.OuterCone);
    hash.Add(data.InnerCone);
    hash.Add(data.Falloff);
    hash.Add(data.Radius);
}

// What every model is drawn with: camera, lights, ambient light, fog, clear colour, screen size.
uint64_t Surroundings(irr::scene::ISceneManager* scene, irr::video::IVideoDriver* driver,
                      irr::video::SColor clear)
{
    CHash hash;
    irr::scene::ICameraSceneNode* camera = scene->getActiveCamera();
    hash.Add(camera);
    if (camera)
    {
        // The hash takes the values the view is computed from, not the view matrix itself, which
        // is brought up to date only when the scene is drawn and would lag behind a moved camera.
        hash.Add(camera->getRelativeTransformation());
        hash.Add(camera->getTarget());
        hash.Add(camera->getUpVector());
        hash.Add(camera->getProjectionMatrix());
        hash.Add(camera->getViewMatrixAffector());
        hash.Add(camera->getTargetAndRotationBinding());
    }
    for (irr::scene::ISceneNode* node : scene->getRootSceneNode()->getChildren())
        if (node->getType() == irr::scene::ESNT_LIGHT)
            AddLight(hash, static_cast<irr::scene::ILightSceneNode*>(node));
    hash.Add(scene->getAmbientLight());
    irr::video::SColor fogColour;
    irr::video::E_FOG_TYPE fogType = irr::video::EFT_FOG_LINEAR;
    float fogStart = 0, fogEnd = 0, fogDensity = 0;
    bool pixelFog = false, rangeFog = false;
    driver->getFog(fogColour, fogType, fogStart, fogEnd, fogDensity, pixelFog, rangeFog);
    hash.Add(fogColour.color);
    hash.Add(static_cast<int32_t>(fogType));
    hash.Add(fogStart);
    hash.Add(fogEnd);
    hash.Add(fogDensity);
    hash.Add(pixelFog);
    hash.Add(rangeFog);
    hash.Add(clear.color);
    hash.Add(driver->getScreenSize().Width);
    hash.Add(driver->getScreenSize().Height);
    return hash.Value();
}

// Cameras and lights directly below the root are covered by Surroundings. Draw leaves them out of
// the tracked models, so DrawWithout never hides them and both passes use the same view and
// lighting.
bool IsSurrounding(irr::scene::ISceneNode* node)
{
    return node->getType() == irr::scene::ESNT_CAMERA || node->getType() == irr::scene::ESNT_LIGHT;
}

// Widens `area` (screen pixels) by the screen extent of the box of `node` and of its children's,
// placed by `parent`. False when some visible part has no box known to bound what it draws, or
// reaches behind the camera.
bool AddExtent(irr::scene::ISceneNode* node, const irr::core::matrix4& parent,
               const irr::core::matrix4& viewProjection, irr::core::dimension2du screen,
               irr::core::rectf& area, bool& empty)
{
    if (!node->isVisible())
        return true;
    irr::scene::ESCENE_NODE_TYPE type = node->getType();
    bool mesh = type == irr::scene::ESNT_MESH || type == irr::scene::ESNT_ANIMATED_MESH ||
                type == irr::scene::ESNT_CUBE || type == irr::scene::ESNT_SPHERE;
    // Empty and dummy nodes draw nothing themselves but still place their children, so they pass.
    // Any other type, such as a particle system, may draw outside its box and makes the answer
    // false.
    if (!mesh && type != irr::scene::ESNT_EMPTY && type != irr::scene::ESNT_DUMMY_TRANSFORMATION)
        return false;
    irr::core::matrix4 world = parent * node->getRelativeTransformation();
    if (mesh)
    {
        irr::core::vector3df corners[8];
        node->getBoundingBox().getEdges(corners);
        // The rightmost matrix acts first: a corner goes from model to world space, then through
        // the view and the projection.
        irr::core::matrix4 toClip = viewProjection * world;
        for (const irr::core::vector3df& corner : corners)
        {
            float clip[4] = {corner.X, corner.Y, corner.Z, 1.0f};
            toClip.multiplyWith1x4Matrix(clip);
            // At or behind the camera plane the division below would blow up or mirror the point,
            // and the box would no longer bound the model.
            if (clip[3] < 0.0001f)
                return false;
            // Maps -1..1 to pixels: on a screen 1000 wide, -1 gives 0, 0 gives 500 and 1 gives
            // 1000. The vertical axis is turned over because clip space points up and pixel rows
            // count down.
            float x = (clip[0] / clip[3] + 1.0f) * 0.5f * static_cast<float>(screen.Width);
            float y = (1.0f - clip[1] / clip[3]) * 0.5f * static_cast<float>(screen.Height);
            // The first corner starts the rectangle; adding it to the default one would always
            // include the screen's top left corner.
            if (empty)
                area = irr::core::rectf(x, y, x, y);
            else
                area.addInternalPoint(x, y);
            empty = false;
        }
    }
    for (irr::scene::ISceneNode* child : node->getChildren())
        if (!AddExtent(child, world, viewProjection, screen, area, empty))
            return false;
    return true;
}

// Whether a visible part of `node` has a see-through material (drawn after the solid models).
bool SeeThrough(irr::scene::ISceneNode* node, irr::video::IVideoDriver* driver)
{
    if (!node->isVisible())
        return false;
    for (irr::u32 i = 0; i < node->getMaterialCount(); ++i)
    {
        irr::video::IMaterialRenderer* renderer =
            driver->getMaterialRenderer(node->getMaterial(i).MaterialType);
        // A single see-through material is enough, as it puts that part of the model into the
        // later pass.
        if (renderer && renderer->isTransparent())
            return true;
    }
    for (irr::scene::ISceneNode* child : node->getChildren())
        if (SeeThrough(child, driver))
            return true;
    return false;
}

} // namespace

bool CStillScene::Draw(irr::scene::ISceneManager* scene, irr::video::IVideoDriver* driver,
                       irr::video::SColor clear)
{
    // Both flags describe this call alone, so they are reset before the first early return.
    lastFromPicture = lastPictureMade = false;
    if (!scene || !driver)
        return false;

    // This frame's models against the last frame's.
    std::vector<STracked> now;
    CHash key;
    key.Add(Surroundings(scene, driver, clear));
    for (irr::scene::ISceneNode* node : scene->getRootSceneNode()->getChildren())
    {
        if (IsSurrounding(node))
            continue;
        CHash hash;
        AddNode(hash, node);
        STracked entry{node, hash.Value(), 0};
        // A model not seen before, or one whose signature changed, starts at 0; each matching
        // frame adds one up to kStillFrames. The old node pointers are only compared here, never
        // followed, because a model may have been deleted since the last frame.
        for (const STracked& before : tracked)
            if (before.node == node && before.signature == entry.signature)
                entry.unchangedFrames = std::min(before.unchangedFrames + 1, kStillFrames);
        now.push_back(entry);
        key.Add(node);
        // A moving model enters the key by address and state only, so its movement does not make
        // the picture stale. A still model adds its signature as well, and any model that changes
        // between still and moving changes the key.
        key.Add(entry.Still());
        if (entry.Still())
            key.Add(entry.signature);
    }
    // DrawWithout, MovingExtent and MakePicture read this list, so it must hold the current
    // frame's models before any of them runs.
    tracked = std::move(now);
    // a picture without a visible still model would only add a copy to the frame
    bool anyStill = false;
    for (const STracked& entry : tracked)
        anyStill = anyStill || (entry.Still() && entry.node->isVisible());
    if (!anyStill)
    {
        lastKey = key.Value();
        return false;
    }
    // A new picture waits until the key repeats. With key A for three frames, the first returns
    // false, the second makes the picture and the third reuses it. This saves making a picture
    // each frame while the camera moves.
    bool steady = key.Value() == lastKey;
    lastKey = key.Value();
    if (!steady && pictureKey != key.Value())
        return false;
    if (pictureKey != key.Value() || !picture)
    {
        // Cleared first so that a failed attempt does not leave the old key standing for a picture
        // that may be gone or half drawn.
        pictureKey = 0;
        if (!MakePicture(scene, driver, clear))
            return false;
        pictureKey = key.Value();
    }

    // The picture's colour copied to the window, and its depth where the moving models are;
    // they are drawn over it.
    if (!Platform::CopyGlFramebufferToWindow(framebuffer, MovingExtent(scene, driver)))
        return false;
    // Hides the still models, whose colour is already in the window; the copied depth lets them
    // cover moving models behind them.
    DrawWithout(scene, true);
    lastFromPicture = true;
    return true;
}

// Draws the scene with the still models hidden, or the moving ones; nothing when no model is left.
void CStillScene::DrawWithout(irr::scene::ISceneManager* scene, bool stillModels) const
{
    // Remembers only the models hidden here, so one that the game itself has hidden stays hidden.
    std::vector<irr::scene::ISceneNode*> hidden;
    for (const STracked& entry : tracked)
        if (entry.Still() == stillModels && entry.node->isVisible())
        {
            entry.node->setVisible(false);
            hidden.push_back(entry.node);
        }
    if (hidden.size() < tracked.size())
        scene->drawAll();
    // Visibility is part of the signature: a model left hidden would look changed in the next
    // frame and start counting again.
    for (irr::scene::ISceneNode* node : hidden)
        node->setVisible(true);
}

// Finds the part of the screen whose depth the moving models need. The whole screen is the
// starting value and is returned whenever the extent cannot be bounded, since an area too small
// would leave moving models tested against the wrong depth.
Platform::SGlCopy CStillScene::MovingExtent(irr::scene::ISceneManager* scene,
                                            irr::video::IVideoDriver* driver) const
{
    const irr::core::dimension2du screen = driver->getScreenSize();
    Platform::SGlCopy copy;
    copy.width = copy.depthWidth = static_cast<int32_t>(screen.Width);
    copy.height = copy.depthHeight = static_cast<int32_t>(screen.Height);
    irr::scene::ICameraSceneNode* camera = scene->getActiveCamera();
    if (!camera)
        return copy;
    // the camera has not changed since the last frame drew it, so its view is up to date
    const irr::core::matrix4 viewProjection = camera->getProjectionMatrix() * camera->getViewMatrix();
    irr::core::rectf area;
    bool empty = true;
    for (const STracked& entry : tracked)
        if (!entry.Still() &&
            !AddExtent(entry.node, irr::core::IdentityMatrix, viewProjection, screen, area, empty))
            return copy;
    if (empty)
    {
        // No moving model has a visible mesh, so only the colour needs copying.
        copy.depthWidth = copy.depthHeight = 0;
        return copy;
    }
    // two pixels round the boxes: a pixel is drawn when its centre is inside a triangle
    irr::core::recti pixels(static_cast<int32_t>(std::floor(area.UpperLeftCorner.X)) - 2,
                            static_cast<int32_t>(std::floor(area.UpperLeftCorner.Y)) - 2,
                            static_cast<int32_t>(std::ceil(area.LowerRightCorner.X)) + 2,
                            static_cast<int32_t>(std::ceil(area.LowerRightCorner.Y)) + 2);
    // Boxes may reach past the screen edges. An extent from 100.4 to 200.2 became 98 to 203 above,
    // and this cuts it to the window.
    pixels.clipAgainst(irr::core::recti(0, 0, copy.width, copy.height));
    copy.depthLeft = pixels.UpperLeftCorner.X;
    copy.depthTop = pixels.UpperLeftCorner.Y;
    copy.depthWidth = std::max(0, pixels.getWidth());
    copy.depthHeight = std::max(0, pixels.getHeight());
    return copy;
}

bool CStillScene::MakePicture(irr::scene::ISceneManager* scene, irr::video::IVideoDriver* driver,
                              irr::video::SColor clear)
{
    irr::core::dimension2du screen = driver->getScreenSize();
    // The picture is copied to the window pixel for pixel, so a new screen size needs a new one.
    if (picture && picture->getSize() != screen)
        DropPicture(driver);
    if (!picture)
    {
        picture = driver->addRenderTargetTexture(screen, "<still scene>", irr::video::ECF_A8R8G8B8);
        // The target is set without clearing, just to make its framebuffer current so that its
        // number can be read below. The size is checked because a driver may create a texture of
        // another size than requested.
        if (!picture || picture->getSize() != screen || !driver->setRenderTarget(picture, false, false))
            return false;
        // the picture's depth is copied to the window's: it must be of the same kind
        framebuffer = Platform::CurrentGlFramebuffer();
        driver->setRenderTarget(nullptr, false, false);
        if (!Platform::MatchWindowDepth(framebuffer, static_cast<int32_t>(screen.Width),
                                        static_cast<int32_t>(screen.Height), depthBuffer))
            framebuffer = 0;
    }
    // After a failed depth match the texture stays and the number stays 0, so later calls at the
    // same screen size stop here without trying again.
    if (framebuffer == 0)
        return false;
    // a see-through still model must be drawn after the solid models behind it, moving or not
    for (const STracked& entry : tracked)
        if (entry.Still() && SeeThrough(entry.node, driver))
            return false;
    // Clears colour and depth: the background belongs to the picture, and old depth would hide
    // models drawn now.
    bool made = driver->setRenderTarget(picture, true, true, clear);
    if (made)
        DrawWithout(scene, false);
    // Also done after a failure, so that later drawing goes to the window again.
    driver->setRenderTarget(nullptr, false, false);
    lastPictureMade = made;
    return made;
}

// Returns to the state before the first picture, so that the next MakePicture creates everything
// anew. The framebuffer number was only read from the driver, not created here, so it is just
// forgotten.
void CStillScene::DropPicture(irr::video::IVideoDriver* driver)
{
    // Without a driver nothing can be released through it, and only the fields are reset.
    if (picture && driver)
    {
        driver->removeTexture(picture);
        Platform::DeleteGlRenderbuffer(depthBuffer);
    }
    picture = nullptr;
    depthBuffer = 0;
    framebuffer = 0;
    pictureKey = 0;
}

// Also drops the tracked models, so every model has to prove itself still again from 0 before a
// new picture can be made.
void CStillScene::Forget(irr::video::IVideoDriver* driver)
{
    DropPicture(driver);
    tracked.clear();
    lastKey = 0;
    lastFromPicture = lastPictureMade = false;
}
