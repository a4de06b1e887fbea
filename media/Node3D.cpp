/*
 * Wraps one scene node of the 3D engine so that callers can keep using the object after the node
 * has gone. Loading a model or making a billboard, cube or sphere first clears the old node, then
 * creates the new one and passes it to Attach, which records the device generation and registers
 * the name. Later access goes through SceneNode, which gives null for a node of another
 * generation; setters then do nothing and getters return neutral values. Queued animations belong
 * to the object and survive a change of node. The functions at the end create whole objects for a
 * caller to own.
 */
#include "media/Node3D.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/VideoDevice.h"
#include "media/Animation.h"
#include "media/Image2D.h"
#include "media/MediaSource.h"

CNode3D::~CNode3D()
{
    // Clear leaves the animation queue alone, so the destructor has to delete the animations
    // itself.
    RemoveAllAnimations();
    Clear();
    videoDevice.UnregisterNode(this);
}

irr::scene::ISceneNode* CNode3D::SceneNode() const
{
    // After the device generation changes, the stored pointer may refer to a destroyed node, so it
    // is compared by generation and not dereferenced.
    return node && generation == videoDevice.Generation() ? node : nullptr;
}

void CNode3D::SetName(const char* newName)
{
    // A name too long for the buffer is cut but still terminated, and null becomes an empty name.
    std::snprintf(name, sizeof name, "%s", newName ? newName : "");
    videoDevice.RegisterNode(this);
}

void CNode3D::Clear()
{
    // The scene holds the reference to the node, so removing it is enough and no drop follows. A
    // node from another generation is merely forgotten.
    if (irr::scene::ISceneNode* current = SceneNode())
        current->remove();
    node = nullptr;
    mesh = nullptr;
    shape = SHAPE_MODEL;
    name[0] = 0;
    videoDevice.UnregisterNode(this);
}

// Takes over a node that the scene already holds. A null `made`, which is how the engine reports a
// failed creation, is refused before any member changes, so the object stays as Clear left it.
bool CNode3D::Attach(irr::scene::ISceneNode* made, int32_t newShape, const char* newName)
{
    if (!made)
        return false;
    node = made;
    generation = videoDevice.Generation();
    // On OpenGL materials carry their texture matrices from the start, so that setting them while
    // drawing never allocates one (that driver makes them for every texture unit). The engine's
    // cube and sphere nodes copy their material every time they draw, so theirs stay without.
    bool withMatrices =
        videoDevice.BackendInUse() == BACKEND_OPENGL && newShape != SHAPE_CUBE && newShape != SHAPE_SPHERE;
    for (irr::u32 i = 0; withMatrices && i < made->getMaterialCount(); ++i)
        for (irr::u32 layer = 0; layer < irr::video::MATERIAL_MAX_TEXTURES; ++layer)
            made->getMaterial(i).getTextureMatrix(layer);
    shape = newShape;
    SetName(newName);
    return true;
}

bool CNode3D::LoadModel(const char* resourceName, bool collisionOptimised)
{
    // The old node goes before anything can fail, so an unsuccessful load leaves the object empty
    // and does not bring back the previous model.
    Clear();
    irr::scene::ISceneManager* scene = videoDevice.SceneManager();
    SMediaSource source;
    if (!scene || !ResolveMedia(resourceName, nullptr, source))
        return false;
    irr::scene::IAnimatedMesh* loaded = nullptr;
    if (!source.data.empty())
    {
        // The memory file uses the bytes in `source` without owning them, so it is dropped while
        // `source` is still alive. It carries the resolved name because the engine picks a mesh
        // loader by file extension and caches meshes by name.
        irr::io::IReadFile* file = videoDevice.Device()->getFileSystem()->createMemoryReadFile(
            const_cast<uint8_t*>(source.data.data()), static_cast<irr::s32>(source.data.size()),
            source.fileName.c_str(), false);
        loaded = scene->getMesh(file);
        file->drop();
    }
    else
        loaded = scene->getMesh(source.fileName.c_str());
    if (!loaded)
        return false;
    // The octree node is built from the mesh of frame 0 and does not animate; the other kind keeps
    // the whole animated mesh.
    irr::scene::ISceneNode* made = nullptr;
    if (collisionOptimised)
        made = scene->addOctreeSceneNode(loaded->getMesh(0));
    else
        made = scene->addAnimatedMeshSceneNode(loaded);
    if (!Attach(made, SHAPE_MODEL, resourceName))
        return false;
    // Stored last, so `mesh` is set only together with an attached node. The engine's mesh cache
    // keeps the reference, and none is taken here.
    mesh = loaded;
    return true;
}

