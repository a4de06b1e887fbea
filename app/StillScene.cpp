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

// A model, and with `children` everything below it: what decides how it is drawn.
void AddNode(CHash& hash, irr::scene::ISceneNode* node, bool children = true)
{
    hash.Add(node);
    hash.Add(node->isVisible());
    if (!node->isVisible())
        return;
    hash.Add(static_cast<int32_t>(node->getType()));
    hash.Add(node->getRelativeTransformation());
    hash.Add(static_cast<int32_t>(node->getAutomaticCulling()));
    if (node->getType() == irr::scene::ESNT_MESH)
        hash.Add(static_cast<irr::scene::IMeshSceneNode*>(node)->getMesh());
    if (node->getType() == irr::scene::ESNT_ANIMATED_MESH)
    {
        auto* animated = static_cast<irr::scene::IAnimatedMeshSceneNode*>(node);
        hash.Add(animated->getMesh());
        hash.Add(animated->getFrameNr());
    }
    for (irr::u32 i = 0; i < node->getMaterialCount(); ++i)
        AddMaterial(hash, node->getMaterial(i));
    if (children)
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
// placed by `parent`; a box wholly off the screen adds nothing (it draws nothing). False when
// some visible part has no box known to bound what it draws, or reaches behind the camera.
bool AddExtent(irr::scene::ISceneNode* node, const irr::core::matrix4& parent,
               const irr::core::matrix4& viewProjection, irr::core::dimension2du screen,
               irr::core::rectf& area, int32_t& boxes)
{
    if (!node->isVisible())
        return true;
    irr::scene::ESCENE_NODE_TYPE type = node->getType();
    bool mesh = type == irr::scene::ESNT_MESH || type == irr::scene::ESNT_ANIMATED_MESH ||
                type == irr::scene::ESNT_CUBE || type == irr::scene::ESNT_SPHERE;
    if (!mesh && type != irr::scene::ESNT_EMPTY && type != irr::scene::ESNT_DUMMY_TRANSFORMATION)
        return false;
    irr::core::matrix4 world = parent * node->getRelativeTransformation();
    if (mesh)
    {
        irr::core::vector3df corners[8];
        node->getBoundingBox().getEdges(corners);
        irr::core::matrix4 toClip = viewProjection * world;
        float clip[8][4];
        // the sides of the view, as half-spaces of clip space: a box with every corner outside
        // one of them is off the screen (w below 0 is behind the eye)
        bool outside[5] = {true, true, true, true, true};
        for (int i = 0; i < 8; ++i)
        {
            float* c = clip[i];
            c[0] = corners[i].X;
            c[1] = corners[i].Y;
            c[2] = corners[i].Z;
            c[3] = 1.0f;
            toClip.multiplyWith1x4Matrix(c);
            outside[0] = outside[0] && c[0] < -c[3];
            outside[1] = outside[1] && c[0] > c[3];
            outside[2] = outside[2] && c[1] < -c[3];
            outside[3] = outside[3] && c[1] > c[3];
            outside[4] = outside[4] && c[3] <= 0;
        }
        bool offScreen = outside[0] || outside[1] || outside[2] || outside[3] || outside[4];
        for (int i = 0; i < 8 && !offScreen; ++i)
        {
            const float* c = clip[i];
            if (c[3] < 0.0001f)
                return false;
            float x = (c[0] / c[3] + 1.0f) * 0.5f * static_cast<float>(screen.Width);
            float y = (1.0f - c[1] / c[3]) * 0.5f * static_cast<float>(screen.Height);
            if (boxes == 0 && i == 0)
                area = irr::core::rectf(x, y, x, y);
            else
                area.addInternalPoint(x, y);
        }
        boxes += offScreen ? 0 : 1;
    }
    for (irr::scene::ISceneNode* child : node->getChildren())
        if (!AddExtent(child, world, viewProjection, screen, area, boxes))
            return false;
    return true;
}

// Whether a visible part of `node` (with `children`, or below it) has a see-through material
// (drawn after the solid models).
bool SeeThrough(irr::scene::ISceneNode* node, irr::video::IVideoDriver* driver, bool children = true)
{
    if (!node->isVisible())
        return false;
    for (irr::u32 i = 0; i < node->getMaterialCount(); ++i)
    {
        irr::video::IMaterialRenderer* renderer =
            driver->getMaterialRenderer(node->getMaterial(i).MaterialType);
        if (renderer && renderer->isTransparent())
            return true;
    }
    if (children)
        for (irr::scene::ISceneNode* child : node->getChildren())
            if (SeeThrough(child, driver))
                return true;
    return false;
}

// Whether the node draws with the materials it hands out (a mesh node may draw its mesh's own).
bool OwnMaterials(irr::scene::ISceneNode* node)
{
    if (node->getType() == irr::scene::ESNT_MESH)
        return !static_cast<irr::scene::IMeshSceneNode*>(node)->isReadOnlyMaterials();
    if (node->getType() == irr::scene::ESNT_ANIMATED_MESH)
        return !static_cast<irr::scene::IAnimatedMeshSceneNode*>(node)->isReadOnlyMaterials();
    return true;
}

// The mesh by whose box the engine culls `node` (null when it is not a mesh of its own, or the
// node is never culled).
irr::scene::IMesh* CullingMesh(irr::scene::ISceneNode* node)
{
    if (node->getAutomaticCulling() == irr::scene::EAC_OFF)
        return nullptr;
    if (node->getType() == irr::scene::ESNT_MESH)
        return static_cast<irr::scene::IMeshSceneNode*>(node)->getMesh();
    if (node->getType() != irr::scene::ESNT_ANIMATED_MESH)
        return nullptr;
    auto* animated = static_cast<irr::scene::IAnimatedMeshSceneNode*>(node);
    irr::scene::IAnimatedMesh* mesh = animated->getMesh();
    if (!mesh || mesh->getMeshType() == irr::scene::EAMT_SKINNED)
        return nullptr;
    return mesh->getMesh(static_cast<irr::s32>(animated->getFrameNr()));
}

// Far beyond any camera's reach (scene units).
constexpr float kOutOfSight = 1e9f;

// Whether a visible node has a solid material (the engine draws it among the solid models, which
// it orders by the first texture of their first material).
bool Solid(irr::scene::ISceneNode* node, irr::video::IVideoDriver* driver)
{
    for (irr::u32 i = 0; i < node->getMaterialCount(); ++i)
    {
        irr::video::IMaterialRenderer* renderer =
            driver->getMaterialRenderer(node->getMaterial(i).MaterialType);
        if (!renderer || !renderer->isTransparent())
            return true;
    }
    return false;
}

const void* OrderKey(irr::scene::ISceneNode* node)
{
    return node->getMaterialCount() ? node->getMaterial(0).getTexture(0) : nullptr;
}

// Adds `node` (and, with `children`, the visible nodes below it) placed by `parent` when solid.
template <class Entry>
void AddSolids(std::vector<Entry>& solids, irr::scene::ISceneNode* node, const irr::core::matrix4& parent,
               irr::video::IVideoDriver* driver, bool children)
{
    if (!node->isVisible())
        return;
    irr::core::matrix4 world = parent * node->getRelativeTransformation();
    if (Solid(node, driver))
        solids.push_back({node, world});
    if (children)
        for (irr::scene::ISceneNode* child : node->getChildren())
            AddSolids(solids, child, world, driver, true);
}

// Whether the boxes of what two solid nodes draw meet in the world: the pieces of a mesh of its
// own each with its box, so that a card above the cloth does not meet the sea floor far below.
template <class Entry> bool BoxesMeet(const Entry& live, const Entry& still)
{
    irr::core::aabbox3df liveBox = live.node->getBoundingBox();
    live.world.transformBoxEx(liveBox);
    irr::scene::IMesh* mesh = CullingMesh(still.node);
    if (!mesh)
    {
        irr::core::aabbox3df box = still.node->getBoundingBox();
        still.world.transformBoxEx(box);
        return box.intersectsWithBox(liveBox);
    }
    for (irr::u32 b = 0; b < mesh->getMeshBufferCount(); ++b)
    {
        irr::core::aabbox3df box = mesh->getMeshBuffer(b)->getBoundingBox();
        still.world.transformBoxEx(box);
        if (box.intersectsWithBox(liveBox))
            return true;
    }
    return false;
}

} // namespace

