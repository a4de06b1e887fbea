// tidewick-media-preview: renders the table scene from the staged media set with the software
// renderer, as the scene set-up places it, and writes one picture per camera of the game (menu,
// name entry, table, prize). It lets an artist check the models' sizes and the textures' way up
// without the game; the game itself never runs it.
#include <irrlicht.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace irr;

namespace
{

const char* const kUsage =
    "usage: tidewick-media-preview STAGEDIR OUTDIR\n\n"
    "Loads the models and textures of the staged media set (STAGEDIR/qpk) and writes\n"
    "OUTDIR/preview-menu.png, -name.png, -table.png and -prize.png: the scene seen from the\n"
    "four cameras of the game, with a hand dealt and two cards glowing; and -low.png, a view\n"
    "from beside the table near the sea bed.\n";

struct SShot
{
    const char* name;       // picture name part
    core::vector3df camera; // camera position; every camera looks at the origin
};

// Returns null after reporting the path on stderr, so callers test the result before using it. The
// scene manager owns the node and caches the mesh by path: repeated calls for the anchors and
// cards share one mesh, while each node keeps its own copy of the materials.
scene::IAnimatedMeshSceneNode* AddModel(scene::ISceneManager* smgr, const std::string& path)
{
    scene::IAnimatedMesh* mesh = smgr->getMesh(path.c_str());
    if (!mesh)
    {
        std::fprintf(stderr, "tidewick-media-preview: cannot load \"%s\"\n", path.c_str());
        return nullptr;
    }
    return smgr->addAnimatedMeshSceneNode(mesh);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Exit status 2 means wrong arguments; 1 means a model failed to load, no device could be made
    // or a picture was not written.
    if (argc != 3)
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The trailing slash matters because file names are appended directly: "media" gives
    // "media/qpk/card.3ds".
    const std::string stage = std::string(argv[1]) + "/qpk/";
    const std::string out = argv[2];

    SIrrlichtCreationParameters params;
    // The software renderer on a console device needs neither a window nor an X server.
    params.DriverType = video::EDT_BURNINGSVIDEO;
    params.DeviceType = EIDT_CONSOLE;
    params.WindowSize = core::dimension2d<u32>(800, 600);
    // the console device draws its picture as text on stdout; nobody wants to read that
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    IrrlichtDevice* device = createDeviceEx(params);
    if (!device)
    {
        std::fprintf(stderr, "tidewick-media-preview: no software renderer\n");
        return 1;
    }
    device->getLogger()->setLogLevel(ELL_WARNING);
    video::IVideoDriver* driver = device->getVideoDriver();
    scene::ISceneManager* smgr = device->getSceneManager();

    scene::IAnimatedMeshSceneNode* table = AddModel(smgr, stage + "PokerTable.3ds");
    scene::IAnimatedMeshSceneNode* seabed = AddModel(smgr, stage + "seabed.x");
    scene::IAnimatedMeshSceneNode* chest = AddModel(smgr, stage + "pirateChest.x");
    if (!table || !seabed || !chest)
        return 1;

    // table: buffers turned 90 degrees about X, then moved by (1, 0, -35); scale 0.5; unlit
    core::matrix4 turnAndMove;
    // The turn takes (x, y, z) to (x, -z, y) and the translation is added afterwards, unrotated:
    // (0, 10, 0) becomes (0, 0, 10), then (1, 0, -25). Baking this into the vertices rather than
    // the node keeps it out of the frame that the table's children are placed in.
    turnAndMove.setRotationDegrees(core::vector3df(90, 0, 0));
    turnAndMove.setTranslation(core::vector3df(1, 0, -35));
    smgr->getMeshManipulator()->transform(table->getMesh(), turnAndMove);
    table->getMesh()->getMesh(0)->setDirty();
    // Setting the same mesh again makes the node take over the changed bounding box. It also
    // copies the mesh's materials afresh, so the lighting flag has to be cleared after this call.
    table->setMesh(table->getMesh());
    table->setScale(core::vector3df(0.5f));
    table->setMaterialFlag(video::EMF_LIGHTING, false);
    const core::aabbox3df box = table->getMesh()->getBoundingBox();
    // The box is in mesh units, hence the factor 0.5 of the node's scale. An extent of 60 along Z
    // gives 30, which puts the sea bed at z = -30.
    const float height = (box.MaxEdge.Z - box.MinEdge.Z) * 0.5f;

    seabed->setRotation(core::vector3df(90, 0, 180));
    seabed->setPosition(core::vector3df(0, 0, -height));
    // Scale acts on the mesh's own axes before the rotation. After the 90 degree turn about X the
    // mesh's Y is vertical, so 0.065 sets the height of the relief and 0.045 a horizontal extent.
    seabed->setScale(core::vector3df(0.067f, 0.065f, 0.045f));
    chest->setRotation(core::vector3df(90, 0, 142));
    chest->setPosition(core::vector3df(77.8f, -1.3f, -10.7f));
    chest->setScale(core::vector3df(0.1f));

    const core::vector3df anchorAt[3] = {
        {24.9f, -67.299f, -17}, {-3.0f, -67.299f, -17}, {-30.9f, -67.299f, -17}};
    const core::vector3df anchorTurn[3] = {{82, 0, 70}, {89, 0, 49}, {98, -15, 100}};
    for (int i = 0; i < 3; ++i)
    {
        scene::IAnimatedMeshSceneNode* anchor = AddModel(smgr, stage + "anchor.x");
        if (!anchor)
            return 1;
        anchor->setPosition(anchorAt[i]);
        anchor->setRotation(anchorTurn[i]);
        anchor->setScale(core::vector3df(0.044f));
    }

    // a hand in progress: two hole cards each, the flop and the turn, the rest in the deck row
    struct SCard
    {
        int picture; // face number 1..52
        float x, y;  // table frame
        bool faceUp;
    };
    // Positions are in the table's frame and are halved by its scale: x = 5.25 ends up at 2.625 in
    // the world.
    const SCard hand[] = {{1, 5.25f, -21.6f, true},   {23, -6.45f, -21.6f, true}, {40, 5.25f, 20.0f, false},
                          {13, -6.45f, 20.0f, false}, {27, 22.62f, -1.6f, true},  {38, 11.32f, -1.6f, true},
                          {52, -0.48f, -1.6f, true},  {10, -11.8f, -1.6f, true},  {5, 51.5f, 15.05f, false}};
    // Makes an unlit card showing the given face, or returns null when the model cannot be loaded.
    // The node starts under the scene root; the caller chooses parent and placement.
    auto addCard = [&](int picture) -> scene::IAnimatedMeshSceneNode*
    {
        scene::IAnimatedMeshSceneNode* card = AddModel(smgr, stage + "card.3ds");
        if (!card)
            return nullptr;
        card->setMaterialFlag(video::EMF_LIGHTING, false);
        const std::string face = stage + "Card-" + std::to_string(picture) + ".png";
        for (u32 m = 0; m < card->getMaterialCount(); ++m)
        {
            video::ITexture* tex = card->getMaterial(m).getTexture(0);
            // Only the material that carries the model's built-in face picture is replaced; the
            // others keep their textures. The ".png" in the search text stops "Card-10.png" from
            // matching, and find gives -1 when there is no match.
            if (tex && core::stringc(tex->getName().getPath()).find("Card-1.png") >= 0)
                card->getMaterial(m).setTexture(0, driver->getTexture(face.c_str()));
        }
        return card;
    };
    for (const SCard& c : hand)
    {
        scene::IAnimatedMeshSceneNode* card = addCard(c.picture);
        if (!card)
            return 1;
        // As a child of the table the card inherits its 0.5 scale, so 2.6 here is 1.3 in the
        // world.
        card->setParent(table);
        card->setScale(core::vector3df(2.6f));
        card->setPosition(core::vector3df(c.x, c.y, 0));
        card->setRotation(core::vector3df(0, c.faceUp ? 180.f : 0.f, 0));
    }
    // the menu's three cards, standing before its camera
    const core::vector3df menuAt[3] = {{7.6f, -95, 6.1f}, {7.0f, -95, 5.9f}, {6.3f, -95, 5.6f}};
    const core::vector3df menuTurn[3] = {{92, -17, -188}, {89, 0, -190}, {89, 11, -188}};
    for (int i = 0; i < 3; ++i)
    {
        // Gives faces 13, 26 and 39, the last of each block of thirteen. These cards stay in world
        // coordinates at y = -95, about 9.7 in front of the menu camera at y = -104.689. The other
        // cameras stand beyond them and look away, so the cards can remain in the scene for every
        // shot.
        scene::IAnimatedMeshSceneNode* card = addCard(1 + 13 * i + 12);
        if (!card)
            return 1;
        card->setPosition(menuAt[i]);
        card->setRotation(menuTurn[i]);
    }
    for (int i = 0; i < 2; ++i)
    {
        // The glows repeat the table-frame positions of faces 1 and 27 in the hand above; moving
        // either card means changing the numbers here too.
        scene::IBillboardSceneNode* glow =
            smgr->addBillboardSceneNode(table, core::dimension2df(256.f / 800.f, 256.f / 800.f),
                                        core::vector3df(i == 0 ? 5.25f : 22.62f, i == 0 ? -21.6f : -1.6f, 0));
        glow->setMaterialTexture(0, driver->getTexture((stage + "card glow.tga").c_str()));
        glow->setMaterialType(video::EMT_TRANSPARENT_ALPHA_CHANNEL);
        glow->setMaterialFlag(video::EMF_LIGHTING, false);
        glow->setScale(core::vector3df(55));
    }

    // The last argument is the light's radius. Table, cards and glows have lighting switched off,
    // so these lights affect only the sea bed, chest and anchors.
    smgr->addLightSceneNode(nullptr, core::vector3df(0, -68, 0), video::SColorf(1, 1, 1), 200);
    smgr->addLightSceneNode(nullptr, core::vector3df(0, -33, 10), video::SColorf(1, 1, 1), 508);
    smgr->addLightSceneNode(nullptr, core::vector3df(0, 0, 0), video::SColorf(1, 1, 1), 100);

    scene::ICameraSceneNode* camera = smgr->addCameraSceneNode();
    // The scene is Z-up. The default Y-up vector would lie almost along the line of sight of the
    // menu camera, leaving its roll poorly defined.
    camera->setUpVector(core::vector3df(0, 0, 1));
    camera->setTarget(core::vector3df(0, 0, 0));

    const SShot shots[] = {{"menu", {0, -104.689f, 11.8f}},
                           {"name", {0, -64.689f, 11.8f}},
                           {"table", {0, -17.689f, 23.8f}},
                           {"prize", {0, -57.689f, 12.8f}},
                           {"low", {30, -45, -8}}};
    // A failed picture is counted rather than ending the run, so the remaining shots are still
    // attempted.
    int failures = 0;
    for (const SShot& shot : shots)
    {
        camera->setPosition(shot.camera);
        camera->setTarget(core::vector3df(0, 0, 0));
        driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
        smgr->drawAll();
        driver->endScene();
        // The software renderer's back buffer still holds the picture after endScene. The returned
        // image belongs to the caller and is dropped below, whether or not it could be written.
        video::IImage* image = driver->createScreenShot();
        const std::string path = out + "/preview-" + shot.name + ".png";
        if (!image || !driver->writeImageToFile(image, path.c_str()))
        {
            std::fprintf(stderr, "tidewick-media-preview: cannot write \"%s\"\n", path.c_str());
            ++failures;
        }
        if (image)
            image->drop();
    }
    // Dropping the device also releases the scene and its textures, so no node or driver pointer
    // may be used after this.
    device->drop();
    return failures == 0 ? 0 : 1;
}
