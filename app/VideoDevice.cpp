/*
 * Builds and tears down the window or rendering device behind the global videoDevice, and looks
 * after what hangs on it: display layers, status text, design scaling and textures. Create shuts
 * down the current device first, then takes a 2D path through Display2D or a 3D path through
 * Irrlicht, so the two are never held together. Both paths fill in the sizes, driver name and
 * background colour, and hand inputs a callback that drops waiting input. Shutdown saves the
 * window position while the window still exists, then releases whatever needs the driver before
 * the device itself. A generation counter rises at each successful creation and each shutdown,
 * which lets texture holders tell whether their device is still the current one.
 */
#include "app/VideoDevice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/EngineCore.h"
#include "app/Inputs.h"
#include "app/OptionStore.h"
#include "platform/Clock.h"
#include "platform/Display2D.h"
#include "platform/Signals.h"
#include "platform/SilencedStdout.h"
#include "platform/WindowSystem.h"

// Constructed during static initialisation and destroyed at process exit. Its order against
// globals in other source files is not fixed, which is why the destructor must keep Shutdown away
// from optionStore and inputs.
CVideoDevice videoDevice;

namespace
{

const char* kProductName = "Tidewick";
const char* kMakersNotice = "(c) Tidewick Games";

EVideoBackend BackendFromEnvironment()
{
    // The match is exact and case-sensitive. An unset variable or any other word gives OpenGL.
    const char* choice = std::getenv("TIDEWICK_VIDEO");
    if (choice && std::strcmp(choice, "burnings") == 0)
        return BACKEND_BURNINGS;
    if (choice && std::strcmp(choice, "null") == 0)
        return BACKEND_NULL;
    return BACKEND_OPENGL;
}

void DiscardDisplayInput()
{
    if (videoDevice.Display())
        videoDevice.Display()->DiscardInput(2048);
}

// The 3D device delivers waiting events while it runs; Flush runs it once with the receiver
// switched off so that those events are dropped.
void DiscardDeviceInput()
{
    // The receiver put back is the same global inputs object that Create3D passes at creation.
    // Leaving out the last step would cut off all later input.
    if (!videoDevice.Device())
        return;
    videoDevice.Device()->setEventReceiver(nullptr);
    videoDevice.Device()->run();
    videoDevice.Device()->setEventReceiver(&inputs);
}

void* X11Display()
{
    // The exposed data is a union, so its OpenGLLinux member means something only while the OpenGL
    // driver runs. The test relies on backendInUse, so these two helpers work only after
    // AdoptDevice has set it and before Shutdown resets it.
    if (!videoDevice.VideoDriver() || videoDevice.BackendInUse() != BACKEND_OPENGL)
        return nullptr;
    return videoDevice.VideoDriver()->getExposedVideoData().OpenGLLinux.X11Display;
}

unsigned long X11Window()
{
    if (!videoDevice.VideoDriver() || videoDevice.BackendInUse() != BACKEND_OPENGL)
        return 0;
    return videoDevice.VideoDriver()->getExposedVideoData().OpenGLLinux.X11Window;
}

} // namespace

bool ScreenWorkArea(int32_t& workWidth, int32_t& workHeight)
{
    // A 2D window is asked first. With no 2D window the X display of the OpenGL device is used,
    // and that pointer is null when no such device runs.
    if (videoDevice.Display())
        return Display2D::WorkArea(workWidth, workHeight);
    return Platform::X11ScreenSize(X11Display(), workWidth, workHeight);
}

