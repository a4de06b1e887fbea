// frame-bench: renders a table-like scene as fast as it can and reports the frame times.
//
//   frame-bench --driver opengl|burnings --frames N --png FILE
//
// The scene: 52 textured cards in 3D, 100 2D images with alpha, 20 text items printed by the text
// engine, and a few running animations, at 800 x 600 with the frame
// cap off. Prints "median_ms=X p95_ms=Y" for BeginFrame..EndFrame, writes the last frame as a PNG,
// and reports on stderr how many allocations EndFrame made after the first frames.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

#include "app/EngineCore.h"
#include "app/VideoDevice.h"
#include "media/Animation.h"
#include "media/Image2D.h"
#include "media/Node3D.h"
#include "media/Text2D.h"
#include "platform/Clock.h"

#include "bench/FrameBenchSupport.h"

namespace
{

const char* const kUsage =
    "usage: frame-bench --driver opengl|burnings --frames N --png FILE\n"
    "Renders a table-like scene uncapped at 800x600 and prints median_ms=X p95_ms=Y.\n";

// Fills an image with a picture: a soft disc (alpha) or a striped label (text stand-in).
void Paint(CImage2D& image, int32_t width, int32_t height, uint32_t rgb, bool disc)
{
    image.MakeBlank(width, height);
    int32_t pitch = 0;
    uint32_t* pixels = image.LockPixels(pitch);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            uint32_t alpha;
            if (disc)
            {
                float dx = (x - width / 2.0f) / (width / 2.0f), dy = (y - height / 2.0f) / (height / 2.0f);
                float distance = dx * dx + dy * dy;
                alpha = distance >= 1 ? 0 : static_cast<uint32_t>(255 * (1 - distance));
            }
            else
                alpha = ((x / 6) % 2 == 0 && y > 4 && y < height - 4) ? 255 : 0;
            pixels[y * pitch + x] = (alpha << 24) | rgb;
        }
    image.UnlockPixels();
    image.SetHasAlpha(true);
}

irr::video::ITexture* CardTexture()
{
    irr::video::IVideoDriver* driver = videoDevice.VideoDriver();
    irr::video::IImage* face = driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(64, 64));
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
        {
            bool border = x < 3 || y < 3 || x > 60 || y > 60;
            bool pip = (x - 32) * (x - 32) + (y - 32) * (y - 32) < 100;
            face->setPixel(x, y,
                           border ? irr::video::SColor(255, 20, 20, 20)
                           : pip  ? irr::video::SColor(255, 200, 0, 0)
                                  : irr::video::SColor(255, 250, 250, 245));
        }
    irr::video::ITexture* texture = driver->addTexture("card-face", face);
    face->drop();
    return texture;
}

