/*
 * Saves frames of the video device as PNG files and keeps each picture, with the positions of its
 * 2D items, under the frame's name for later checks. A frame is drawn by CaptureFrame itself or
 * picked out of a running loop by a post-frame callback, and both ways end in WriteFrame.
 * ShownItems measures the items, and LayoutFaults checks such a list against rules without
 * touching the device. The state is shared by the whole namespace, so one loop capture can be
 * pending at a time. Pictures last until CloseDevice, layouts until the next OpenDevice.
 */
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
#include "media/Image2D.h"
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
// Frames left before the chosen one; 0 with loopCaptureArmed false means that no loop capture is
// pending.
int32_t framesToLoopCapture = 0;
bool loopCaptureArmed = false;                          // the device keeps the frame now being drawn
bool loopCaptureWritten = false;                        // the last loop capture reached its file
std::filesystem::path folderBeforeMedia;                // the current folder before UseBuiltMedia
std::map<std::string, irr::video::IImage*> kept;        // the pictures saved, by name, until CloseDevice
std::map<std::string, std::vector<SShownItem>> layouts; // the 2D items of each saved frame

// Takes over the caller's reference to the frame and keeps it even when the file cannot be
// written, so MeanBrightness can still read it. A null frame returns before the map is touched,
// which leaves an earlier picture of that name in place.
bool WriteFrame(irr::video::IImage* frame, const char* name)
{
    if (!frame)
        return false;
    std::string path = (Folder() / (std::string(name) + ".png")).string();
    irr::IrrlichtDevice* files = videoDevice.FileDevice();
    bool written = files && files->getVideoDriver()->writeImageToFile(frame, path.c_str());
    // This is a reference into the map, so assigning to it replaces the entry. A picture saved
    // earlier under the same name has to be dropped first or it would leak.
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
    // With 3 frames asked for, the first two calls lower the counter to 2 and 1, the third reaches
    // 0 and arms the capture, and the fourth comes in here and writes the picture. Returning false
    // ends the watching, so nothing toggles the callback off afterwards.
    if (loopCaptureArmed)
    {
        loopCaptureArmed = false;
        loopCaptureWritten = WriteFrame(videoDevice.Screenshot(), loopCaptureName.c_str());
        return false;
    }
    if (--framesToLoopCapture > 0)
        return true;
    // this frame is presented after the post-frame callbacks: it is the one kept
    videoDevice.CaptureNextFrame();
    loopCaptureArmed = true;
    // The layout is taken now, while the items still stand as in the chosen frame; by the next
    // callback the loop may have moved them.
    layouts[loopCaptureName] = ShownItems();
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
    // Layouts are dropped here and not in CloseDevice, so a test can close the device and still
    // check them.
    layouts.clear();
    engineCore.quitRequested = false;
    ConnectEngineServices();
    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    audioDevice.Create(AUDIO_DEVICE_DIRECTSOUND);
    const char* asked = std::getenv("TIDEWICK_VIDEO");
    // Without DISPLAY the software renderer is used whatever TIDEWICK_VIDEO holds; with it, only
    // the exact value "burnings" selects that renderer. A false withPixels overrides both.
    bool software = !std::getenv("DISPLAY") || (asked && std::strcmp(asked, "burnings") == 0);
    videoDevice.SetBackend(!withPixels ? BACKEND_NULL : software ? BACKEND_BURNINGS : BACKEND_OPENGL);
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
    // Stored only once the media set is known to exist. CloseDevice reads an empty path as having
    // no folder to go back to.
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
    // This test must come before the two variables are reset, as they alone tell whether the
    // callback is still registered. Toggling one that has already ended would register it again.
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
    videoDevice.SetBackend(BACKEND_FROM_ENVIRONMENT);
    audioDevice.Stop();
    engineCore.quitRequested = false;
    // Gives back the references WriteFrame took over. No entry is null, because WriteFrame turns
    // null frames away before it touches the map.
    for (auto& [name, picture] : kept)
        picture->drop();
    kept.clear();
}