CVideoDevice::CVideoDevice()
{
    frequency = Clock::PerformanceFrequency();
    // Pictures are layered purely by drawing order: the depth test always passes and no depth is
    // written. Culling is off so that a mirrored picture still shows, and clamping stops filtering
    // at one edge from picking up texels of the opposite edge.
    pictureMaterial.Lighting = false;
    pictureMaterial.ZBuffer = irr::video::ECFN_ALWAYS;
    pictureMaterial.ZWriteEnable = false;
    pictureMaterial.BackfaceCulling = false;
    pictureMaterial.TextureLayer[0].TextureWrapU = irr::video::ETC_CLAMP_TO_EDGE;
    pictureMaterial.TextureLayer[0].TextureWrapV = irr::video::ETC_CLAMP_TO_EDGE;
}

CVideoDevice::~CVideoDevice()
{
    // The engine shuts the device down before the process ends; this only releases what is left.
    exiting = true;
    // With exiting already set, Shutdown neither stores the window position nor touches the input
    // callback, as both live in globals that may already be destroyed.
    Shutdown();
    // Shutdown leaves the file device alone, so it outlives every change of window device and is
    // released only here.
    if (fileDevice)
    {
        Platform::CSilencedStdout silence;
        fileDevice->drop();
        fileDevice = nullptr;
    }
}

bool CVideoDevice::CreateSimple(int32_t driverNumber, int32_t deviceWidth, int32_t deviceHeight,
                                int32_t bitsPerPixel, bool fullscreenMode, int32_t reserved)
{
    // The remaining options keep their defaults, so a failure here also sets the quit flag.
    SDeviceOptions options;
    options.fullscreen = fullscreenMode;
    options.reserved = reserved;
    return Create(driverNumber, deviceWidth, deviceHeight, bitsPerPixel, options);
}

bool CVideoDevice::Create(int32_t driverNumber, int32_t deviceWidth, int32_t deviceHeight,
                          int32_t bitsPerPixel, const SDeviceOptions& options)
{
    // This runs before the driver number is checked, so even a failed Create leaves no earlier
    // device. It also stores the old window's position under the key that PlaceWindow reads for
    // the new one.
    Shutdown();
    bool created = false;
    if (driverNumber >= 1 && driverNumber <= 3)
        created = Create2D(driverNumber, deviceWidth, deviceHeight, bitsPerPixel, options);
    else if (driverNumber >= 4 && driverNumber <= 9)
        created = Create3D(driverNumber, deviceWidth, deviceHeight, bitsPerPixel, options);
    if (!created)
    {
        if (options.quitOnFailure)
            engineCore.quitRequested = true;
        return false;
    }

    // The status item sits at the bottom-left corner, on the engine's own layer, hidden.
    statusShown[0] = 0;
    if (makeStatusText)
        statusText = makeStatusText(0, static_cast<float>(designHeight != height ? designHeight : height));
    if (statusText)
    {
        // The item stays hidden until ShowStatus first makes it visible. Shutdown deletes it, so
        // each successful Create makes its own.
        statusText->Item().SetVisible(false);
        RegisterItem(&statusText->Item(), 31);
    }
    return true;
}

bool CVideoDevice::Create2D(int32_t driverNumber, int32_t deviceWidth, int32_t deviceHeight,
                            int32_t bitsPerPixel, const SDeviceOptions& options)
{
    display = new Display2D();
    char caption[128];
    std::snprintf(caption, sizeof caption, "%s. %s", kProductName, kMakersNotice);
    if (!display->Open(deviceWidth, deviceHeight, options.fullscreen, caption))
    {
        // A window that failed to open must not stay in display, because other methods take a
        // non-null pointer to mean that the 2D path is in use.
        delete display;
        display = nullptr;
        return false;
    }
    // The newer interface is always there, so driver 1 becomes 3.
    driver = driverNumber == 1 ? 3 : driverNumber;
    // Sizes and the fullscreen flag must be set before PlaceWindow, which centres the window from
    // them.
    width = deviceWidth;
    height = deviceHeight;
    bits = bitsPerPixel;
    fullscreen = options.fullscreen;
    std::snprintf(driverName, sizeof driverName, "DXDD");
    // Writing starts at offset 4, over the terminator after the four letters, so 16 bits
    // fullscreen gives "DXDD,16BPP". In a window the name stays "DXDD".
    if (fullscreen)
        std::snprintf(driverName + 4, sizeof driverName - 4, ",%dBPP", bits);
    if (options.placeWindow && !fullscreen)
        PlaceWindow(false);
    background[0] = 0xFF;
    background[1] = 0x4B;
    background[2] = 0x4B;
    inputs.discardPendingInput = DiscardDisplayInput;
    ++generation;
    return true;
}