// A card: a box 6 x 8.5 x 0.2 with the face texture on every side. Returns the file name.
std::string WriteCardModel()
{
    char folder[] = "/tmp/frame-bench-XXXXXX";
    if (!mkdtemp(folder))
        return "";
    std::string path = std::string(folder) + "/card.obj";
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return "";
    const float w = 3, h = 4.25f, d = 0.1f;
    const float corners[8][3] = {{-w, -h, -d}, {w, -h, -d}, {w, h, -d}, {-w, h, -d},
                                 {-w, -h, d},  {w, -h, d},  {w, h, d},  {-w, h, d}};
    for (const auto& corner : corners)
        std::fprintf(file, "v %f %f %f\n", corner[0], corner[1], corner[2]);
    std::fprintf(file, "vt 0 1\nvt 1 1\nvt 1 0\nvt 0 0\n");
    const int faces[6][4] = {{1, 2, 3, 4}, {6, 5, 8, 7}, {5, 1, 4, 8},
                             {2, 6, 7, 3}, {4, 3, 7, 8}, {5, 6, 2, 1}};
    for (const auto& face : faces)
        std::fprintf(file, "f %d/1 %d/2 %d/3 %d/4\n", face[0], face[1], face[2], face[3]);
    std::fclose(file);
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    FrameBench::SOptions options;
    if (int exitCode = FrameBench::ParseOptions(argc, argv, "frame-bench", kUsage, options); exitCode >= 0)
        return exitCode;
    const std::string& driverName = options.driver;
    const std::string& pngFile = options.png;
    const long frames = options.frames;
    if (driverName != "opengl" && driverName != "burnings")
    {
        std::fprintf(stderr, "frame-bench: --driver must be opengl or burnings\n");
        return 2;
    }
    if (frames < 0 || pngFile.empty())
    {
        std::fprintf(stderr, "frame-bench: --frames and --png are required\n%s", kUsage);
        return 2;
    }

    videoDevice.SetBackend(driverName == "opengl" ? BACKEND_OPENGL : BACKEND_BURNINGS);
    if (!videoDevice.CreateSimple(7, 800, 600, 32, false, 0))
    {
        std::fprintf(stderr, "frame-bench: cannot create the %s device%s\n", driverName.c_str(),
                     driverName == "opengl" ? " (is DISPLAY set?)" : "");
        return 1;
    }
    videoDevice.SetDesignSize(800, 600);
    videoDevice.SetFrameRate(0);
    videoDevice.ShowLayer(1);
    engineCore.SetRandomSeed(12345);

    // The table: 52 card models in rows, facing the camera. The model is a thin box written as an
    // OBJ file to a temporary folder and loaded like the game loads its card.
    irr::video::ITexture* face = CardTexture();
    std::string modelFile = WriteCardModel();
    std::vector<std::unique_ptr<CNode3D>> cards;
    for (int32_t i = 0; i < 52; ++i)
    {
        auto card = std::make_unique<CNode3D>();
        if (modelFile.empty() || !card->LoadModel(modelFile.c_str()))
        {
            std::fprintf(stderr, "frame-bench: cannot make the card model\n");
            videoDevice.Shutdown();
            return 1;
        }
        card->SetPosition(irr::core::vector3df(-42.0f + (i % 13) * 7.0f, 16.0f - (i / 13) * 10.5f, 80));
        card->SceneNode()->setMaterialTexture(0, face);
        card->SceneNode()->setMaterialFlag(irr::video::EMF_LIGHTING, false);
        card->Show();
        cards.push_back(std::move(card));
    }
    // A few cards turn all the time.
    for (int32_t i = 0; i < 3; ++i)
    {
        const float from[3] = {0, 0, 0}, to[3] = {0, 360, 0};
        cards[i * 17]->Queue(CreateAnimation(ANIM_ROTATE, from, to, 2.0f, {.loop = true}));
    }

    // 100 images with alpha and 20 text items printed by the text engine.
    CText2D font;
    font.Create("Arial", 24);
    font.outline = true;
    font.outlineDX = font.outlineDY = 2;
    std::vector<std::unique_ptr<CImage2D>> images;
    for (int32_t i = 0; i < 120; ++i)
    {
        auto image = std::make_unique<CImage2D>();
        bool text = i >= 100;
        uint32_t rgb = 0x00FFFFFF & (0x3060C0u * (i + 1));
        if (text)
        {
            if (!font.Print(*image, "Player %d: \xA3%d.%02d", i - 99, 5 * i, i % 100))
                Paint(*image, 128, 32, 0xFFFFFF, false); // no font on this machine
        }
        else
            Paint(*image, 48, 48, rgb | 0x404040, true);
        float x = static_cast<float>(engineCore.Random(800));
        image->SetPosition(x, static_cast<float>(engineCore.Random(600)));
        image->SetAlpha(i % 3 == 0 ? 0.6f : 0.0f);
        image->SetRotation(i % 4 == 0 ? 30.0f : 0.0f);
        image->SetForeground(i % 5 != 0);
        image->Register(1);
        images.push_back(std::move(image));
    }
    // Running animations: bobbing moves, a pulsing fade, a spin and a blink.
    for (int32_t i = 0; i < 6; ++i)
    {
        CImage2D& image = *images[i * 7];
        const float from[3] = {image.X(), image.Y(), 0}, to[3] = {image.X() + 80, image.Y() + 40, 0};
        image.Queue(CreateAnimation(ANIM_BOB, from, to, 2.0f, {.loop = true}));
    }
    {
        const float opaque[3] = {0.9f, 0, 0}, faint[3] = {0.2f, 0, 0};
        images[10]->Queue(CreateAnimation(ANIM_FADE, opaque, faint, 1.0f, {.pingPong = true, .loop = true}));
        const float still[3] = {0, 0, 0}, turned[3] = {360, 0, 0};
        images[11]->Queue(CreateAnimation(ANIM_ROTATE, still, turned, 3.0f, {.loop = true}));
        images[12]->SetBlinkPeriod(0.5f);
    }

    std::vector<double> times;
    times.reserve(static_cast<size_t>(frames));
    long endFrameAllocations = 0;
    const long warmUp = std::min<long>(frames / 10, 20);
    for (long frame = 0; frame < frames && !engineCore.quitRequested; ++frame)
    {
        int64_t start = Clock::PerformanceCounter();
        if (!videoDevice.BeginFrame())
            break;
        if (frame == frames - 1)
            videoDevice.CaptureNextFrame();
        long before = FrameBench::allocations.load();
        FrameBench::countingAllocations = frame >= warmUp;
        videoDevice.EndFrame();
        FrameBench::countingAllocations = false;
        endFrameAllocations += FrameBench::allocations.load() - before;
        int64_t end = Clock::PerformanceCounter();
        if (frame >= warmUp || frames <= 1)
            times.push_back(static_cast<double>(end - start) / 1e6);
    }
    if (times.empty())
    {
        std::fprintf(stderr, "frame-bench: no frame was drawn\n");
        return 1;
    }

    irr::video::IImage* last = videoDevice.Screenshot();
    bool written = last && videoDevice.VideoDriver()->writeImageToFile(last, pngFile.c_str());
    if (last)
        last->drop();

    FrameBench::PrintFrameTimes(times);
    std::fprintf(stderr, "frames=%zu endframe_allocations=%ld driver=%s\n", times.size(), endFrameAllocations,
                 videoDevice.DriverName());

    images.clear();
    cards.clear();
    std::remove(modelFile.c_str());
    std::remove(modelFile.substr(0, modelFile.rfind('/')).c_str());
    videoDevice.Shutdown();
    if (!written)
    {
        std::fprintf(stderr, "frame-bench: cannot write %s\n", pngFile.c_str());
        std::remove(pngFile.c_str());
        return 1;
    }
    return 0;
}