bool CNode3D::MakeBillboard(const char* pictureName, const char* password)
{
    Clear();
    irr::scene::ISceneManager* scene = videoDevice.SceneManager();
    SMediaSource source;
    if (!scene || !ResolveMedia(pictureName, password, source))
        return false;
    irr::video::ITexture* texture = nullptr;
    if (!source.data.empty())
    {
        irr::io::IReadFile* file = videoDevice.Device()->getFileSystem()->createMemoryReadFile(
            const_cast<uint8_t*>(source.data.data()), static_cast<irr::s32>(source.data.size()),
            source.fileName.c_str(), false);
        texture = videoDevice.VideoDriver()->getTexture(file);
        file->drop();
    }
    else
        texture = videoDevice.VideoDriver()->getTexture(source.fileName.c_str());
    if (!texture)
        return false;
    // The node is created as 1 x 1; the size worked out from the picture goes into `billboardSize`
    // further down and is not applied to the node here.
    irr::scene::IBillboardSceneNode* billboard =
        scene->addBillboardSceneNode(nullptr, irr::core::dimension2df(1, 1));
    if (!billboard)
        return false;
    billboard->setVisible(true);
    billboard->setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
    // Without lighting the picture shows its own colours, whatever lights the scene has.
    billboard->setMaterialFlag(irr::video::EMF_LIGHTING, false);
    billboard->setMaterialTexture(0, texture);
    // The original size is that of the picture before the driver scales it for the texture. Pack
    // regions are in picture pixels, so they have to be divided by this size.
    float pictureWidth = static_cast<float>(texture->getOriginalSize().Width);
    float pictureHeight = static_cast<float>(texture->getOriginalSize().Height);
    if (source.isPackRegion)
    {
        // Only the pack region of the picture shows.
        irr::core::matrix4& transform = billboard->getMaterial(0).getTextureMatrix(0);
        // For a region at 256, 128 of 128 x 64 pixels in a 1024 x 512 picture, the offset is 0.25,
        // 0.25 and the scale 0.125, 0.125, so the texture's horizontal range 0 to 1 becomes 0.25
        // to 0.375.
        transform.setTextureTranslate(source.region.left / pictureWidth, source.region.top / pictureHeight);
        transform.setTextureScale(source.region.Width() / pictureWidth,
                                  source.region.Height() / pictureHeight);
        // Replaced only after the divisions above, which need the size of the whole picture.
        pictureWidth = static_cast<float>(source.region.Width());
        pictureHeight = static_cast<float>(source.region.Height());
    }
    float deviceWidth = videoDevice.Width() > 0 ? static_cast<float>(videoDevice.Width()) : 1.0f;
    // Both sides are divided by the device's width, which keeps the proportions: 512 x 256 pixels
    // on a device 1024 wide become 0.5 x 0.25.
    billboardSize = irr::core::dimension2df(pictureWidth / deviceWidth, pictureHeight / deviceWidth);
    char nodeName[260];
    std::snprintf(nodeName, sizeof nodeName, "%s( %s )", "CNode3D::Rectangle", pictureName);
    return Attach(billboard, SHAPE_BILLBOARD, nodeName);
}

bool CNode3D::MakeCube(float size)
{
    Clear();
    if (!videoDevice.SceneManager())
        return false;
    return Attach(videoDevice.SceneManager()->addCubeSceneNode(size), SHAPE_CUBE, "CNode3D::Cube");
}

bool CNode3D::MakeSphere(float radius, int32_t segments)
{
    Clear();
    if (!videoDevice.SceneManager())
        return false;
    return Attach(videoDevice.SceneManager()->addSphereSceneNode(radius, segments), SHAPE_SPHERE,
                  "CNode3D::Sphere");
}

void CNode3D::SetVisible(bool visible)
{
    if (irr::scene::ISceneNode* current = SceneNode())
        current->setVisible(visible);
}

