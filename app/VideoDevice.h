// The video device: the engine's one display object. It owns the window, the rendering device
// (an Irrlicht 3D device for drivers 4 to 9, a Display2D window for the 2D drivers 1 to 3), the
// default camera, the display lists the frame loop walks, the status text item and the scaling
// from the 800 x 600 design space to the device. Its frame functions (BeginFrame / EndFrame,
// VideoDevice_frame.cpp) bracket every pass of every screen loop.
//
// One global instance, `videoDevice`; created by CreateGameEnvironment, shut down by the engine
// run. Main thread only.
//
// Rendering back ends of the 3D rows. Direct3D 9 and 8 do not exist on Linux, so those rows fail
// to create and driver 4 lands on OpenGL (a window under X). The environment variable
// TIDEWICK_VIDEO chooses another back end for the OpenGL row, for tests and tools:
//   TIDEWICK_VIDEO=burnings  Irrlicht's software renderer on a console device: no X server,
//                            nothing shown, pictures read back with Screenshot();
//   TIDEWICK_VIDEO=null      the null driver: nothing drawn, textures have no pixels.
// Unset (the product) means the OpenGL window. Code can also choose one with SetBackend before
// Create.
// TIDEWICK_STILL_SCENE=0 draws every frame in full even where a screen keeps its scene still.
#pragma once

#include <cstdint>

#include "platform/IrrlichtHeaders.h"

#include "app/DisplayItem.h"
#include "app/DisplayLists.h"
#include "app/StillScene.h"
#include "app/VideoConfig.h"

class Display2D;

using PostFrameCallback = bool (*)(); // false removes it from the list
using ListenerUpdate = void (*)(float x, float y, float z);
using DeviceCreatedHook = void (*)(irr::IrrlichtDevice* device);
using FrameRateHook = void (*)(int32_t framesPerSecond);

enum EVideoBackend : int32_t
{
    BACKEND_FROM_ENVIRONMENT = 0, // TIDEWICK_VIDEO decides; OpenGL when unset
    BACKEND_OPENGL,               // a window with OpenGL
    BACKEND_BURNINGS,             // software renderer, no window
    BACKEND_NULL,                 // draws nothing
};

// How a device is made, beside its driver number and sizes.
struct SDeviceOptions
{
    bool fullscreen = false;
    int32_t reserved = 0; // not read
    bool antiAlias = false;
    bool stencilBuffer = false;
    bool placeWindow = true;                 // place the window from "Window Coords" (windowed)
    const SScreenRect* parentRect = nullptr; // a bare pop-up window exactly covering this rectangle
    bool quitOnFailure = true;               // set the quit flag when the device cannot be made
};

class CVideoDevice
{
public:
    static constexpr int32_t kLayerCount = 32;
    static constexpr int32_t kPostFrameCapacity = 64;

    CVideoDevice();
    ~CVideoDevice();

    // Creates the device for a driver number (1-3 2D, 4-9 3D; see the driver table) after shutting
    // down any existing one. On failure sets the quit flag (unless the options say not to: the
    // automatic choice follows its 3D attempt with a 2D one) and returns false.
    bool Create(int32_t driverNumber, int32_t deviceWidth, int32_t deviceHeight, int32_t bitsPerPixel,
                const SDeviceOptions& options);
    // Create with no anti-alias, no stencil buffer, window placement on and no parent rectangle.
    bool CreateSimple(int32_t driverNumber, int32_t deviceWidth, int32_t deviceHeight, int32_t bitsPerPixel,
                      bool fullscreenMode, int32_t reserved);
    void SetDesignSize(int32_t designW, int32_t designH);
    // Stores "Window Coords", empties the display layers and releases the device. Returns true.
    bool Shutdown();

    bool Is3D() const { return driver >= 4 && driver <= 9; }
    bool Is2D() const { return driver >= 1 && driver <= 3; }
    // Texture mip-map creation on the 3D device (the environment creation switches it).
    void SetMipMaps(bool on);
    // Shows or hides the mouse pointer over the window.
    void ShowCursor(bool show);

    // Frame functions (VideoDevice_frame.cpp).
    bool BeginFrame();
    bool EndFrame();
    // Adds the callback (true) or, when it is already listed, removes it (false).
    bool TogglePostFrameCallback(PostFrameCallback callback);
    // Sets the frame rate cap and its configured copy (frames per second; 0 = no cap).
    void SetFrameRate(int32_t framesPerSecond);

    // Draws a placed picture (the display items' draw operation).
    void DrawPicture(IDisplayItem& item, const SImagePlacement& placement);