// Makes the Irrlicht device; a console device (software renderer, null driver) writes nothing to
// stdout while it is made.
irr::IrrlichtDevice* CVideoDevice::MakeDevice(irr::SIrrlichtCreationParameters& parameters)
{
    if (parameters.DeviceType == irr::EIDT_CONSOLE)
    {
        // Both guards are scoped objects. The return value is computed before they are destroyed,
        // so they cover the whole of device creation.
        Platform::CSilencedStdout silence;
        Platform::CKeepTerminationHandlers keepHandlers;
        return irr::createDeviceEx(parameters);
    }
    Platform::X11KeepServerConnection();
    Platform::KeepLargeBuffersInHeap();
    Platform::LimitSoftwareRasteriserThreads();
    irr::IrrlichtDevice* made = irr::createDeviceEx(parameters);
    if (made && parameters.DriverType == irr::video::EDT_OPENGL)
        Platform::KeepGraphicsDriverLoaded();
    return made;
}

// Takes a new 3D device into use: its driver, scene, user interface and default camera, and the
// material pictures are drawn with.
void CVideoDevice::AdoptDevice(irr::IrrlichtDevice* made, EVideoBackend inUse)
{
    device = made;
    // The log level is lowered before the hook runs, so messages below error level are already
    // dropped while the hook works on the device.
    device->getLogger()->setLogLevel(irr::ELL_ERROR);
    if (onDeviceCreated)
        onDeviceCreated(device);
    videoDriver = device->getVideoDriver();
    videoDriver->setTextureCreationFlag(irr::video::ETCF_ALWAYS_32_BIT, true);
    videoDriver->setTextureCreationFlag(irr::video::ETCF_OPTIMIZED_FOR_QUALITY, true);
    sceneManager = device->getSceneManager();
    gui = device->getGUIEnvironment();
    camera = sceneManager->addCameraSceneNode(nullptr, irr::core::vector3df(0, 0, 0),
                                              irr::core::vector3df(0, 0, 100));
    backendInUse = inUse;
    // The OpenGL driver reads a texture matrix for every texture unit and creates one where a
    // material has none; the picture material carries its own so that drawing allocates
    // nothing. (The software renderer copies materials whole: there they stay without.)
    for (irr::u32 layer = 0; layer < irr::video::MATERIAL_MAX_TEXTURES; ++layer)
        pictureMaterial.TextureLayer[layer].setTextureMatrix(irr::core::IdentityMatrix);
    // Assigning a fresh layer drops a texture matrix set just above or left by an earlier OpenGL
    // device. It also puts the wrap modes back to repeat, so the clamping below has to come after
    // this loop.
    if (inUse != BACKEND_OPENGL)
        for (irr::u32 layer = 0; layer < irr::video::MATERIAL_MAX_TEXTURES; ++layer)
            pictureMaterial.TextureLayer[layer] = irr::video::SMaterialLayer();
    pictureMaterial.TextureLayer[0].TextureWrapU = irr::video::ETC_CLAMP_TO_EDGE;
    pictureMaterial.TextureLayer[0].TextureWrapV = irr::video::ETC_CLAMP_TO_EDGE;
}