bool CStillScene::Draw(irr::scene::ISceneManager* scene, irr::video::IVideoDriver* driver,
                       irr::video::SColor clear)
{
    lastFromPicture = lastPictureMade = lastTieOrderUnknown = false;
    lastLiveParts = 0;
    if (!scene || !driver)
        return false;

    // This frame's parts against the last frame's: each top-level model on its own, then the
    // models hung on it, whose signatures take in their model's, so that they move with it.
    std::vector<STracked>& now = nextTracked;
    now.clear();
    auto track = [&](irr::scene::ISceneNode* node, irr::scene::ISceneNode* parent, uint64_t signature)
    {
        STracked entry{node, parent, signature, 0, false};
        // a part usually stands at the same place in the list as in the last frame
        size_t at = now.size();
        const STracked* before = at < tracked.size() && tracked[at].node == node ? &tracked[at] : nullptr;
        for (size_t i = 0; !before && i < tracked.size(); ++i)
            if (tracked[i].node == node)
                before = &tracked[i];
        if (before && before->signature == signature)
            entry.unchangedFrames = std::min(before->unchangedFrames + 1, kStillFrames);
        // a see-through part is drawn after the solid models behind it: it is drawn every frame
        entry.live = !entry.Still() || SeeThrough(node, driver, parent != nullptr);
        now.push_back(entry);
    };
    for (irr::scene::ISceneNode* node : scene->getRootSceneNode()->getChildren())
    {
        if (IsSurrounding(node))
            continue;
        CHash own;
        AddNode(own, node, false);
        size_t model = now.size();
        track(node, nullptr, own.Value());
        bool liveParts = false;
        for (irr::scene::ISceneNode* child : node->getChildren())
        {
            CHash part;
            part.Add(own.Value());
            AddNode(part, child);
            track(child, node, part.Value());
            liveParts = liveParts || (now.back().live && child->isVisible());
        }
        // a live model takes its parts with it; so does a still one that cannot be drawn
        // without its own pixels (its mesh's materials are not its to switch off)
        if (now[model].live || (liveParts && !OwnMaterials(node)))
            for (size_t i = model; i < now.size(); ++i)
                now[i].live = true;
    }
    tracked.swap(now);
    CHash key;
    key.Add(Surroundings(scene, driver, clear));
    bool anyStill = false; // a picture without a visible still part would only add a copy
    for (const STracked& entry : tracked)
    {
        key.Add(entry.node);
        key.Add(entry.live);
        if (entry.live)
            continue;
        key.Add(entry.signature);
        anyStill = anyStill || (entry.node->isVisible() && (!entry.parent || entry.parent->isVisible()));
    }
    if (!anyStill)
    {
        lastKey = key.Value();
        return false;
    }
    bool steady = key.Value() == lastKey;
    lastKey = key.Value();
    if (!steady && pictureKey != key.Value())
        return false;
    if (pictureKey != key.Value() || !picture)
    {
        pictureKey = 0;
        if (!MakePicture(scene, driver, clear))
            return false;
        pictureKey = key.Value();
    }

    // The picture's colour copied to the window, and its depth where the live parts are; they
    // are drawn over it, each solid one on the same side of a tie in depth with a still model as
    // in a full draw.
    if (!OrderTies(driver))
    {
        lastTieOrderUnknown = true;
        return false;
    }
    Platform::SGlCopy copy;
    lastLiveParts = LiveExtent(scene, driver, copy);
    if (!Platform::CopyGlFramebufferToWindow(framebuffer, copy))
        return false;
    if (lastLiveParts != 0)
        DrawLiveParts(scene);
    lastFromPicture = true;
    return true;
}