bool CNode3D::IsVisible() const
{
    irr::scene::ISceneNode* current = SceneNode();
    return current && current->isVisible();
}

void CNode3D::SetPosition(const irr::core::vector3df& position)
{
    if (irr::scene::ISceneNode* current = SceneNode())
        current->setPosition(position);
}

irr::core::vector3df CNode3D::GetPosition() const
{
    irr::scene::ISceneNode* current = SceneNode();
    return current ? current->getPosition() : irr::core::vector3df();
}

void CNode3D::SetRotation(const irr::core::vector3df& degrees)
{
    if (irr::scene::ISceneNode* current = SceneNode())
        current->setRotation(degrees);
}

irr::core::vector3df CNode3D::GetRotation() const
{
    irr::scene::ISceneNode* current = SceneNode();
    return current ? current->getRotation() : irr::core::vector3df();
}

void CNode3D::SetScale(const irr::core::vector3df& scale)
{
    if (irr::scene::ISceneNode* current = SceneNode())
        current->setScale(scale);
}

irr::core::vector3df CNode3D::GetScale() const
{
    irr::scene::ISceneNode* current = SceneNode();
    // Without a node the scale is 1 on each axis, the neutral value for scaling, where position
    // and rotation fall back to zero.
    return current ? current->getScale() : irr::core::vector3df(1, 1, 1);
}

// Despite the method's name the value is an opacity: 1 is fully opaque and 0 fully transparent.
// Values outside that range are clamped, which keeps the alpha within 0 to 255.
void CNode3D::SetTransparency(float opacity)
{
    irr::scene::ISceneNode* current = SceneNode();
    if (!current)
        return;
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    for (irr::u32 i = 0; i < current->getMaterialCount(); ++i)
    {
        irr::video::SMaterial& material = current->getMaterial(i);
        // Solid materials fade through their vertex alpha, which lighting takes from the diffuse
        // colour; pictures with an alpha channel keep their own blending.
        if (material.MaterialType == irr::video::EMT_SOLID ||
            material.MaterialType == irr::video::EMT_TRANSPARENT_VERTEX_ALPHA)
        {
            // An earlier call may have switched the material to vertex alpha, which is why that
            // type is accepted as well: an opacity of 1 turns it back to solid.
            material.MaterialType =
                opacity < 1 ? irr::video::EMT_TRANSPARENT_VERTEX_ALPHA : irr::video::EMT_SOLID;
            material.ColorMaterial = irr::video::ECM_NONE;
        }
        // The fraction is dropped, so 0.5 gives 127.
        auto alpha = static_cast<irr::u32>(opacity * 255.0f);
        material.DiffuseColor.setAlpha(alpha);
        material.AmbientColor.setAlpha(alpha);
    }
}

// Changes the materials whose texture name starts with the prefix, case included, or all of them
// when the prefix is null or empty. With a prefix, a material without a texture is skipped. A null
// colour leaves that colour as it is.
void CNode3D::SetMaterial(const char* texturePrefix, bool lighting, const irr::video::SColor* specular,
                          const irr::video::SColor* emissive, const irr::video::SColor* diffuse,
                          const irr::video::SColor* ambient)
{
    irr::scene::ISceneNode* current = SceneNode();
    if (!current)
        return;
    size_t prefixLength = texturePrefix ? std::strlen(texturePrefix) : 0;
    for (irr::u32 i = 0; i < current->getMaterialCount(); ++i)
    {
        irr::video::SMaterial& material = current->getMaterial(i);
        if (prefixLength != 0)
        {
            irr::video::ITexture* texture = material.getTexture(0);
            if (!texture)
                continue;
            // Texture names are paths; the prefix is compared with the file name part.
            const irr::io::path& path = texture->getName().getPath();
            irr::s32 slash = path.findLast('/');
            // For "models/cards/back01.png" this points at "back01.png", so both "back" and
            // "models/" match. Without a slash the whole path is the file name.
            const char* fileName = path.c_str() + (slash >= 0 ? slash + 1 : 0);
            if (std::strncmp(fileName, texturePrefix, prefixLength) != 0 &&
                std::strncmp(path.c_str(), texturePrefix, prefixLength) != 0)
                continue;
        }
        material.Lighting = lighting;
        if (specular)
            material.SpecularColor = *specular;
        if (emissive)
            material.EmissiveColor = *emissive;
        // The diffuse and ambient colours are replaced with their alpha, which overwrites what
        // SetTransparency stored; a wanted opacity has to be set again afterwards.
        if (diffuse)
            material.DiffuseColor = *diffuse;
        if (ambient)
            material.AmbientColor = *ambient;
    }
}