bool CVideoDevice::Create3D(int32_t driverNumber, int32_t deviceWidth, int32_t deviceHeight,
                            int32_t bitsPerPixel, const SDeviceOptions& options)
{
    struct SRow
    {
        int32_t number;
        irr::video::E_DRIVER_TYPE type;
        const char* name;
    };
    static const SRow rows[] = {
        {5, irr::video::EDT_DIRECT3D9, "D3D9"},
        {6, irr::video::EDT_DIRECT3D8, "D3D8"},
        {7, irr::video::EDT_OPENGL, "OpenGL"},
    };
    // A back end chosen in code wins over the environment. The variable is read again at each
    // creation that leaves the choice open.
    EVideoBackend wanted = backend == BACKEND_FROM_ENVIRONMENT ? BackendFromEnvironment() : backend;

    // A parent rectangle gives the window its place and size; it is not placed again.
    const SScreenRect* parentRect = options.parentRect;
    bool placeWindow = options.placeWindow;
    // The right and bottom edges are exclusive: a rectangle of left 100, top 50, right 740, bottom
    // 530 gives a 640 x 480 window, moved to 100,50 once the device exists. The sizes passed in
    // are then ignored.
    if (parentRect)
    {
        deviceWidth = parentRect->right - parentRect->left;
        deviceHeight = parentRect->bottom - parentRect->top;
        placeWindow = false;
    }

    for (const SRow& row : rows)
    {
        // Number 4 tries the rows from top to bottom and keeps the first that yields a device. Any
        // other number accepts only its own row, so a failure there ends in false.
        if (driverNumber != 4 && driverNumber != row.number)
            continue;
        // The Direct3D rows exist only where the engine was built with them.
        if (!irr::IrrlichtDevice::isDriverSupported(row.type))
            continue;

        irr::SIrrlichtCreationParameters parameters;
        parameters.DriverType = row.type;
        parameters.DeviceType = irr::EIDT_BEST;
        const char* name = row.name;
        EVideoBackend inUse = BACKEND_OPENGL;
        // Only the OpenGL row is exchanged for another back end; the Direct3D rows ignore the
        // choice. The row number stays 7 for the software and null renderers, so backendInUse, not
        // driver, tells them apart.
        if (row.type == irr::video::EDT_OPENGL && wanted != BACKEND_OPENGL)
        {
            parameters.DriverType =
                wanted == BACKEND_BURNINGS ? irr::video::EDT_BURNINGSVIDEO : irr::video::EDT_NULL;
            parameters.DeviceType = irr::EIDT_CONSOLE;
            name = wanted == BACKEND_BURNINGS ? "Burnings" : "Null";
            inUse = wanted;
        }
        parameters.WindowSize = irr::core::dimension2du(deviceWidth, deviceHeight);
        parameters.Bits = static_cast<irr::u8>(bitsPerPixel);
        parameters.Fullscreen = options.fullscreen;
        parameters.Stencilbuffer = options.stencilBuffer;
        parameters.Vsync = false;
        parameters.AntiAlias = options.antiAlias ? 1 : 0;
        parameters.HighPrecisionFPU = false;
        parameters.EventReceiver = &inputs;

        irr::IrrlichtDevice* made = MakeDevice(parameters);
        if (!made)
            continue;

        // This must come before the window is placed or moved, because the X11 helpers return
        // nothing until the driver and the back end in use are recorded.
        AdoptDevice(made, inUse);
        width = deviceWidth;
        height = deviceHeight;
        bits = bitsPerPixel;
        std::snprintf(driverName, sizeof driverName, "%s %dbpp", name, bits);
        // The row's number is stored, not the one asked for: a request for 4 that lands on OpenGL
        // reports 7.
        driver = row.number;
        fullscreen = options.fullscreen;
        ++generation;

        // A window made for a parent rectangle gets no caption from here. Otherwise the caption
        // ends in the mode, such as "( 800x600@32bpp )".
        if (placeWindow)
        {
            wchar_t caption[256];
            std::swprintf(caption, 256, L"%s. %s  ( %dx%d@%dbpp )", kProductName, kMakersNotice, width,
                          height, bits);
            device->setWindowCaption(caption);
            if (!fullscreen)
                PlaceWindow(true);
        }
        else if (parentRect)
            Platform::X11MoveWindow(X11Display(), X11Window(), parentRect->left, parentRect->top);

        background[0] = 75;
        background[1] = 75;
        background[2] = 255;
        inputs.discardPendingInput = DiscardDeviceInput;
        return true;
    }
    return false;
}