// The picture's scene: every live part hidden.
void CStillScene::DrawStillParts(irr::scene::ISceneManager* scene)
{
    hidden.clear();
    for (const STracked& entry : tracked)
        if (entry.live && entry.node->isVisible())
        {
            entry.node->setVisible(false);
            hidden.push_back(entry.node);
        }
    scene->drawAll();
    for (irr::scene::ISceneNode* node : hidden)
        node->setVisible(true);
}

// A full draw draws the solid models in the order of their first textures, and where two meet at
// the same depth the later one shows. A live part drawn over the picture comes after every still
// model: where a still model that meets it comes later in a full draw, the live part must lose the
// tie (its depth test becomes strictly less). `strict` gets the materials to switch; false when
// the order cannot be kept (the still models it meets lie on both sides of it, or share its key).
bool CStillScene::OrderTies(irr::video::IVideoDriver* driver)
{
    std::vector<SSolid>&live = liveSolids, &still = stillSolids;
    live.clear();
    still.clear();
    strict.clear();
    bool modelLive = false;
    for (const STracked& entry : tracked)
    {
        if (!entry.parent)
            modelLive = entry.live;
        else if (modelLive || !entry.parent->isVisible())
            continue; // drawn with its live model, or not at all
        const irr::core::matrix4& placed =
            entry.parent ? entry.parent->getRelativeTransformation() : irr::core::IdentityMatrix;
        // a top-level model counts alone when still (its parts are tracked apart), whole when live
        AddSolids(entry.live ? live : still, entry.node, placed, driver, entry.live || entry.parent);
    }
    for (const SSolid& part : live)
    {
        bool before = false, after = false; // still models met that a full draw draws before, after
        for (const SSolid& model : still)
        {
            if (!BoxesMeet(part, model))
                continue;
            if (OrderKey(model.node) == OrderKey(part.node))
                return false;
            (OrderKey(model.node) < OrderKey(part.node) ? before : after) = true;
        }
        if (before && after)
            return false;
        // see-through materials are drawn after every solid model in a full draw too
        for (irr::u32 m = 0; after && m < part.node->getMaterialCount(); ++m)
        {
            irr::video::SMaterial& material = part.node->getMaterial(m);
            irr::video::IMaterialRenderer* renderer = driver->getMaterialRenderer(material.MaterialType);
            if (renderer && renderer->isTransparent())
                continue;
            if (material.ZBuffer != irr::video::ECFN_LESSEQUAL)
                return false;
            strict.push_back(&material);
        }
    }
    return true;
}

