#include "tests/support/ScreenCapture.h"

#include <algorithm>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "game/Engine.h"
#include "app/EngineCore.h"
#include "app/VideoDevice.h"
#include "media/AudioDevice.h"
#include "media/EngineFileReader.h"
#include "media/MediaLibrary.h"
#include "media/MediaSource.h"
#include "media/SoundData.h"
#include "media/Text2D.h"
#include "platform/AudioOut.h"
#include "tests/support/BuiltMediaSet.h"

namespace ScreenCapture
{

namespace
{

std::string loopCaptureName;
int32_t framesToLoopCapture = 0;
bool loopCaptureArmed = false;                   // the device keeps the frame now being drawn
bool loopCaptureWritten = false;                 // the last loop capture reached its file
std::filesystem::path folderBeforeMedia;         // the current folder before UseBuiltMedia
std::map<std::string, irr::video::IImage*> kept; // the pictures saved, by name, until CloseDevice

bool WriteFrame(irr::video::IImage* frame, const char* name)
{
    if (!frame)
        return false;
    std::string path = (Folder() / (std::string(name) + ".png")).string();
    irr::IrrlichtDevice* files = videoDevice.FileDevice();
    bool written = files && files->getVideoDriver()->writeImageToFile(frame, path.c_str());
    irr::video::IImage*& slot = kept[name];
    if (slot)
        slot->drop();
    slot = frame;
    return written;
}

// Post-frame callback: counts the frames down, has the device keep the chosen one, and writes it
// after the frame that follows (or FinishLoopCapture does).
bool WatchLoopFrames()
{
    if (loopCaptureArmed)
    {
        loopCaptureArmed = false;
        loopCaptureWritten = WriteFrame(videoDevice.Screenshot(), loopCaptureName.c_str());
        return false;
    }
    if (--framesToLoopCapture > 0)
        return true;
    // this frame is presented after the post-frame callbacks: it is the one kept
    videoDevice.captureNextFrame = true;
    loopCaptureArmed = true;
    return true;
}

} // namespace

std::filesystem::path Folder()
{
    std::filesystem::path folder = std::filesystem::path(TIDEWICK_BINARY_DIR) / "screens";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

bool OpenDevice(int32_t width, int32_t height, bool withPixels)
{
    engineCore.quitRequested = false;
    ConnectEngineServices();
    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    audioDevice.Create(AUDIO_DEVICE_DIRECTSOUND);
    const char* asked = std::getenv("TIDEWICK_VIDEO");
    bool software = !std::getenv("DISPLAY") || (asked && std::strcmp(asked, "burnings") == 0);
    videoDevice.backend = !withPixels ? BACKEND_NULL : software ? BACKEND_BURNINGS : BACKEND_OPENGL;
    if (!videoDevice.CreateSimple(7, width, height, 32, false, 0))
        return false;
    videoDevice.SetDesignSize(800, 600);
    return videoDevice.Is3D();
}

bool UseBuiltMedia()
{
    std::string password;
    if (!BuiltMediaSet::Available(password))
        return false;
    // the game runs beside its archive: names such as "data.qpk::Card-1.png" find it there
    std::error_code failed;
    folderBeforeMedia = std::filesystem::current_path(failed);
    std::filesystem::current_path(BuiltMediaSet::Folder(), failed);
    if (failed)
        return false;
    mediaLibrary.SetDefaultArchive("data.qpk");
    mediaLibrary.SetArchivePassword(password.c_str());
    return true;
}

void CloseDevice()
{
    if (loopCaptureArmed || framesToLoopCapture > 0)
        videoDevice.TogglePostFrameCallback(WatchLoopFrames);
    loopCaptureArmed = false;
    framesToLoopCapture = 0;
    mediaLibrary.SetProgressCallback(nullptr);
    mediaLibrary.Clear();
    mediaLibrary.SetDefaultArchive("");
    mediaLibrary.SetArchivePassword("");
    CReadFile_SetRARArchiveFilenameAndPassword("", "");
    if (!folderBeforeMedia.empty())
    {
        std::error_code ignored;
        std::filesystem::current_path(folderBeforeMedia, ignored);
        folderBeforeMedia.clear();
    }
    videoDevice.Shutdown();
    videoDevice.backend = BACKEND_FROM_ENVIRONMENT;
    audioDevice.Stop();
    engineCore.quitRequested = false;
    for (auto& [name, picture] : kept)
        picture->drop();
    kept.clear();
}

bool CaptureFrame(const char* name)
{
    if (!videoDevice.BeginFrame())
        return false;
    videoDevice.captureNextFrame = true;
    videoDevice.EndFrame();
    return WriteFrame(videoDevice.Screenshot(), name);
}

void CaptureLoopFrame(const char* name, int32_t frame)
{
    loopCaptureName = name;
    framesToLoopCapture = frame > 0 ? frame : 1;
    loopCaptureArmed = false;
    loopCaptureWritten = false;
    videoDevice.TogglePostFrameCallback(WatchLoopFrames);
}

bool FinishLoopCapture()
{
    if (loopCaptureArmed)
    {
        videoDevice.TogglePostFrameCallback(WatchLoopFrames);
        loopCaptureArmed = false;
        loopCaptureWritten = WriteFrame(videoDevice.Screenshot(), loopCaptureName.c_str());
    }
    else if (framesToLoopCapture > 0)
    {
        // the loop drew fewer frames than asked for
        videoDevice.TogglePostFrameCallback(WatchLoopFrames);
        framesToLoopCapture = 0;
    }
    return loopCaptureWritten;
}

double MeanBrightness(const char* name, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    auto found = kept.find(name);
    if (found == kept.end())
        return -1;
    irr::video::IImage* picture = found->second;
    double sum = 0;
    int64_t count = 0;
    irr::core::dimension2du size = picture->getDimension();
    for (int32_t y = std::max(top, 0); y < bottom && y < static_cast<int32_t>(size.Height); ++y)
        for (int32_t x = std::max(left, 0); x < right && x < static_cast<int32_t>(size.Width); ++x)
        {
            irr::video::SColor pixel = picture->getPixel(x, y);
            sum += (pixel.getRed() + pixel.getGreen() + pixel.getBlue()) / 3.0;
            ++count;
        }
    return count ? sum / static_cast<double>(count) : -1;
}

} // namespace ScreenCapture