// Puts the window where "Window Coords" says, or centred on the screen, pulled back onto it.
void CVideoDevice::PlaceWindow(bool rule3D)
{
    // The two rules centre differently. With a 1920 x 1080 work area, an 800 x 600 window and 10 x
    // 30 of frame, the 3D rule centres the outer 810 x 630 and gives 555,225. The 2D rule centres
    // the inner size and gives 560,240.
    int32_t workWidth = 0, workHeight = 0;
    if (!ScreenWorkArea(workWidth, workHeight))
        return;
    int32_t extraWidth = 0, extraHeight = 0;
    if (display)
        display->OuterExtra(extraWidth, extraHeight);
    else
        Platform::X11FrameExtents(X11Display(), X11Window(), extraWidth, extraHeight);
    int32_t outerWidth = width + extraWidth;
    int32_t outerHeight = height + extraHeight;

    int32_t left, top;
    if (rule3D)
    {
        left = workWidth / 2 - outerWidth / 2;
        top = workHeight / 2 - outerHeight / 2;
    }
    else
    {
        left = workWidth / 2 - width / 2;
        top = workHeight / 2 - height / 2;
    }
    // sscanf writes only the numbers it can read, so the centred values stay in force for a
    // missing entry, and for the second number when only the first can be read.
    if (const char* coords = optionStore.FindUser("Window Coords"))
        std::sscanf(coords, "%d,%d", &left, &top);
    if (rule3D)
    {
        // The top-left corner is held inside the work area: with a width of 1920, -20 becomes 0
        // and 2000 becomes 1919.
        if (left < 0)
            left = 0;
        else if (left >= workWidth)
            left = workWidth - 1;
        if (top < 0)
            top = 0;
        else if (top >= workHeight)
            top = workHeight - 1;
        Platform::X11MoveWindow(X11Display(), X11Window(), left, top);
    }
    else
    {
        // The 2D rule accepts a window that is partly off the left or top edge. With an outer
        // width of 810, -400 is kept, while -900 leaves the window wholly outside and becomes 0.
        if (left + outerWidth < 0)
            left = 0;
        if (top + outerHeight < 0)
            top = 0;
        display->MoveWindow(left, top);
    }
}

// The factors come from the device size at the time of the call and Create does not refresh them,
// so call this again after a device of another size is made.
void CVideoDevice::SetDesignSize(int32_t designW, int32_t designH)
{
    designWidth = designW;
    designHeight = designH;
    // A size of zero or less on either side gives factors of 1, which avoids a division by zero
    // and leaves coordinates unscaled.
    if (designW <= 0 || designH <= 0 || width <= 0 || height <= 0)
    {
        scaleX = scaleY = inverseScaleX = inverseScaleY = 1;
        scalingActive = false;
        return;
    }
    // A design of 800 x 600 on a 1600 x 900 device gives scaleX 2 and scaleY 1.5. The axes scale
    // independently, so the aspect ratio may change.
    scaleX = static_cast<float>(width) / static_cast<float>(designW);
    inverseScaleX = static_cast<float>(designW) / static_cast<float>(width);
    scaleY = static_cast<float>(height) / static_cast<float>(designH);
    inverseScaleY = static_cast<float>(designH) / static_cast<float>(height);
    scalingActive = designW != width || designH != height;
}