// The live parts alone: a still top-level model is hidden or, when it carries live parts, left out
// by the engine's culling (or drawn with its colour and depth writes off) with its still parts
// hidden. The engine keeps a full draw's order among them: the solid models first, then the
// see-through ones back to front.
void CStillScene::DrawLiveParts(irr::scene::ISceneManager* scene)
{
    masked.clear();
    movedBoxes.clear();
    hidden.clear();
    auto hide = [&](irr::scene::ISceneNode* node)
    {
        if (!node->isVisible())
            return;
        node->setVisible(false);
        hidden.push_back(node);
    };
    for (size_t i = 0; i < tracked.size(); ++i)
    {
        const STracked& model = tracked[i];
        if (model.parent || model.live)
            continue; // a live model is drawn whole, its parts with it
        size_t end = i + 1;
        bool liveParts = false;
        for (; end < tracked.size() && tracked[end].parent == model.node; ++end)
            liveParts = liveParts || (tracked[end].live && tracked[end].node->isVisible());
        if (!liveParts || !model.node->isVisible())
        {
            hide(model.node);
            continue;
        }
        // the engine culls a model by its mesh's box and still draws what hangs on it: a box out
        // of sight leaves the model out; one whose mesh is not its own is drawn with no writes
        irr::scene::IMesh* mesh = CullingMesh(model.node);
        for (size_t other = 0; mesh && other < tracked.size(); ++other)
            if (other != i && CullingMesh(tracked[other].node) == mesh)
                mesh = nullptr;
        if (mesh)
        {
            movedBoxes.push_back({mesh, mesh->getBoundingBox()});
            mesh->setBoundingBox(irr::core::aabbox3df(irr::core::vector3df(kOutOfSight)));
        }
        for (irr::u32 m = 0; !mesh && m < model.node->getMaterialCount(); ++m)
        {
            irr::video::SMaterial& material = model.node->getMaterial(m);
            masked.push_back({&material, material.ColorMask, material.ZWriteEnable});
            material.ColorMask = irr::video::ECP_NONE;
            material.ZWriteEnable = false;
        }
        for (size_t part = i + 1; part < end; ++part)
            if (!tracked[part].live)
                hide(tracked[part].node);
    }
    for (irr::video::SMaterial* material : strict)
        material->ZBuffer = irr::video::ECFN_LESS;
    scene->drawAll();
    for (irr::video::SMaterial* material : strict)
        material->ZBuffer = irr::video::ECFN_LESSEQUAL;
    for (const auto& [mesh, box] : movedBoxes)
        mesh->setBoundingBox(box);
    for (const SMasked& entry : masked)
    {
        entry.material->ColorMask = entry.colourMask;
        entry.material->ZWriteEnable = entry.depthWrites;
    }
    for (irr::scene::ISceneNode* node : hidden)
        node->setVisible(true);
}