bool CaptureFrame(const char* name)
{
    if (!videoDevice.BeginFrame())
        return false;
    // The request has to precede EndFrame, since the picture is kept while the frame is being
    // presented.
    videoDevice.CaptureNextFrame();
    videoDevice.EndFrame();
    // Recorded even if the picture then fails to be written, so a layout can exist for a name that
    // has no file.
    layouts[name] = ShownItems();
    return WriteFrame(videoDevice.Screenshot(), name);
}

void CaptureLoopFrame(const char* name, int32_t frame)
{
    loopCaptureName = name;
    // Zero and negative values count as 1, the next frame.
    framesToLoopCapture = frame > 0 ? frame : 1;
    loopCaptureArmed = false;
    loopCaptureWritten = false;
    // Registration is a toggle, so an earlier capture must be finished or closed before another is
    // asked for.
    videoDevice.TogglePostFrameCallback(WatchLoopFrames);
}

bool FinishLoopCapture()
{
    // The loop ended right after the chosen frame, so no later callback came to write it. When the
    // callback has already written the picture, neither branch runs and its stored result is
    // returned.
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
    // The region is clipped to the picture, with right and bottom exclusive: left -5 and right 10
    // read columns 0 to 9.
    for (int32_t y = std::max(top, 0); y < bottom && y < static_cast<int32_t>(size.Height); ++y)
        for (int32_t x = std::max(left, 0); x < right && x < static_cast<int32_t>(size.Width); ++x)
        {
            irr::video::SColor pixel = picture->getPixel(x, y);
            // The three channels weigh the same, so a pixel of 30, 60, 90 adds 60.
            sum += (pixel.getRed() + pixel.getGreen() + pixel.getBlue()) / 3.0;
            ++count;
        }
    // A region wholly outside the picture, or an empty one, has no mean and gives -1 like an
    // unknown name.
    return count ? sum / static_cast<double>(count) : -1;
}