    // Display lists. An item registers in layer 0..31 or, with a negative layer, in all of them
    // (false when a layer is full or already holds it, or there is no such layer); unregistering
    // likewise. ForgetItem takes an item out of every list (layers, all-layers list, overlay).
    bool RegisterItem(IDisplayItem* item, int32_t layer);
    void UnregisterItem(IDisplayItem* item, int32_t layer);
    void ForgetItem(IDisplayItem* item);
    // Copy of the last drawn frame (3D: before it is presented); the caller drops it. Null when
    // there is no device.
    irr::video::IImage* Screenshot();
    bool SaveScreenshot(const char* fileName);
    // Keeps a copy of the next frame as it is presented (the OpenGL window can only be read
    // before it is presented); Screenshot() then returns it.
    void CaptureNextFrame() { captureNextFrame = true; }

    // Picture textures: a blank texture of the given size (ARGB) named `name`, or null.
    irr::video::ITexture* CreateTexture(const char* name, int32_t textureWidth, int32_t textureHeight);
    void RemoveTexture(irr::video::ITexture* texture, uint32_t textureGeneration);
    // The Irrlicht device used to decode pictures and open files: the 3D device, or a null device
    // kept for the 2D drivers and for a program without a device.
    irr::IrrlichtDevice* FileDevice();

    // The back end the OpenGL row is to run on, read by the next Create (BACKEND_FROM_ENVIRONMENT:
    // TIDEWICK_VIDEO decides).
    void SetBackend(EVideoBackend wanted) { backend = wanted; }
    // The colour BeginFrame clears to (a device sets its own when it is created).
    void SetBackground(uint8_t red, uint8_t green, uint8_t blue)
    {
        background[0] = red;
        background[1] = green;
        background[2] = blue;
    }
    // Shows display layer 0..31 from the next frame on.
    void ShowLayer(int32_t layer) { currentLayer = layer; }
    // Adds an item to the list shown on every layer (false when it is full or holds it already);
    // ForgetItem takes it out.
    bool AddToAllLayers(IDisplayItem* item) { return allLayers.Append(item); }
    // The 3D nodes the frame loop blinks and calls back: a node registers again (to the end of the
    // list) whenever it takes a model or a shape, and leaves when it is cleared.
    void RegisterNode(IFrameItem* node)
    {
        nodes.Remove(node);
        nodes.Append(node);
    }
    void UnregisterNode(IFrameItem* node) { nodes.Remove(node); }

    // Forgets a frame left open or closing (a run that stopped inside one): the next BeginFrame
    // opens a new one.
    void AbandonFrame() { frameOpen = frameClosing = false; }
    // Forgets the frame cap's deadlines (after the clock was swapped for another): the next
    // EndFrame holds nothing back and shows the status mark.
    void RestartFrameClock() { nextFrameDeadline = nextSecondDeadline = 0; }
    // True when the frame cap would hold back a frame that ended now.
    bool FrameWouldWait() const;
    // Empties the post-frame callback list.
    void ClearPostFrameCallbacks() { postFrameCount = 0; }

    // Hooks wired by the engine (null: none).
    // The 3D sound listener: moved to the camera when it moves (audio device).
    void SetListenerUpdate(ListenerUpdate update) { listenerUpdate = update; }
    // Makes the status item of every device created (it is deleted at shutdown); left null there
    // is none. A text is printed into it only when it differs from the last one.
    void SetStatusTextMaker(StatusTextMaker maker) { makeStatusText = maker; }
    // Called with every Irrlicht device the video device makes (the 3D device, and the file device
    // of the 2D drivers): the engine attaches its archive file reader there.
    void SetOnDeviceCreated(DeviceCreatedHook hook) { onDeviceCreated = hook; }
    // Told every frame rate cap above 0 that is set (animations are sampled for it).
    void SetOnFrameRateSet(FrameRateHook hook) { onFrameRateSet = hook; }

    // What the device state below holds.
    int32_t Driver() const { return driver; }
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    const char* DriverName() const { return driverName; }
    EVideoBackend BackendInUse() const { return backendInUse; }
    uint32_t Generation() const { return generation; }
    irr::IrrlichtDevice* Device() const { return device; }
    irr::video::IVideoDriver* VideoDriver() const { return videoDriver; }
    irr::scene::ISceneManager* SceneManager() const { return sceneManager; }
    irr::scene::ICameraSceneNode* Camera() const { return camera; }
    Display2D* Display() const { return display; }
    int32_t DesignWidth() const { return designWidth; }
    int32_t DesignHeight() const { return designHeight; }
    float ScaleX() const { return scaleX; }
    float ScaleY() const { return scaleY; }
    float InverseScaleX() const { return inverseScaleX; }
    float InverseScaleY() const { return inverseScaleY; }
    bool ScalingActive() const { return scalingActive; }
    irr::video::SColor BackgroundColour() const
    {
        return irr::video::SColor(255, background[0], background[1], background[2]);
    }
    IStatusText* StatusText() const { return statusText; }
    const CItemList<IDisplayItem>& Layer(int32_t layer) const { return layers[layer]; }
    const CItemList<IDisplayItem>& AllLayers() const { return allLayers; }
    const CItemList<IDisplayItem>& Overlay() const { return overlay; }
    const CItemList<IFrameItem>& Nodes() const { return nodes; }
    int32_t CurrentLayer() const { return currentLayer; }
    int64_t NextSecondDeadline() const { return nextSecondDeadline; }
    int32_t PostFrameCallbackCount() const { return postFrameCount; }

