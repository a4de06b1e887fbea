#include "screens/SceneSetUp.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "app/EngineCore.h"
#include "app/Inputs.h"
#include "app/VideoDevice.h"
#include "screens/Bubbles.h"
#include "screens/MediaTable.h"
#include "screens/SceneSetUp_parts.h"
#include "media/Animation.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/Node3D.h"
#include "media/SceneState.h"

namespace
{

constexpr const char* kLoadingPicture = "Texpack.tid>>Pellmark Logo - 800x600.png";

CImage2D* loadingPicture = nullptr;
// The bubbles take part in the loading screen once their pictures and sounds are loaded.
bool bubblesPending = true;
// The set-up left the screen dimmer for later.
bool dimmerPending = false;

// The scene's lights, the group "General".
struct SSceneLight
{
    const char* name;
    irr::core::vector3df position;
    float radius;
    bool furtherParameters; // the outer and inner cone angles 190 and 73
};
const SSceneLight kGeneralLights[] = {
    {"Anchors", {0, -68, 0}, 200, false},
    {"SeaBed", {0, -33, 10}, 508, true},
    {"Table", {0, 0, 0}, 100, true},
};
std::vector<irr::scene::ILightSceneNode*> generalGroup;
uint32_t lightsGeneration = 0; // the video device the lights were added to

void AddGeneralLights()
{
    irr::scene::ISceneManager* scene = videoDevice.SceneManager();
    if (!scene)
        return;
    lightsGeneration = videoDevice.Generation();
    for (const SSceneLight& light : kGeneralLights)
    {
        irr::scene::ILightSceneNode* made =
            scene->addLightSceneNode(nullptr, light.position, irr::video::SColorf(1, 1, 1), light.radius);
        if (!made)
            continue;
        made->setName(light.name);
        made->setVisible(false);
        irr::video::SLight& data = made->getLightData();
        data.SpecularColor = irr::video::SColorf(0, 0, 0, 1);
        if (light.furtherParameters)
        {
            data.OuterCone = 190;
            data.InnerCone = 73;
        }
        generalGroup.push_back(made);
    }
}

void SwitchLightGroup(bool on)
{
    for (irr::scene::ILightSceneNode* light : generalGroup)
        light->setVisible(on);
}

void RemoveLights()
{
    // lights of a device that has been shut down went with it
    if (videoDevice.SceneManager() && lightsGeneration == videoDevice.Generation())
        for (irr::scene::ILightSceneNode* light : generalGroup)
            light->remove();
    generalGroup.clear();
}

// The bubbles are shown on whatever layer the screens show: they move from the layer the media
// table names into the list drawn on every layer.
void ShowBubblesOnEveryLayer()
{
    for (int32_t i = 0;; ++i)
    {
        CImage2D* bubble = mediaLibrary.GetImage("Bubbles", i);
        if (!bubble)
            break;
        bubble->Unregister(-1);
        videoDevice.AddToAllLayers(bubble);
    }
}

// One frame of the loading screen, unless the frame cap would hold the load up.
void DrawLoadingFrame()
{
    if (videoDevice.FrameWouldWait())
        return;
    videoDevice.BeginFrame();
    videoDevice.EndFrame();
    inputs.ClearFrameEvents();
}

const SMediaEntry* sceneMediaTable = gameMediaTable;

bool FailLoading()
{
    engineCore.LogError("InitialiseGameScene", "Unable to load game media library");
    engineCore.quitRequested = true;
    delete loadingPicture;
    loadingPicture = nullptr;
    mediaLibrary.SetProgressCallback(nullptr);
    // what did load (texts always do) goes now: the game loop leaves without a teardown
    TearDownTableScene();
    return false;
}

} // namespace

void OnLoadingProgress()
{
    if (bubblesPending)
    {
        bubbleSwitches.on = true;
        StartBubbleBurst(2.0f);
        if (!mediaLibrary.Get("Bubbles", 63).Empty() && !mediaLibrary.Get("Bubble#Sounds", 3).Empty())
        {
            bubblesPending = false;
            ShowBubblesOnEveryLayer();
        }
        return;
    }
    DrawLoadingFrame();
}

void UseSceneMediaTable(const SMediaEntry* table)
{
    sceneMediaTable = table ? table : gameMediaTable;
}

bool SetUpTableScene(bool menuFirst)
{
    // the bubbles run after every frame from now on (added once, however often the scene is built)
    if (!videoDevice.TogglePostFrameCallback(UpdateBubbles))
        videoDevice.TogglePostFrameCallback(UpdateBubbles);
    videoDevice.SetBackground(0, 0, 0);

    loadingPicture = new CImage2D(kLoadingPicture, mediaLibrary.ArchivePassword());
    loadingPicture->SetPosition(400, 300);
    loadingPicture->Show();
    loadingPicture->Register(1);

    if (irr::scene::ICameraSceneNode* camera = videoDevice.Camera())
    {
        camera->setPosition(irr::core::vector3df(0, -104.689f, 11.8f));
        camera->setTarget(irr::core::vector3df(0, 0, 0));
    }
    AddGeneralLights();
    SwitchLightGroup(true);

    mediaLibrary.SetProgressCallback([](int32_t) { OnLoadingProgress(); });
    int32_t created = mediaLibrary.Load(sceneMediaTable, false);
    mediaLibrary.SetProgressCallback(nullptr);
    // A missing archive still counts its pictures and sounds: on a 3D device a scene without the
    // table model, which every card is put on, is a failed load too.
    if (created <= 0 || (videoDevice.Is3D() && !mediaLibrary.GetNode("Table", 0)))
        return FailLoading();
    ShowBubblesOnEveryLayer();

    SceneParts::PlaceScenery();
    SceneParts::PlaceAnchors();
    SceneParts::PlaceCards(!menuFirst);
    SceneParts::PlaceCardGlows();
    SceneParts::StyleTexts();
    dimmerPending = menuFirst;
    if (!dimmerPending)
        SceneParts::MakeDimmer();
    SceneParts::PrepareScreenItems();

    delete loadingPicture;
    loadingPicture = nullptr;
    return true;
}

void FinishTableScene()
{
    MakeCardFaces(static_cast<int32_t>(std::size(cardTable)));
    if (dimmerPending)
        SceneParts::MakeDimmer();
    dimmerPending = false;
}

void TearDownTableScene()
{
    for (const SMediaInstance& instance : mediaLibrary.Instances())
    {
        if (instance.object.image)
            instance.object.image->Hide();
        if (instance.object.node)
            instance.object.node->Hide();
    }
    irr::scene::IAnimatedMesh* tableMesh = nullptr;
    if (CNode3D* table = mediaLibrary.GetNode("Table", 0); table && table->SceneNode())
        tableMesh = table->mesh;
    mediaLibrary.Clear();
    // the table's mesh was turned and moved in place: the next scene loads it afresh
    if (tableMesh && videoDevice.SceneManager())
        videoDevice.SceneManager()->getMeshCache()->removeMesh(tableMesh);
    for (SCardRecord& card : cardTable)
        card = SCardRecord();
    RemoveLights();
    // off the post-frame list (a toggle that added it takes it off again)
    if (videoDevice.TogglePostFrameCallback(UpdateBubbles))
        videoDevice.TogglePostFrameCallback(UpdateBubbles);
    ResetBubbles();
    bubbleSwitches = SBubbleSwitches();
    bubblesPending = true;
    dimmerPending = false;
}