// Calling this with no device is harmless and happens at the start of each Create; it releases
// nothing but still raises the generation.
bool CVideoDevice::Shutdown()
{
    // Remember where a window stood, unless it was dragged off the screen.
    if (!exiting && !fullscreen && (display || (device && backendInUse == BACKEND_OPENGL)))
    {
        int32_t left = 0, top = 0, right = 0, bottom = 0, windowWidth = 0, windowHeight = 0;
        int32_t workWidth = 0, workHeight = 0;
        bool known = display ? display->GetWindowRect(left, top, right, bottom)
                             : Platform::X11WindowRect(X11Display(), X11Window(), left, top, windowWidth,
                                                       windowHeight);
        // Position 0,0 is stored. A left edge of -5 is not, and the earlier entry then stays as it
        // was.
        if (known && ScreenWorkArea(workWidth, workHeight) && left >= 0 && left < workWidth && top >= 0 &&
            top < workHeight)
            optionStore.Set("Window Coords", "%d,%d", left, top);
    }

    // Only the numbered layers are emptied, so their items must register again for the next
    // device. The all-layers list, the overlay and the 3D nodes keep their entries.
    for (auto& layer : layers)
        layer.Clear();
    if (capturedFrame)
        capturedFrame->drop();
    capturedFrame = nullptr;
    captureNextFrame = false;

    // The kept scene is given the driver to release what it holds, so this must happen while the
    // device is still alive.
    stillScene.Forget(videoDriver);
    if (display)
    {
        display->Close();
        delete display;
        display = nullptr;
    }
    if (device)
    {
        bool console = backendInUse != BACKEND_OPENGL;
        if (console)
        {
            Platform::CSilencedStdout silence;
            device->drop();
        }
        else
        {
            // closeDevice only asks the device to close; the run call lets it act on that before
            // the reference is dropped. Console devices have no window and skip both steps.
            device->closeDevice();
            device->run();
            device->drop();
        }
    }
    // The driver, scene manager, user interface and camera belong to the device and went with it.
    // These pointers are only cleared, and must not be dropped separately.
    device = nullptr;
    videoDriver = nullptr;
    sceneManager = nullptr;
    gui = nullptr;
    camera = nullptr;
    ownPopupWindow = false;
    if (!exiting)
        inputs.discardPendingInput = nullptr;

    driver = 0;
    driverName[0] = 0;
    backendInUse = BACKEND_FROM_ENVIRONMENT;
    // From here on, textures recorded under the old number count as gone, even if no new device
    // follows.
    ++generation;
    frameOpen = frameClosing = false;
    if (statusText)
    {
        // The layers were emptied above, so none still points at the item. The member is cleared
        // before the delete, so code reached from the destructor finds no status item.
        IStatusText* item = statusText;
        statusText = nullptr;
        delete item;
    }
    return true;
}

// Shows the status item with a text; the picture is printed again only when the text changes.
void CVideoDevice::ShowStatus(const char* text)
{
    if (!statusText)
        return;
    statusText->Item().SetVisible(true);
    // The buffer holds 15 characters and a terminator, so shorter texts are compared whole. Create
    // empties it for each new item, so the first text that is not empty gets printed.
    if (std::strncmp(statusShown, text, sizeof statusShown) == 0)
        return;
    std::snprintf(statusShown, sizeof statusShown, "%s", text);
    statusText->Print(text);
}

bool CVideoDevice::RegisterItem(IDisplayItem* item, int32_t layer)
{
    if (layer >= kLayerCount)
        return false;
    if (layer >= 0)
        return layers[layer].Append(item);
    bool all = true;
    // Append stands before all on purpose: the other way round, the first failure would stop the
    // remaining layers from being tried. A false result can therefore still leave the item in some
    // layers.
    for (auto& list : layers)
        all = list.Append(item) && all;
    return all;
}

void CVideoDevice::UnregisterItem(IDisplayItem* item, int32_t layer)
{
    if (layer >= kLayerCount)
        return;
    if (layer >= 0)
    {
        layers[layer].Remove(item);
        return;
    }
    for (auto& list : layers)
        list.Remove(item);
}