    // Set by a screen whose camera rests while a few models move: the OpenGL window then keeps
    // the still part of the scene as a picture and draws only the moving models over it.
    void KeepStillScene(bool on) { keepStillScene = on; }
    // The kept picture and what the last frame drew from it (tests and benchmarks read it).
    CStillScene& StillScene() { return stillScene; }

private:
    // Device state (sizes in device pixels), read through the accessors above.
    int32_t width = 0, height = 0; // device size, device pixels
    char driverName[64] = {};      // "OpenGL 32bpp", "DXDD", ...
    EVideoBackend backend = BACKEND_FROM_ENVIRONMENT;
    EVideoBackend backendInUse = BACKEND_FROM_ENVIRONMENT; // what the 3D row actually runs on
    irr::IrrlichtDevice* device = nullptr;
    irr::video::IVideoDriver* videoDriver = nullptr;
    irr::scene::ICameraSceneNode* camera = nullptr;
    float scaleX = 1, scaleY = 1;               // device / design
    float inverseScaleX = 1, inverseScaleY = 1; // design / device
    uint8_t background[3] = {75, 75, 255};      // red, green, blue cleared to by BeginFrame
    CItemList<IDisplayItem> layers[kLayerCount];
    CItemList<IDisplayItem> allLayers; // shown on every layer
    CItemList<IDisplayItem> overlay;   // the engine's own overlay items
    int32_t currentLayer = 1;          // the display layer shown
    bool captureNextFrame = false;     // see CaptureNextFrame

    bool keepStillScene = false; // see KeepStillScene
    CStillScene stillScene;

    bool Create2D(int32_t driverNumber, int32_t deviceWidth, int32_t deviceHeight, int32_t bitsPerPixel,
                  const SDeviceOptions& options);
    bool Create3D(int32_t driverNumber, int32_t deviceWidth, int32_t deviceHeight, int32_t bitsPerPixel,
                  const SDeviceOptions& options);
    irr::IrrlichtDevice* MakeDevice(irr::SIrrlichtCreationParameters& parameters);
    void AdoptDevice(irr::IrrlichtDevice* made, EVideoBackend inUse);
    void PlaceWindow(bool rule3D);
    void Begin2DPass();
    bool DrawImageList(CItemList<IDisplayItem>& list, int32_t pass);
    bool RunNodes();
    bool DrawLayers();
    void RunPostFrameCallbacks();
    void MoveListener();
    void HoldFrameRate();
    bool Present();

    void CaptureFrame();
    void ShowStatus(const char* text);

    // Device state (sizes in device pixels).
    int32_t driver = 0; // driver number in use; 0 = none
    int32_t bits = 0;   // bits per pixel
    bool fullscreen = false;
    bool ownPopupWindow = false; // the engine made the window for a parent rectangle
    uint32_t generation = 1;     // counts devices; textures of an older device are gone

    irr::scene::ISceneManager* sceneManager = nullptr;
    irr::gui::IGUIEnvironment* gui = nullptr;
    Display2D* display = nullptr; // 2D drivers

    int32_t designWidth = 800, designHeight = 600;
    bool scalingActive = false;

    IStatusText* statusText = nullptr; // engine status item, layer 31
    CItemList<IFrameItem> nodes;       // registered 3D nodes

    // Frame state.
    bool frameOpen = false, frameClosing = false;
    int32_t frameRate = 25, configuredFrameRate = 25; // frames per second; 0 = no cap
    int64_t frequency = 0;                            // counter counts per second
    int64_t nextFrameDeadline = 0;                    // counter value the next frame may end at
    int32_t framesThisSecond = 0;
    int64_t nextSecondDeadline = 0;
    PostFrameCallback postFrame[kPostFrameCapacity] = {};
    int32_t postFrameCount = 0;

    // Hooks (see their setters).
    ListenerUpdate listenerUpdate = nullptr;
    StatusTextMaker makeStatusText = nullptr;
    DeviceCreatedHook onDeviceCreated = nullptr;
    FrameRateHook onFrameRateSet = nullptr;
    float listenerPosition[3] = {0, 0, 0}; // where the listener was last moved to

    irr::IrrlichtDevice* fileDevice = nullptr;
    bool exiting = false; // process end: the option store and input handler may be gone
    irr::video::IImage* capturedFrame = nullptr;
    bool in2DPass = false;
    irr::video::SMaterial pictureMaterial;
    char statusShown[16] = {}; // text last printed into the status item
};

extern CVideoDevice videoDevice;

// Screen work-area size used for window placement (pixels); false when unknown.
bool ScreenWorkArea(int32_t& workWidth, int32_t& workHeight);
