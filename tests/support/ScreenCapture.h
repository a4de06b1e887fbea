// Pictures of the game's screens for tests: the game's own frame functions draw, and the frame is
// saved as <build>/screens/<name>.png. Under X (Xvfb in CI) the device is the product's OpenGL
// window, read back before it is presented; without a display it is the software renderer.
//
//   ScreenCapture::OpenDevice();            // 800 x 600, silent audio, engine services connected
//   ScreenCapture::UseBuiltMedia();         // data.qpk of the build (false: not built, skip)
//   SetUpTableScene();
//   ScreenCapture::CaptureFrame("table");   // one frame drawn and saved
//   ScreenCapture::CloseDevice();
//
// A screen that runs its own frame loop is caught with CaptureLoopFrame before it starts: the
// n-th frame drawn from then on is saved. `cmake --build <build> --target screens-sheet` lays
// every saved picture on one contact sheet, <build>/screens-sheet.png.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ScreenCapture
{

// <build>/screens (made when missing).
std::filesystem::path Folder();

// Connects the engine's services, opens the silent audio output and creates the video device
// (OpenGL when DISPLAY is set and TIDEWICK_VIDEO does not ask for the software renderer; the null
// driver, which draws nothing, when `withPixels` is false).
bool OpenDevice(int32_t width = 800, int32_t height = 600, bool withPixels = true);
// Points the media library at the build's data.qpk and its password, and makes the build's media
// folder the current folder as the game's is (CloseDevice goes back); false when the media set
// was not built.
bool UseBuiltMedia();
// Forgets the media, the captures still pending, and shuts audio and video down.
void CloseDevice();

// Draws one frame through BeginFrame / EndFrame and saves it. False when nothing was written.
bool CaptureFrame(const char* name);
// Saves frame `frame` (1 = the next one) of whatever loop draws next, under `name`.
void CaptureLoopFrame(const char* name, int32_t frame);
// True when the loop capture asked for has been written (it is written now if still pending).
bool FinishLoopCapture();

// Mean brightness (0..255) of a region of a picture saved since OpenDevice, -1 when there is no
// such picture. For checks that something shows (or changes) where it must.
double MeanBrightness(const char* name, int32_t left, int32_t top, int32_t right, int32_t bottom);

// The layout of a frame, from the media library's 2D images that the coming frame draws (visible,
// with a visible parent and a picture, on the shown display layer). A text is an image the game
// printed into (a "Stock#" picture with ink); its box is its ink, the rest are pictures with the
// box of their solid part (or, when their texture cannot be read, the box they are drawn in). Design pixels.
struct SShownItem
{
    std::string row; // media table row
    int32_t index = 0;
    bool text = false;
    float left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
};
std::vector<SShownItem> ShownItems();
// The items of a frame saved since OpenDevice (by CaptureFrame or CaptureLoopFrame), null for a
// name not saved; and the names saved.
const std::vector<SShownItem>* CapturedLayout(const std::string& name);
std::vector<std::string> CapturedNames();

// What a screen's layout must keep to. Every text's ink lies on the screen; a text of a row in
// `labels` lies inside the same instance of the picture row it labels (which must be shown with
// it; a text row listed with several picture rows lies inside one of them); no two texts overlap unless their
// rows are listed in `overlaps`, and no two pictures of the rows in `apart` overlap.
struct SLayoutRules
{
    std::vector<std::pair<std::string, std::string>> labels;   // text row, picture row
    std::vector<std::pair<std::string, std::string>> overlaps; // text rows meant to sit on each other
    std::vector<std::string> apart;                            // picture rows that must not touch
    std::vector<std::string> fills; // rows the game paints other than with text (the dimmer)
};
// One line per fault found in `items`, empty when the layout holds.
std::vector<std::string> LayoutFaults(const std::vector<SShownItem>& items, const SLayoutRules& rules,
                                      int32_t screenWidth = 800, int32_t screenHeight = 600);

} // namespace ScreenCapture