// Moves a material's plain diffuse colour into a small texture and makes the diffuse white. A
// second call skips the materials already converted, since they now have a texture. Black ones are
// left alone.
void CNode3D::TextureUntexturedColours()
{
    irr::scene::ISceneNode* current = SceneNode();
    irr::video::IVideoDriver* driver = videoDevice.VideoDriver();
    if (!current || !driver)
        return;
    for (irr::u32 i = 0; i < current->getMaterialCount(); ++i)
    {
        irr::video::SMaterial& material = current->getMaterial(i);
        irr::video::SColor diffuse = material.DiffuseColor;
        if (material.getTexture(0) || (diffuse.color & 0x00FFFFFF) == 0)
            continue;
        // one texture per colour, shared by every material of that colour
        char textureName[32];
        // Pure red becomes "#colourFF0000". Alpha is left out of the name, so materials that
        // differ only in opacity share the texture.
        std::snprintf(textureName, sizeof textureName, "#colour%06X", diffuse.color & 0x00FFFFFF);
        irr::video::ITexture* texture = driver->findTexture(textureName);
        if (!texture)
        {
            // 2 x 2: the software renderer wants sides that are powers of two
            texture = videoDevice.CreateTexture(textureName, 2, 2);
            auto* pixels =
                texture ? static_cast<uint32_t*>(texture->lock(irr::video::ETLM_WRITE_ONLY, 0)) : nullptr;
            if (!pixels)
                continue;
            // The pitch is in bytes and may include padding: 16 bytes make 4 pixels, so the second
            // row starts at index 4 and not at 2.
            int32_t pitch = static_cast<int32_t>(texture->getPitch() / 4);
            for (int32_t row = 0; row < 2; ++row)
                pixels[row * pitch] = pixels[row * pitch + 1] = diffuse.color | 0xFF000000;
            texture->unlock();
        }
        material.setTexture(0, texture);
        // White lets the texture's colour through unchanged, and the kept alpha preserves the
        // material's opacity.
        material.DiffuseColor = irr::video::SColor(diffuse.getAlpha(), 255, 255, 255);
    }
}

// Takes ownership of the animation, which must come from new and must not be queued twice, or
// RemoveAllAnimations would delete it twice.
bool CNode3D::Queue(CAnimation* animation)
{
    if (!animation)
        return false;
    animations.push_back(animation);
    // A callback that is already set stays in place.
    if (!frameCallback)
        frameCallback = RunNodeAnimationsKeeping;
    return true;
}

// An animation that is not in this queue is neither removed nor deleted, so it stays with its
// owner. After a successful call the pointer is no longer valid.
void CNode3D::RemoveAnimation(CAnimation* animation)
{
    auto found = std::find(animations.begin(), animations.end(), animation);
    if (found == animations.end())
        return;
    animations.erase(found);
    delete animation;
}

void CNode3D::RemoveAllAnimations()
{
    for (CAnimation* animation : animations)
        delete animation;
    animations.clear();
}

CNode3D* CreateMediaModel(const char* resourceName)
{
    auto* node = new CNode3D();
    // A name ending in ".model" gives an empty object without any loading; other names must load,
    // or the result is null. The caller owns the returned object.
    if (EndsWithNoCase(resourceName, ".model") || node->LoadModel(resourceName))
        return node;
    delete node;
    return nullptr;
}

CNode3D* CreateMediaRectangle(const char* pictureName)
{
    auto* node = new CNode3D();
    if (node->MakeBillboard(pictureName))
        return node;
    delete node;
    return nullptr;
}

// Accepts null, so a failed result of the create functions can be passed straight in. The object
// is hidden and not deleted.
void HideMediaNode(CNode3D* node)
{
    if (node)
        node->Hide();
}