namespace
{

// The box of a printed text's ink (pixels with more than a quarter of full opacity) in the drawn
// box of its picture; false for a picture that is not a printed text or has no ink.
bool InkBox(CImage2D& image, const SImagePlacement& placement, SShownItem& item)
{
    if (std::strncmp(image.Name(), "Stock#", 6) != 0)
        return false;
    // The pitch is used as a count of pixels, not bytes, when rows are addressed below.
    int32_t pitch = 0;
    const uint32_t* pixels = image.ReadPixels(pitch);
    if (!pixels)
        return false;
    // The box starts inside out, so the first ink pixel sets all four sides; right stays -1 when
    // there is none.
    int32_t left = image.PixelWidth(), top = image.PixelHeight(), right = -1, bottom = -1;
    for (int32_t y = 0; y < image.PixelHeight(); ++y)
        for (int32_t x = 0; x < image.PixelWidth(); ++x)
            if ((pixels[y * pitch + x] >> 24) > 64)
            {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0)
        return false;
    float scaleX = (placement.right - placement.left) / static_cast<float>(image.PixelWidth());
    float scaleY = (placement.bottom - placement.top) / static_cast<float>(image.PixelHeight());
    // Ink columns are scaled into the drawn box. A picture 200 pixels wide drawn from 100 to 200
    // has scale 0.5, so ink in columns 20 to 59 spans 110 to 130; the added 1 makes the right side
    // exclusive.
    item.left = placement.left + static_cast<float>(left) * scaleX;
    item.right = placement.left + static_cast<float>(right + 1) * scaleX;
    item.top = placement.top + static_cast<float>(top) * scaleY;
    item.bottom = placement.top + static_cast<float>(bottom + 1) * scaleY;
    return true;
}

// The box of a picture's solid part (pixels more than half opaque) in its drawn box, read from its
// texture; false when the texture cannot be read (or the region is stored turned).
bool SolidBox(CImage2D& image, const SImagePlacement& placement, SShownItem& item)
{
    irr::video::ITexture* texture = image.Texture();
    if (!texture || image.IsPackRotated() || texture->getColorFormat() != irr::video::ECF_A8R8G8B8)
        return false;
    SPixelRect region = placement.source;
    // A source region may have its sides swapped, so they are put in order before the scan.
    int32_t regionLeft = std::min(region.left, region.right),
            regionRight = std::max(region.left, region.right);
    int32_t regionTop = std::min(region.top, region.bottom),
            regionBottom = std::max(region.top, region.bottom);
    const auto* pixels = static_cast<const uint32_t*>(texture->lock(irr::video::ETLM_READ_ONLY, 0));
    if (!pixels)
        return false;
    // Irrlicht gives the pitch in bytes; at 4 bytes a pixel the division turns it into an index
    // step.
    const int32_t pitch = static_cast<int32_t>(texture->getPitch() / 4);
    const int32_t rows = static_cast<int32_t>(texture->getSize().Height);
    int32_t left = regionRight, top = regionBottom, right = -1, bottom = -1;
    for (int32_t y = regionTop; y < std::min(regionBottom, rows); ++y)
        for (int32_t x = regionLeft; x < std::min(regionRight, pitch); ++x)
            if ((pixels[y * pitch + x] >> 24) > 128)
            {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // Unlocked before the result is judged, so the returns below cannot leave the texture locked.
    texture->unlock();
    if (right < 0 || regionRight <= regionLeft || regionBottom <= regionTop)
        return false;
    float scaleX = (placement.right - placement.left) / static_cast<float>(regionRight - regionLeft);
    float scaleY = (placement.bottom - placement.top) / static_cast<float>(regionBottom - regionTop);
    // Texture columns are counted from the region's own left side, since several pictures may
    // share a texture. For a region of 64 to 128 drawn from 0 to 128, solid columns 80 to 95 span
    // 32 to 64.
    item.left = placement.left + static_cast<float>(left - regionLeft) * scaleX;
    item.right = placement.left + static_cast<float>(right + 1 - regionLeft) * scaleX;
    item.top = placement.top + static_cast<float>(top - regionTop) * scaleY;
    item.bottom = placement.top + static_cast<float>(bottom + 1 - regionTop) * scaleY;
    return true;
}

// Boxes that merely share an edge do not overlap: one ending at 100 and one starting at 100 are
// apart.
bool Overlap(const SShownItem& a, const SShownItem& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Describe(const SShownItem& item)
{
    char line[160];
    // Gives text such as "Row[2] (10,20)-(110,170)" with rounded coordinates; a row name too long
    // for the buffer is cut.
    std::snprintf(line, sizeof line, "%s[%d] (%.0f,%.0f)-(%.0f,%.0f)", item.row.c_str(), item.index,
                  static_cast<double>(item.left), static_cast<double>(item.top),
                  static_cast<double>(item.right), static_cast<double>(item.bottom));
    return line;
}

} // namespace

const std::vector<SShownItem>* CapturedLayout(const std::string& name)
{
    // The pointer leads into the map, so it holds until OpenDevice clears the layouts, and a new
    // capture of the same name changes what it shows.
    auto found = layouts.find(name);
    return found == layouts.end() ? nullptr : &found->second;
}

std::vector<std::string> CapturedNames()
{
    std::vector<std::string> names;
    for (const auto& [name, items] : layouts)
        names.push_back(name);
    return names;
}

std::vector<SShownItem> ShownItems()
{
    std::vector<SShownItem> items;
    std::map<std::string, int32_t> next; // the instance index of each row, in the library's order
    const int32_t layer = videoDevice.CurrentLayer();
    for (const SMediaInstance& instance : mediaLibrary.Instances())
    {
        // Counted before anything is skipped, so hidden instances use up an index too. With the
        // middle one of three hidden, the others keep 0 and 2, and LayoutFaults can still pair a
        // text with its picture by index.
        int32_t index = next[instance.rowName]++;
        CImage2D* image = instance.object.image;
        if (!image)
            continue;
        // An image counts as drawn when it is on the list for all layers or on the current one;
        // the range is tested first because the layer number selects the list.
        bool drawn =
            videoDevice.AllLayers().Find(image) >= 0 ||
            (layer >= 0 && layer < CVideoDevice::kLayerCount && videoDevice.Layer(layer).Find(image) >= 0);
        SImagePlacement placement;
        if (!drawn || !image->ComputePlacement(placement, 1, 1, 800, 600))
            continue;
        SShownItem item;
        item.row = instance.rowName;
        item.index = index;
        // Both box functions write to the item only when they succeed, so a failed attempt leaves
        // it clean for the next. A "Stock#" picture without ink is thereby treated as a plain
        // picture.
        item.text = InkBox(*image, placement, item);
        if (!item.text && !SolidBox(*image, placement, item))
        {
            item.left = placement.left, item.top = placement.top;
            item.right = placement.right, item.bottom = placement.bottom;
        }
        items.push_back(item);
    }
    return items;
}

std::vector<std::string> LayoutFaults(const std::vector<SShownItem>& shown, const SLayoutRules& rules,
                                      int32_t screenWidth, int32_t screenHeight)
{
    std::vector<std::string> faults;
    std::vector<SShownItem> items;
    for (SShownItem item : shown)
    {
        // Changed in a copy, so these rows are held to the picture rules and the caller's list
        // stays as it was.
        if (std::find(rules.fills.begin(), rules.fills.end(), item.row) != rules.fills.end())
            item.text = false;
        items.push_back(item);
    }
    // Looks among pictures only and needs the same instance index, so a text on instance 2 is not
    // excused by lying inside instance 1.
    auto find = [&](const std::string& row, int32_t index) -> const SShownItem*
    {
        for (const SShownItem& item : items)
            if (!item.text && item.row == row && item.index == index)
                return &item;
        return nullptr;
    };
    // The pair counts in either order. Two texts of one row need that row paired with itself.
    auto meant = [&](const std::string& a, const std::string& b)
    {
        for (const auto& pair : rules.overlaps)
            if ((pair.first == a && pair.second == b) || (pair.first == b && pair.second == a))
                return true;
        return false;
    };
    auto listed = [&](const std::string& row)
    { return std::find(rules.apart.begin(), rules.apart.end(), row) != rules.apart.end(); };
    for (size_t i = 0; i < items.size(); ++i)
    {
        const SShownItem& item = items[i];
        if (item.text)
        {
            // Right and bottom are exclusive, so a text ending exactly at the screen's width still
            // fits.
            if (item.left < 0 || item.top < 0 || item.right > static_cast<float>(screenWidth) ||
                item.bottom > static_cast<float>(screenHeight))
                faults.push_back(Describe(item) + " runs off the screen");
            // the pictures the text may label; it must lie inside one of those shown
            std::string pictures;
            bool labelled = false, inside = false;
            for (const auto& [textRow, pictureRow] : rules.labels)
            {
                if (textRow != item.row)
                    continue;
                labelled = true;
                pictures += (pictures.empty() ? "" : " or ") + pictureRow;
                if (const SShownItem* picture = find(pictureRow, item.index))
                {
                    // One enclosing picture is enough, and shared edges count as inside. If none
                    // of the listed pictures is shown, inside stays false and the text is
                    // reported.
                    inside |= item.left >= picture->left && item.top >= picture->top &&
                              item.right <= picture->right && item.bottom <= picture->bottom;
                    pictures += " " + Describe(*picture);
                }
            }
            if (labelled && !inside)
                faults.push_back(Describe(item) + " is not inside its " + pictures);
        }
        // Starting after i compares each pair once and never an item with itself. A text over a
        // picture is no fault here; only pairs of the same kind are judged.
        for (size_t j = i + 1; j < items.size(); ++j)
        {
            const SShownItem& other = items[j];
            if (!Overlap(item, other))
                continue;
            if (item.text && other.text && !meant(item.row, other.row))
                faults.push_back(Describe(item) + " overlaps " + Describe(other));
            if (!item.text && !other.text && listed(item.row) && listed(other.row))
                faults.push_back(Describe(item) + " touches " + Describe(other));
        }
    }
    return faults;
}

} // namespace ScreenCapture