void CVideoDevice::ForgetItem(IDisplayItem* item)
{
    // The lists hold plain pointers, so an item must be taken out of them before it is destroyed.
    // The -1 selects every numbered layer.
    UnregisterItem(item, -1);
    allLayers.Remove(item);
    overlay.Remove(item);
}

bool CVideoDevice::FrameWouldWait() const
{
    // A rate of 0 means no cap. A deadline reset to 0 also gives false, since the counter is
    // already past it.
    return frameRate != 0 && Clock::PerformanceCounter() < nextFrameDeadline;
}

void CVideoDevice::SetMipMaps(bool on)
{
    // The flag lives in the driver and affects only textures created afterwards. It is lost with
    // the device, so set it again after each Create.
    if (videoDriver)
        videoDriver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, on);
}

void CVideoDevice::ShowCursor(bool show)
{
    if (display)
        display->ShowCursor(show);
    else if (device)
    {
        // the console device of the software and null renderers has no cursor to show or hide
        if (irr::gui::ICursorControl* cursor = device->getCursorControl())
            cursor->setVisible(show);
    }
}

irr::IrrlichtDevice* CVideoDevice::FileDevice()
{
    // The answer depends on whether a 3D device exists at the moment of the call. Do not keep the
    // pointer across Create or Shutdown, as the 3D device is dropped there.
    if (device)
        return device;
    // The null device is made at the first need and then reused. If creation fails the pointer
    // stays null, so the next call tries again.
    if (!fileDevice)
    {
        irr::SIrrlichtCreationParameters parameters;
        parameters.DriverType = irr::video::EDT_NULL;
        parameters.DeviceType = irr::EIDT_CONSOLE;
        Platform::CSilencedStdout silence;
        Platform::CKeepTerminationHandlers keepHandlers;
        fileDevice = irr::createDeviceEx(parameters);
        if (fileDevice)
        {
            fileDevice->getLogger()->setLogLevel(irr::ELL_ERROR);
            if (onDeviceCreated)
                onDeviceCreated(fileDevice);
        }
    }
    return fileDevice;
}

irr::video::ITexture* CVideoDevice::CreateTexture(const char* name, int32_t textureWidth,
                                                  int32_t textureHeight)
{
    if (!videoDriver || textureWidth <= 0 || textureHeight <= 0)
        return nullptr;
    // Blank pictures are rewritten in place; mip-maps would go stale.
    bool mipMaps = videoDriver->getTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS);
    // The flag is global to the driver, so its old value is put back below even when no image
    // could be made; otherwise later textures would lose their mip-maps.
    videoDriver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, false);
    // Cleared to transparent: a picture fills only its top-left corner, and the engine's own blank
    // texture keeps whatever the heap held, which showed as a line of stray colours where drawing
    // samples a row or column past the picture's edge.
    irr::video::IImage* blank = videoDriver->createImage(
        irr::video::ECF_A8R8G8B8, irr::core::dimension2du(textureWidth, textureHeight));
    irr::video::ITexture* texture = nullptr;
    if (blank)
    {
        blank->fill(irr::video::SColor(0, 0, 0, 0));
        // The driver copies the pixels and owns the texture, so only the image is dropped here.
        // Callers give the texture back through RemoveTexture and do not drop it.
        texture = videoDriver->addTexture(name, blank);
        blank->drop();
    }
    videoDriver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, mipMaps);
    return texture;
}

void CVideoDevice::RemoveTexture(irr::video::ITexture* texture, uint32_t textureGeneration)
{
    // Callers pass the Generation() value noted when the texture was made. A texture from
    // generation 3 is ignored once Shutdown has moved the counter to 4, because its driver has
    // already freed it and the pointer no longer leads anywhere.
    if (texture && videoDriver && textureGeneration == generation)
        videoDriver->removeTexture(texture);
}