int32_t CStillScene::LiveExtent(irr::scene::ISceneManager* scene, irr::video::IVideoDriver* driver,
                                Platform::SGlCopy& copy) const
{
    const irr::core::dimension2du screen = driver->getScreenSize();
    copy = Platform::SGlCopy();
    copy.width = copy.depthWidth = static_cast<int32_t>(screen.Width);
    copy.height = copy.depthHeight = static_cast<int32_t>(screen.Height);
    irr::scene::ICameraSceneNode* camera = scene->getActiveCamera();
    if (!camera)
        return -1;
    // the camera has not changed since the last frame drew it, so its view is up to date
    const irr::core::matrix4 viewProjection = camera->getProjectionMatrix() * camera->getViewMatrix();
    irr::core::rectf area;
    int32_t boxes = 0, shown = 0;
    bool modelTakesParts = false; // the top-level model last met is hidden, or live with its parts
    for (const STracked& entry : tracked)
    {
        if (!entry.parent)
            modelTakesParts = entry.live || !entry.node->isVisible();
        // a live model's box takes in its parts; a hidden model draws none of them
        if (!entry.live || (entry.parent && modelTakesParts))
            continue;
        const irr::core::matrix4& placed =
            entry.parent ? entry.parent->getRelativeTransformation() : irr::core::IdentityMatrix;
        const int32_t boxesBefore = boxes;
        if (!AddExtent(entry.node, placed, viewProjection, screen, area, boxes))
        {
            copy.depthLeft = copy.depthTop = 0;
            copy.depthWidth = copy.width;
            copy.depthHeight = copy.height;
            return -1;
        }
        shown += boxes > boxesBefore ? 1 : 0;
    }
    if (boxes == 0)
    {
        copy.depthWidth = copy.depthHeight = 0;
        return 0;
    }
    // two pixels round the boxes: a pixel is drawn when its centre is inside a triangle
    irr::core::recti pixels(static_cast<int32_t>(std::floor(area.UpperLeftCorner.X)) - 2,
                            static_cast<int32_t>(std::floor(area.UpperLeftCorner.Y)) - 2,
                            static_cast<int32_t>(std::ceil(area.LowerRightCorner.X)) + 2,
                            static_cast<int32_t>(std::ceil(area.LowerRightCorner.Y)) + 2);
    pixels.clipAgainst(irr::core::recti(0, 0, copy.width, copy.height));
    copy.depthLeft = pixels.UpperLeftCorner.X;
    copy.depthTop = pixels.UpperLeftCorner.Y;
    copy.depthWidth = std::max(0, pixels.getWidth());
    copy.depthHeight = std::max(0, pixels.getHeight());
    return shown;
}

bool CStillScene::MakePicture(irr::scene::ISceneManager* scene, irr::video::IVideoDriver* driver,
                              irr::video::SColor clear)
{
    irr::core::dimension2du screen = driver->getScreenSize();
    if (picture && picture->getSize() != screen)
        DropPicture(driver);
    if (!picture)
    {
        picture = driver->addRenderTargetTexture(screen, "<still scene>", irr::video::ECF_A8R8G8B8);
        if (!picture || picture->getSize() != screen || !driver->setRenderTarget(picture, false, false))
            return false;
        // the picture's depth is copied to the window's: it must be of the same kind
        framebuffer = Platform::CurrentGlFramebuffer();
        driver->setRenderTarget(nullptr, false, false);
        if (!Platform::MatchWindowDepth(framebuffer, static_cast<int32_t>(screen.Width),
                                        static_cast<int32_t>(screen.Height), depthBuffer))
            framebuffer = 0;
    }
    if (framebuffer == 0)
        return false;
    bool made = driver->setRenderTarget(picture, true, true, clear);
    if (made)
        DrawStillParts(scene);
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

void CStillScene::Forget(irr::video::IVideoDriver* driver)
{
    DropPicture(driver);
    tracked.clear();
    lastKey = 0;
    lastFromPicture = lastPictureMade = lastTieOrderUnknown = false;
    lastLiveParts = 0;
}
