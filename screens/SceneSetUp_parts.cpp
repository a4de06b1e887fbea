#include "screens/SceneSetUp_parts.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/EngineCore.h"
#include "app/VideoDevice.h"
#include "screens/SceneSetUp.h"
#include "media/Animation.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/MediaTexture.h"
#include "media/Node3D.h"
#include "media/SceneState.h"
#include "media/Text2D.h"

namespace SceneParts
{

namespace
{

irr::scene::ISceneNode* TableNode()
{
    CNode3D* table = mediaLibrary.GetNode("Table", 0);
    return table ? table->SceneNode() : nullptr;
}

void Place(CNode3D* node, const irr::core::vector3df& position, const irr::core::vector3df& rotation,
           const irr::core::vector3df& scale)
{
    node->SetPosition(position);
    node->SetRotation(rotation);
    node->SetScale(scale);
}

// Lit models take their colours from their materials (diffuse, emissive), as the software
// renderer draws them; OpenGL would otherwise use the vertex colours as the diffuse colour, and
// the self-lit water round the sea bed would light up white.
void SetLighting(CNode3D* node, bool lighting)
{
    node->SetMaterial(nullptr, lighting, nullptr, nullptr, nullptr, nullptr);
    irr::scene::ISceneNode* scene = node->SceneNode();
    for (irr::u32 m = 0; lighting && scene && m < scene->getMaterialCount(); ++m)
        scene->getMaterial(m).ColorMaterial = irr::video::ECM_NONE;
    // the lights pass full brightness many times over, which turns a plain lit colour white; as
    // a texture the colour shows as it is
    if (lighting)
        node->TextureUntexturedColours();
}

// The cards' two render flags on a texture layer: trilinear filtering (the faces stay sharp as
// the camera moves away) and edge clamping (no texels of the far edge bleed into the border).
void SetTrilinear(irr::video::SMaterialLayer& layer)
{
    layer.TrilinearFilter = true;
}
void SetEdgeClamp(irr::video::SMaterialLayer& layer)
{
    layer.TextureWrapU = irr::video::ETC_CLAMP_TO_EDGE;
    layer.TextureWrapV = irr::video::ETC_CLAMP_TO_EDGE;
}

template <class Flag> void ForEachTextureLayer(irr::scene::ISceneNode* node, Flag flag)
{
    for (irr::u32 m = 0; m < node->getMaterialCount(); ++m)
        for (irr::u32 layer = 0; layer < irr::video::MATERIAL_MAX_TEXTURES; ++layer)
            flag(node->getMaterial(m).TextureLayer[layer]);
}

// The material of a node whose first texture is named `fileName` (the file part of its path), or -1.
int32_t MaterialWithTexture(irr::scene::ISceneNode* node, const char* fileName)
{
    for (irr::u32 m = 0; node && m < node->getMaterialCount(); ++m)
    {
        irr::video::ITexture* texture = node->getMaterial(m).getTexture(0);
        if (!texture)
            continue;
        const irr::io::path& path = texture->getName().getPath();
        irr::s32 slash = path.findLast('/');
        if (std::strcmp(path.c_str() + (slash >= 0 ? slash + 1 : 0), fileName) == 0)
            return static_cast<int32_t>(m);
    }
    return -1;
}

// The card glows are turned 324 degrees about X and scaled 55 in the table's frame, where a card
// lies flat, 10.1 by 14.2 units. A camera-facing billboard takes neither the turn nor the scale
// (the engine draws billboards at their own size), so it would show as a speck half sunk in the
// cloth. Each glow becomes a flat rectangle instead, made so that the turn lays it on the cloth:
// it is tilted back by the turn and lifted a little above its origin, which puts it between the
// cloth and the face of a card lying at the same place, so the halo shows round the card and the
// card covers its middle. Its size is the picture's size over the design width, so that the halo
// fits the card at every screen size.
constexpr float kGlowTurn = 324;
constexpr float kGlowLift = 0.015f; // table units above the cloth at scale 55

irr::scene::IMesh* MakeGlowRectangle(CNode3D& glow)
{
    irr::video::ITexture* texture = glow.SceneNode()->getMaterial(0).getTexture(0);
    float pictureWidth = glow.billboardSize.Width * static_cast<float>(videoDevice.Width());
    float pictureHeight = glow.billboardSize.Height * static_cast<float>(videoDevice.Width());
    if (texture && (pictureWidth <= 0 || pictureHeight <= 0))
    {
        pictureWidth = static_cast<float>(texture->getOriginalSize().Width);
        pictureHeight = static_cast<float>(texture->getOriginalSize().Height);
    }
    float design = static_cast<float>(videoDevice.DesignWidth() > 0 ? videoDevice.DesignWidth() : 800);
    float halfWidth = pictureWidth / design / 2, halfHeight = pictureHeight / design / 2;
    float lift = kGlowLift / 55;

    irr::scene::SMeshBuffer* buffer = new irr::scene::SMeshBuffer();
    const irr::video::SColor white(255, 255, 255, 255);
    // the picture's top edge lies away from the player (+Y)
    buffer->Vertices.push_back(irr::video::S3DVertex(-halfWidth, halfHeight, lift, 0, 0, 1, white, 1, 0));
    buffer->Vertices.push_back(irr::video::S3DVertex(halfWidth, halfHeight, lift, 0, 0, 1, white, 0, 0));
    buffer->Vertices.push_back(irr::video::S3DVertex(halfWidth, -halfHeight, lift, 0, 0, 1, white, 0, 1));
    buffer->Vertices.push_back(irr::video::S3DVertex(-halfWidth, -halfHeight, lift, 0, 0, 1, white, 1, 1));
    for (irr::u16 index : {0, 1, 2, 0, 2, 3})
        buffer->Indices.push_back(index);
    buffer->recalculateBoundingBox();
    irr::scene::SMesh* mesh = new irr::scene::SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->drop();
    irr::core::matrix4 tiltBack;
    tiltBack.setRotationDegrees(irr::core::vector3df(360 - kGlowTurn, 0, 0));
    videoDevice.SceneManager()->getMeshManipulator()->transform(mesh, tiltBack);
    mesh->recalculateBoundingBox();
    return mesh;
}

// Puts a flat rectangle in the place of the glow's billboard, with the billboard's material.
void LayOnTable(CNode3D& glow, irr::scene::IMesh* rectangle)
{
    irr::scene::ISceneNode* billboard = glow.SceneNode();
    irr::scene::IMeshSceneNode* flat =
        videoDevice.SceneManager()->addMeshSceneNode(rectangle, billboard->getParent());
    if (!flat)
        return;
    flat->getMaterial(0) = billboard->getMaterial(0);
    flat->setMaterialFlag(irr::video::EMF_BACK_FACE_CULLING, false);
    flat->setName(billboard->getName());
    flat->setVisible(billboard->isVisible());
    billboard->remove();
    glow.node = flat;
    glow.shape = SHAPE_MODEL;
}

} // namespace

void PlaceScenery()
{
    CNode3D* table = mediaLibrary.GetNode("Table", 0);
    float tableHeight = 0;
    if (table)
    {
        table->Show();
        table->SetScale(irr::core::vector3df(0.5f));
        if (table->mesh && videoDevice.SceneManager())
        {
            // the model stands on its side: every buffer is turned up about X, then moved so that
            // the cloth lies at the origin
            irr::core::matrix4 turnAndMove;
            turnAndMove.setRotationDegrees(irr::core::vector3df(90, 0, 0));
            turnAndMove.setTranslation(irr::core::vector3df(1, 0, -35));
            irr::scene::IMesh* frame = table->mesh->getMesh(0);
            videoDevice.SceneManager()->getMeshManipulator()->transform(frame, turnAndMove);
            frame->setDirty();
            table->mesh->setBoundingBox(frame->getBoundingBox());
            irr::scene::ISceneNode* node = table->SceneNode();
            if (node && node->getType() == irr::scene::ESNT_ANIMATED_MESH)
                static_cast<irr::scene::IAnimatedMeshSceneNode*>(node)->setMesh(table->mesh);
            const irr::core::aabbox3df& box = frame->getBoundingBox();
            tableHeight = (box.MaxEdge.Z - box.MinEdge.Z) * table->GetScale().Z;
        }
        // after the mesh is set again, which brings back the model's own materials
        SetLighting(table, false);
        table->SetPosition(irr::core::vector3df(0, 0, 0));
    }
    if (CNode3D* seaBed = mediaLibrary.GetNode("SeaBed", 0))
    {
        seaBed->Show();
        SetLighting(seaBed, true);
        Place(seaBed, {0, 0, -tableHeight}, {90, 0, 180}, {0.067f, 0.065f, 0.045f});
    }
    if (CNode3D* chest = mediaLibrary.GetNode("PirateChest", 0))
    {
        chest->Show();
        SetLighting(chest, true);
        Place(chest, {77.8f, -1.3f, -10.7f}, {90, 0, 142}, irr::core::vector3df(0.1f));
    }
}

int32_t AnchorStartStep(int32_t pathSteps, int32_t previousStart)
{
    if (pathSteps <= 0)
        return 0;
    int32_t start = 0;
    do
        start = static_cast<int32_t>(engineCore.Random(static_cast<uint32_t>(pathSteps)));
    while (start == previousStart && pathSteps > 1);
    return start;
}

void PlaceAnchors()
{
    static const irr::core::vector3df positions[3] = {
        {24.9f, -67.299f, -17}, {-3.0f, -67.299f, -17}, {-30.9f, -67.299f, -17}};
    static const irr::core::vector3df rotations[3] = {{82, 0, 70}, {89, 0, 49}, {98, -15, 100}};
    int32_t previousStart = -1;
    for (int32_t i = 0; i < 3; ++i)
    {
        CNode3D* anchor = mediaLibrary.GetNode("Anchor", i);
        if (!anchor)
            continue;
        SetLighting(anchor, true);
        anchor->Show();
        Place(anchor, positions[i], rotations[i], irr::core::vector3df(0.044f));
        // a slow sway of five degrees either way on every axis, back and forth for ever
        const irr::core::vector3df& turn = rotations[i];
        const float from[3] = {turn.X - 5, turn.Y - 5, turn.Z - 5};
        const float to[3] = {turn.X + 5, turn.Y + 5, turn.Z + 5};
        float seconds = 8.0f + engineCore.RandomFloat(8.0f, 1000);
        CAnimation* sway = CreateAnimation(ANIM_ROTATE, from, to, seconds, false, true, true, 1);
        if (!sway)
            continue;
        // the path runs there and back: twice the samples
        previousStart = AnchorStartStep(static_cast<int32_t>(sway->samples.size() * 2), previousStart);
        sway->Skip(previousStart);
        anchor->Queue(sway);
    }
}

// The card faces whose texture has been asked for (made or failed), so that a face the engine
// cannot make is not tried again every frame.
static bool faceTried[std::size(cardTable)] = {};

// A card with a model whose face has not been asked for yet.
static bool FaceToMake(size_t i)
{
    return !cardTable[i].face && !faceTried[i] && cardTable[i].node;
}

void PlaceCards(bool withFaces)
{
    irr::scene::ISceneNode* table = TableNode();
    CNode3D* first = mediaLibrary.GetNode("Card", 0);
    int32_t faceMaterial = first ? MaterialWithTexture(first->SceneNode(), "Card-1.png") : -1;
    for (int32_t i = 0; i < 52; ++i)
    {
        faceTried[i] = false;
        CNode3D* card = mediaLibrary.GetNode("Card", i);
        irr::scene::ISceneNode* node = card ? card->SceneNode() : nullptr;
        if (!node)
            continue;
        card->SetScale(irr::core::vector3df(2.6f));
        ForEachTextureLayer(node,
                            [](irr::video::SMaterialLayer& layer)
                            {
                                SetTrilinear(layer);
                                SetEdgeClamp(layer);
                            });
        cardTable[i] = SCardRecord{card, nullptr, faceMaterial};
        if (withFaces)
            CardFace(i);
        if (table)
            node->setParent(table);
        SetLighting(card, false);
    }
}

void PlaceCardGlows()
{
    irr::scene::ISceneNode* table = TableNode();
    irr::scene::IMesh* rectangle = nullptr;
    for (int32_t i = 0; i < 5; ++i)
    {
        CNode3D* glow = mediaLibrary.GetNode("CardGlow", i);
        if (!glow || !glow->SceneNode())
            continue;
        if (glow->shape == SHAPE_BILLBOARD)
        {
            if (!rectangle)
                rectangle = MakeGlowRectangle(*glow);
            LayOnTable(*glow, rectangle);
        }
        glow->Hide();
        if (i == 0)
            glow->SetPosition(irr::core::vector3df(5.25f, -21.6f, 0));
        glow->SetRotation(irr::core::vector3df(kGlowTurn, 0, 0));
        SetLighting(glow, false);
        ForEachTextureLayer(glow->SceneNode(), SetEdgeClamp);
        if (table)
            glow->SceneNode()->setParent(table);
        glow->SetScale(irr::core::vector3df(55));
    }
    if (rectangle)
        rectangle->drop();
}

void StyleTexts()
{
    constexpr uint32_t kNone = 0;
    static const struct
    {
        const char* font;
        int32_t size;
        uint32_t fill; // 0: the default
        uint32_t shadow;
        int32_t shadowX, shadowY;
        uint32_t outline;
        int32_t outlineX, outlineY;
        uint32_t gradientFrom, gradientTo;
    } styles[] = {
        {"BankCreditText#Font", 64, kNone, 0xFF000000, 8, 6, 0xFFFFFFFF, 1, 1, 0xFF9ACD32, 0xFF4169E1},
        {"Speech#Font", 32, 0xFF000000, kNone, 0, 0, kNone, 0, 0, kNone, kNone},
        {"BankCredit#Font", 56, 0xFFFFFFFF, kNone, 0, 0, 0xFF000000, 2, 2, kNone, kNone},
        {"OptionButtons#Font", 72, kNone, 0xFF000000, 10, 8, 0xFFFFFFFF, 2, 2, 0xFFFFFF00, 0xFFFF0000},
        {"BettingChips#Font", 48, kNone, kNone, 0, 0, 0xFF000000, 1, 1, 0xFF90EE90, 0xFFFFFFFF},
        {"EnterName#Font", 96, 0xFFFFFFFF, kNone, 0, 0, 0xFF000000, 2, 2, kNone, kNone},
    };
    for (const auto& style : styles)
    {
        CText2D* text = mediaLibrary.GetText(style.font, 0);
        if (!text)
            continue;
        text->size = style.size;
        if (style.fill != kNone)
            text->fillColour = style.fill;
        if (style.shadow != kNone)
        {
            text->shadow = true;
            text->shadowColour = style.shadow;
            text->shadowDX = style.shadowX;
            text->shadowDY = style.shadowY;
        }
        if (style.outline != kNone)
        {
            text->outline = true;
            text->outlineColour = style.outline;
            text->outlineDX = style.outlineX;
            text->outlineDY = style.outlineY;
        }
        if (style.gradientFrom != kNone)
        {
            text->gradient = true;
            text->gradientFrom = style.gradientFrom;
            text->gradientTo = style.gradientTo;
            text->gradientMode = 4; // vertical
        }
        text->centreHorizontally = true;
        text->centreVertically = true;
    }
}

void MakeDimmer()
{
    if (CImage2D* dimmer = mediaLibrary.GetImage("FSAlpha", 0))
    {
        int32_t pitch = 0;
        if (dimmer->MakeBlank(800, 600))
            if (uint32_t* pixels = dimmer->LockPixels(pitch))
            {
                for (int32_t row = 0; row < 600; ++row)
                    for (int32_t column = 0; column < 800; ++column)
                        pixels[static_cast<size_t>(row) * static_cast<size_t>(pitch) + column] = 0x6F000000;
                dimmer->SetHasAlpha(true);
                dimmer->UnlockPixels();
            }
    }
}

void PrepareScreenItems()
{
    if (CImage2D* quit = mediaLibrary.GetImage("QuitButton", 0))
    {
        if (CText2D* font = mediaLibrary.GetText("OptionButtons#Font", 0))
            font->PrintFit(*quit, -1, 35, "QUIT");
        quit->Hide();
    }
    if (CImage2D* round = mediaLibrary.GetImage("RoundNumber", 0))
        round->SetAnchor(ANCHOR_LEFT, round->AnchorY());
    if (CImage2D* blinds = mediaLibrary.GetImage("Blinds", 0))
        blinds->SetAnchor(ANCHOR_RIGHT, blinds->AnchorY());
}

} // namespace SceneParts

irr::video::ITexture* CardFace(int32_t i)
{
    if (i < 0 || static_cast<size_t>(i) >= std::size(cardTable))
        return nullptr;
    SCardRecord& record = cardTable[i];
    if (!SceneParts::FaceToMake(i))
        return record.face;
    SceneParts::faceTried[i] = true;
    char faceName[64];
    std::snprintf(faceName, sizeof faceName, "data.qpk::Card-%d.png", i + 1);
    irr::video::ITexture* face = LoadMediaTexture(faceName);
    irr::scene::ISceneNode* node = record.node->SceneNode();
    if (face && node && record.faceMaterial >= 0 &&
        static_cast<irr::u32>(record.faceMaterial) < node->getMaterialCount())
        node->getMaterial(static_cast<irr::u32>(record.faceMaterial)).setTexture(0, face);
    record.face = face;
    return face;
}

bool MakeCardFaces(int32_t most)
{
    for (int32_t i = 0; static_cast<size_t>(i) < std::size(cardTable); ++i)
    {
        if (!SceneParts::FaceToMake(i))
            continue;
        if (most-- <= 0)
            return false;
        CardFace(i);
    }
    return true;
}
