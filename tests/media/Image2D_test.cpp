// Images: item lists, placement rules, and real pixels through the software renderer.
#include "app/EngineCore.h"
#include "app/Inputs.h"
#include "app/VideoDevice.h"
#include "media/Animation.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/Node3D.h"
#include "media/SceneObjects.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace
{

constexpr int32_t kScreen = 128;

// A software-rendered device of 128 x 128 pixels in a scratch folder.
class ImagePixelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engineCore.quitRequested = false;
        videoDevice.SetBackend(BACKEND_BURNINGS);
        ASSERT_TRUE(videoDevice.CreateSimple(7, kScreen, kScreen, 32, false, 0));
        videoDevice.SetDesignSize(kScreen, kScreen);
        videoDevice.SetFrameRate(0);
        videoDevice.ShowLayer(1);
    }
    void TearDown() override
    {
        images.clear();
        videoDevice.Shutdown();
        videoDevice.SetBackend(BACKEND_FROM_ENVIRONMENT);
        videoDevice.SetDesignSize(800, 600);
        videoDevice.SetFrameRate(25);
        mediaResolver = nullptr;
    }

    // Writes a picture whose pixel (x, y) is paint(x, y) (ARGB).
    void WritePicture(const char* fileName, int32_t width, int32_t height,
                      const std::function<uint32_t(int32_t, int32_t)>& paint)
    {
        irr::video::IVideoDriver* driver = videoDevice.FileDevice()->getVideoDriver();
        irr::video::IImage* image =
            driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(width, height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                image->setPixel(x, y, irr::video::SColor(paint(x, y)));
        ASSERT_TRUE(driver->writeImageToFile(image, fileName));
        image->drop();
    }

    CImage2D* AddImage(const char* fileName)
    {
        images.push_back(std::make_unique<CImage2D>(fileName, nullptr));
        CImage2D* image = images.back().get();
        image->Register(1);
        return image;
    }

    // Renders one frame and keeps its picture.
    void Render()
    {
        ASSERT_TRUE(videoDevice.BeginFrame());
        videoDevice.EndFrame();
        irr::video::IImage* shot = videoDevice.Screenshot();
        ASSERT_NE(shot, nullptr);
        frame.assign(kScreen * kScreen, 0);
        for (int32_t y = 0; y < kScreen; ++y)
            for (int32_t x = 0; x < kScreen; ++x)
                frame[y * kScreen + x] = shot->getPixel(x, y);
        shot->drop();
    }
    irr::video::SColor At(int32_t x, int32_t y) const { return frame[y * kScreen + x]; }
    bool IsRed(int32_t x, int32_t y) const
    {
        irr::video::SColor c = At(x, y);
        return c.getRed() > 240 && c.getGreen() < 15 && c.getBlue() < 15;
    }
    bool IsBackground(int32_t x, int32_t y) const
    {
        irr::video::SColor c = At(x, y);
        return c.getRed() == 75 && c.getGreen() == 75 && c.getBlue() == 255;
    }

    CScratchFolder folder;
    std::vector<std::unique_ptr<CImage2D>> images;
    std::vector<irr::video::SColor> frame;
};

uint32_t Red(int32_t, int32_t)
{
    return 0xFFFF0000;
}
uint32_t White(int32_t, int32_t)
{
    return 0xFFFFFFFF;
}

} // namespace

TEST(ItemListTest, CapacityOrderAndSpecialIndexes)
{
    auto list = std::make_unique<CItemList<int>>();
    std::vector<int> values(CItemList<int>::kCapacity + 1);
    for (int i = 0; i < CItemList<int>::kCapacity; ++i)
        ASSERT_TRUE(list->Append(&values[i]));
    EXPECT_FALSE(list->Append(&values.back())); // full
    list->Clear();
    for (int i = 0; i < 600; ++i)
        list->Append(&values[i]);
    EXPECT_FALSE(list->Append(&values[3])); // already listed
    EXPECT_TRUE(list->RemoveAt(CItemList<int>::kFirst));
    ASSERT_EQ(list->Count(), 599);
    for (int i = 0; i < 599; ++i)
        ASSERT_EQ(list->At(i), &values[i + 1]);
    EXPECT_EQ(list->At(CItemList<int>::kLast), &values[599]);
    EXPECT_EQ(list->At(599), nullptr);
    EXPECT_EQ(list->Find(&values[0]), -1);
    EXPECT_FALSE(list->Remove(&values[0])); // absent: nothing else is removed
    EXPECT_EQ(list->Count(), 599);
    EXPECT_TRUE(list->Remove(&values[300]));
    EXPECT_EQ(list->At(299), &values[301]);
}

TEST(ImagePlacementTest, RulesWithoutDrawing)
{
    CImage2D image; // no device: placements are still computed
    ASSERT_TRUE(image.MakeBlank(40, 80));
    SImagePlacement placement;

    // strip of 4 frames, frame 7: the last band
    image.SetStrip(4, nullptr);
    image.SetFrame(7);
    image.SetAnchor(ANCHOR_LEFT, ANCHOR_TOP);
    image.SetPosition(10, 20);
    image.ComputePlacement(placement, 1, 1, 800, 600);
    EXPECT_EQ(placement.top, 20);
    EXPECT_EQ(placement.bottom, 40);
    image.SetStrip(0, nullptr);

    // hotspot anchors count in picture pixels times the scale, and the device scale applies
    image.SetAnchor(4, ANCHOR_BOTTOM);
    image.SetScale(2, 1);
    image.ComputePlacement(placement, 1.28f, 1.28f, 1024, 768);
    EXPECT_FLOAT_EQ(placement.left, 10 * 1.28f - 4 * 2 * 1.28f);
    EXPECT_FLOAT_EQ(placement.right - placement.left, 40 * 2 * 1.28f);
    EXPECT_FLOAT_EQ(placement.bottom, 20 * 1.28f);
}

TEST_F(ImagePixelsTest, AnchorsAndScaleLandWhereTheyShould)
{
    WritePicture("red.png", 16, 16, Red);
    CImage2D* topLeft = AddImage("red.png");
    topLeft->Show();
    topLeft->SetAnchor(ANCHOR_LEFT, ANCHOR_TOP);
    topLeft->SetPosition(0, 0);
    CImage2D* bottomRight = AddImage("red.png");
    bottomRight->SetAnchor(ANCHOR_RIGHT, ANCHOR_BOTTOM);
    bottomRight->SetPosition(100, 100);
    bottomRight->SetScale(2);
    Render();
    EXPECT_TRUE(IsRed(1, 1));
    EXPECT_TRUE(IsRed(14, 14));
    EXPECT_TRUE(IsBackground(18, 18));
    EXPECT_TRUE(IsRed(70, 70));
    EXPECT_TRUE(IsRed(98, 98));
    EXPECT_TRUE(IsBackground(66, 66));
    EXPECT_TRUE(IsBackground(102, 102));
    EXPECT_EQ(bottomRight->ScreenRect().left, 68);
    EXPECT_EQ(bottomRight->ScreenRect().bottom, 100);

    // clicks hit the drawn box, edges included
    inputs.Flush();
    inputs.leftPressed = true;
    inputs.leftPressX = 68;
    inputs.leftPressY = 100;
    EXPECT_TRUE(bottomRight->WasClicked());
    EXPECT_FALSE(topLeft->WasClicked());
    inputs.leftPressX = 67;
    EXPECT_FALSE(bottomRight->WasClicked());
    inputs.Flush();

    // half the design size doubles everything on the device
    videoDevice.SetDesignSize(kScreen / 2, kScreen / 2);
    bottomRight->Hide();
    topLeft->SetPosition(10, 10);
    Render();
    EXPECT_TRUE(IsBackground(18, 18));
    EXPECT_TRUE(IsRed(22, 22));
    EXPECT_TRUE(IsRed(50, 50));
    EXPECT_TRUE(IsBackground(54, 54));
}

TEST_F(ImagePixelsTest, HalfAlphaWithYellowTintHasNoBlue)
{
    WritePicture("white.png", 16, 16, White);
    CImage2D* image = AddImage("white.png");
    image->SetPosition(64, 64);
    image->SetColour(0xFFFFFF00);
    image->SetAlpha(0.5f);
    Render();
    irr::video::SColor blended = At(64, 64);
    EXPECT_NEAR(blended.getRed(), (255 + 75) / 2, 4);
    EXPECT_NEAR(blended.getGreen(), (255 + 75) / 2, 4);
    EXPECT_NEAR(blended.getBlue(), 255 / 2, 4); // only the background's blue
    image->SetAlpha(0);                         // drawn fully opaque
    Render();
    EXPECT_NEAR(At(64, 64).getRed(), 255, 3);
    EXPECT_NEAR(At(64, 64).getBlue(), 0, 3);
}

// hasAlpha is the switch for the picture's alpha channel: a picture without it (not a ".tga") is
// drawn opaque except for its colour key; a ".tga" blends by its alpha channel.
TEST_F(ImagePixelsTest, PictureAlphaChannelOnlyWithHasAlpha)
{
    // left half red at half alpha, right half the colour key
    auto paint = [](int32_t x, int32_t) -> uint32_t { return x < 16 ? 0x80FF0000 : 0xFFFF00FF; };
    WritePicture("patches.png", 32, 16, paint);
    WritePicture("patches.tga", 32, 16, paint);
    CImage2D* plain = AddImage("patches.png");
    CImage2D* withAlpha = AddImage("patches.tga");
    ASSERT_TRUE(plain->HasPicture());
    ASSERT_TRUE(withAlpha->HasPicture());
    EXPECT_FALSE(plain->HasAlpha());
    EXPECT_TRUE(withAlpha->HasAlpha());
    plain->SetPosition(40, 30);
    withAlpha->SetPosition(40, 90);
    for (float alpha : {0.0f, 0.5f})
    {
        plain->SetAlpha(alpha);
        Render();
        if (alpha == 0.0f)
            EXPECT_TRUE(IsRed(32, 30)) << "the alpha channel of a picture without alpha is not used";
        else
        {
            // the image's own alpha still blends it
            EXPECT_NEAR(At(32, 30).getRed(), (255 + 75) / 2, 4);
            EXPECT_NEAR(At(32, 30).getBlue(), 255 / 2, 4);
        }
        EXPECT_TRUE(IsBackground(48, 30)) << "colour key, alpha " << alpha;
    }
    // the ".tga" blends by its own alpha, and its magenta is a colour like any other
    EXPECT_NEAR(At(32, 90).getRed(), (255 + 75) / 2, 4);
    EXPECT_NEAR(At(32, 90).getBlue(), 255 / 2, 4);
    EXPECT_EQ(At(48, 90).color & 0x00FFFFFF, 0x00FF00FFu);
}

// The screen dimmer: a blank black picture (its pixels all zero) drawn at alpha 0x6F darkens what
// lies under it instead of vanishing; once marked as having alpha (as printed text is) the same
// zero pixels are fully transparent.
TEST_F(ImagePixelsTest, BlankBlackPictureDimsTheScreen)
{
    CImage2D* dimmer = AddImage("");
    ASSERT_TRUE(dimmer->MakeBlank(kScreen, kScreen));
    dimmer->SetPosition(kScreen / 2, kScreen / 2);
    dimmer->SetAlpha(0x6F / 255.0f);
    Render();
    float kept = 1.0f - 0x6F / 255.0f;
    EXPECT_NEAR(At(64, 64).getRed(), 75 * kept, 4);
    EXPECT_NEAR(At(64, 64).getBlue(), 255 * kept, 4);
    EXPECT_NEAR(At(2, 125).getBlue(), 255 * kept, 4);
    dimmer->SetHasAlpha(true);
    Render();
    EXPECT_TRUE(IsBackground(64, 64));
}

// A picture-load animation loads pack and archive names with the media library's password.
TEST_F(ImagePixelsTest, PictureAnimationLoadsWithTheArchivePassword)
{
    WritePicture("red.png", 16, 16, Red);
    mediaLibrary.SetArchivePassword("secret");
    // like the archive reader: without the password the member is not found
    mediaResolver = [](const char*, const char* password, SMediaSource& source)
    {
        if (!password || std::string(password) != "secret")
            return false;
        source.fileName = "red.png";
        return true;
    };
    CImage2D* image = AddImage("");
    image->SetPosition(64, 64);
    image->Queue(CreatePictureAnimation("data.qpk::red.png", 0.0f, false));
    for (int frame = 0; frame < 5; ++frame)
        Render();
    mediaLibrary.SetArchivePassword("");
    EXPECT_TRUE(image->HasPicture());
    EXPECT_TRUE(image->Animations().empty());
    EXPECT_TRUE(IsRed(64, 64));
}

// A fade to 0 and the hide queued behind it, frame after frame as drawn: the image only ever gets
// fainter until it is gone, and never comes back opaque in between.
TEST_F(ImagePixelsTest, FadeThenHideNeverFlashesOpaque)
{
    WritePicture("red.png", 16, 16, Red);
    CImage2D* image = AddImage("red.png");
    image->SetPosition(64, 64);
    const float opaque[3] = {1, 0, 0}, clear[3] = {0, 0, 0};
    image->Queue(CreateAnimation(ANIM_FADE, opaque, clear, 0.4f, true, false, false, 1));
    image->Queue(CreateAnimation(ANIM_HIDE, nullptr, nullptr, 0.0f, false, false, false, 1));
    std::vector<float> opacity; // of the image at its centre, from the background's blue
    for (int frame = 0; frame < 40 && image->IsVisible(); ++frame)
    {
        Render();
        opacity.push_back(1.0f - At(64, 64).getBlue() / 255.0f);
    }
    Render();
    opacity.push_back(1.0f - At(64, 64).getBlue() / 255.0f);
    EXPECT_FALSE(image->IsVisible());
    ASSERT_GT(opacity.size(), 10u);
    EXPECT_NEAR(opacity.front(), 1.0f, 0.02f);
    EXPECT_NEAR(opacity.back(), 0.0f, 0.02f);
    bool faint = false;
    for (size_t i = 1; i < opacity.size(); ++i)
    {
        EXPECT_LE(opacity[i], opacity[i - 1] + 0.02f) << "frame " << i;
        faint = faint || (opacity[i] > 0.2f && opacity[i] < 0.8f);
    }
    EXPECT_TRUE(faint); // the fade itself was seen
}

// A picture drawn smaller than itself is sampled by the software renderer from a smaller mip
// level, and the texture then reports that level's size until it is locked again. Its faded copies
// (made afresh whenever the opacity changes) must still be the whole picture at its full size.
TEST_F(ImagePixelsTest, FadedCopiesOfAMinifiedPictureKeepTheWholePicture)
{
    // left half red, right half green, fully opaque; a ".tga" is drawn by its own alpha
    WritePicture("halves.tga", 128, 128,
                 [](int32_t x, int32_t) -> uint32_t { return x < 64 ? 0xFFFF0000 : 0xFF00FF00; });
    CImage2D* image = AddImage("halves.tga");
    ASSERT_TRUE(image->HasPicture());
    image->SetPosition(64, 64);
    image->SetScale(0.25f); // drawn 32 x 32, from 48 to 80
    Render();
    EXPECT_TRUE(IsRed(56, 64));
    ASSERT_LT(image->Texture()->getSize().Width, 128u) << "the renderer kept the full-size level";
    for (float alpha : {0.5f, 0.4f, 0.7f})
    {
        image->SetAlpha(alpha);
        Render();
        irr::video::SColor left = At(56, 64), right = At(72, 64);
        EXPECT_NEAR(left.getRed(), 255 * alpha + 75 * (1 - alpha), 6) << "alpha " << alpha;
        EXPECT_NEAR(left.getGreen(), 75 * (1 - alpha), 6) << "alpha " << alpha;
        EXPECT_NEAR(right.getGreen(), 255 * alpha + 75 * (1 - alpha), 6) << "alpha " << alpha;
        EXPECT_NEAR(right.getRed(), 75 * (1 - alpha), 6) << "alpha " << alpha;
        EXPECT_NEAR(right.getBlue(), 255 * (1 - alpha), 6) << "alpha " << alpha;
    }
}

TEST_F(ImagePixelsTest, TurnedPackRegionComesOutUpright)
{
    // The upright picture is 16 x 8, red above blue. The pack stores it a quarter turn clockwise
    // as an 8 x 16 region of a 32 x 16 sheet: red on the right, blue on the left.
    WritePicture("sheet.png", 32, 16,
                 [](int32_t x, int32_t) -> uint32_t
                 {
                     if (x < 16 || x >= 24)
                         return 0xFF00FF00; // other entries
                     return x < 20 ? 0xFF0000FF : 0xFFFF0000;
                 });
    mediaResolver = [](const char*, const char*, SMediaSource& source)
    {
        source.fileName = "sheet.png";
        source.isPackRegion = true;
        source.region = {16, 0, 24, 16};
        source.turned = true;
        return true;
    };
    CImage2D* image = AddImage("Texpack.tid>>bar.tga");
    ASSERT_TRUE(image->HasPicture());
    EXPECT_EQ(image->Width(), 16);
    EXPECT_EQ(image->Height(), 8);
    image->SetPosition(64, 64);
    image->SetScale(4); // upright 64 x 32 box centred on (64, 64)
    Render();
    EXPECT_TRUE(IsRed(64, 52));
    EXPECT_TRUE(IsRed(36, 52));
    EXPECT_TRUE(IsRed(92, 52));
    irr::video::SColor below = At(64, 76);
    EXPECT_GT(below.getBlue(), 240);
    EXPECT_LT(below.getRed(), 15);
    EXPECT_TRUE(IsBackground(64, 84));
    EXPECT_TRUE(IsBackground(64, 44));
    EXPECT_EQ(image->ScreenRect().left, 32);
    EXPECT_EQ(image->ScreenRect().right, 96);
    EXPECT_EQ(image->ScreenRect().top, 48);
    EXPECT_EQ(image->ScreenRect().bottom, 80);
}

// A faded texture-pack picture is copied out of its sheet alone: the copy is the region's size
// (rounded up to powers of two), and a turned region drawn from it still comes out upright, its
// neighbours on the sheet left out.
TEST_F(ImagePixelsTest, FadedPackRegionIsCopiedWithoutItsSheet)
{
    // a 64 x 32 sheet: the 8 x 16 region at (16, 8) holds blue (left) and red (right), stored a
    // quarter turn round; everything else on the sheet is green
    WritePicture("bigsheet.tga", 64, 32,
                 [](int32_t x, int32_t y) -> uint32_t
                 {
                     if (x < 16 || x >= 24 || y < 8 || y >= 24)
                         return 0xFF00FF00;
                     return x < 20 ? 0xFF0000FF : 0xFFFF0000;
                 });
    mediaResolver = [](const char*, const char*, SMediaSource& source)
    {
        source.fileName = "bigsheet.tga";
        source.isPackRegion = true;
        source.region = {16, 8, 24, 24};
        source.turned = true;
        return true;
    };
    CImage2D* image = AddImage("Texpack.tid>>bar.tga");
    ASSERT_TRUE(image->HasPicture());
    image->SetPosition(64, 64);
    image->SetScale(4); // upright 64 x 32 box centred on (64, 64): red above blue
    for (float alpha : {0.5f, 0.6f})
    {
        image->SetAlpha(alpha);
        uint32_t width = 0, height = 0;
        irr::video::ITexture* copy =
            image->PictureTexture(static_cast<uint8_t>(255 * alpha), true, width, height);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, image->Texture());
        EXPECT_EQ(copy->getOriginalSize(), irr::core::dimension2du(8, 16)) << "alpha " << alpha;
        EXPECT_EQ(width, 8u);
        EXPECT_EQ(height, 16u);
        Render();
        irr::video::SColor above = At(64, 52), below = At(64, 76);
        EXPECT_NEAR(above.getRed(), 255 * alpha + 75 * (1 - alpha), 8) << "alpha " << alpha;
        EXPECT_LT(above.getGreen(), 75 * (1 - alpha) + 8) << "alpha " << alpha;
        EXPECT_NEAR(below.getBlue(), 255, 8) << "alpha " << alpha;
        EXPECT_LT(below.getGreen(), 75 * (1 - alpha) + 8) << "alpha " << alpha;
        EXPECT_TRUE(IsBackground(64, 84));
        EXPECT_TRUE(IsBackground(64, 44));
    }
}

// A lit material without a texture given its colour as a texture: where the light does not pass
// full (as here on the software renderer) it looks as before; where it does (OpenGL clamps the sum
// of the lights, and the table's lights pass full many times over) it keeps its colour instead of
// turning white, as a textured material keeps its texture. A material lit by its emissive colour
// alone (black diffuse) is left as it was.
TEST_F(ImagePixelsTest, UntexturedMaterialsGetTheirColourAsATexture)
{
    irr::scene::ISceneManager* scene = videoDevice.SceneManager();
    ASSERT_NE(scene, nullptr);
    videoDevice.Camera()->setPosition(irr::core::vector3df(0, 0, -40));
    videoDevice.Camera()->setTarget(irr::core::vector3df(0, 0, 0));
    scene->addLightSceneNode(nullptr, irr::core::vector3df(0, 0, -20), irr::video::SColorf(1, 1, 1), 1000);
    CNode3D cube, glow;
    ASSERT_TRUE(cube.MakeCube(10));
    ASSERT_TRUE(glow.MakeCube(10));
    glow.SetPosition(irr::core::vector3df(100, 0, 0)); // off the screen: only its material is looked at
    const irr::video::SColor red(255, 200, 40, 40), black(255, 0, 0, 0), emissive(255, 0, 90, 120);
    cube.SetMaterial(nullptr, true, nullptr, nullptr, &red, nullptr);
    glow.SetMaterial(nullptr, true, nullptr, &emissive, &black, nullptr);
    for (CNode3D* node : {&cube, &glow})
        node->SceneNode()->getMaterial(0).ColorMaterial = irr::video::ECM_NONE;
    Render();
    irr::video::SColor before = At(64, 64);
    ASSERT_GT(before.getRed(), 2 * before.getGreen()) << "the cube is not drawn lit in its colour";

    cube.TextureUntexturedColours();
    glow.TextureUntexturedColours();
    const irr::video::SMaterial& material = cube.SceneNode()->getMaterial(0);
    ASSERT_NE(material.getTexture(0), nullptr);
    EXPECT_EQ(material.DiffuseColor, irr::video::SColor(255, 255, 255, 255));
    Render();
    irr::video::SColor after = At(64, 64);
    EXPECT_NEAR(after.getRed(), before.getRed(), 12);
    EXPECT_NEAR(after.getGreen(), before.getGreen(), 12);
    EXPECT_NEAR(after.getBlue(), before.getBlue(), 12);
    EXPECT_EQ(glow.SceneNode()->getMaterial(0).getTexture(0), nullptr);
    EXPECT_EQ(glow.SceneNode()->getMaterial(0).DiffuseColor, black);
}

TEST_F(ImagePixelsTest, ScreenSizedPictureIsWidened)
{
    CImage2D* image = AddImage(""); // no name: a blank picture
    EXPECT_TRUE(image->HasPicture());
    EXPECT_EQ(image->Width(), 8);
    ASSERT_TRUE(image->MakeBlank(kScreen, kScreen));
    EXPECT_EQ(std::string(image->Name()).rfind("Stock#", 0), 0u);
    int32_t pitch = 0;
    uint32_t* pixels = image->LockPixels(pitch);
    ASSERT_NE(pixels, nullptr);
    for (int32_t y = 0; y < kScreen; ++y)
        for (int32_t x = 0; x < kScreen; ++x)
            pixels[y * pitch + x] = 0xFFFF0000;
    image->UnlockPixels();
    image->SetPosition(kScreen / 2, kScreen / 2);
    Render();
    EXPECT_EQ(image->ScreenRect().left, -2);
    EXPECT_EQ(image->ScreenRect().top, -2);
    EXPECT_EQ(image->ScreenRect().right, kScreen + 2);
    EXPECT_EQ(image->ScreenRect().bottom, kScreen + 2);
    EXPECT_TRUE(IsRed(0, 0));
    EXPECT_TRUE(IsRed(kScreen - 1, kScreen - 1));
}

TEST_F(ImagePixelsTest, HiddenParentAndMissingPictureAreNotDrawn)
{
    WritePicture("red.png", 16, 16, Red);
    CImage2D* parent = AddImage("red.png");
    parent->SetPosition(20, 20);
    CImage2D* child = AddImage("red.png");
    child->SetParent(parent);
    child->SetPosition(60, 60); // drawn at (80, 80)
    CImage2D* missing = AddImage("nothing-here.png");
    EXPECT_FALSE(missing->HasPicture());
    Render();
    EXPECT_TRUE(IsRed(80, 80));
    parent->Hide();
    Render();
    EXPECT_TRUE(IsBackground(80, 80));
}

TEST_F(ImagePixelsTest, MediaLibraryCreators)
{
    std::unique_ptr<CImage2D> blank(CreateMediaImage("BankText.IMAGE", nullptr));
    EXPECT_EQ(std::string(blank->Name()).rfind("Stock#", 0), 0u);
    EXPECT_EQ(blank->Width(), 8);
    PlaceMediaImage(blank.get(), 112, 77, -1);
    EXPECT_FALSE(blank->IsVisible());
    EXPECT_EQ(blank->X(), 112);
    for (int32_t layer = 0; layer < CVideoDevice::kLayerCount; ++layer)
        EXPECT_GE(videoDevice.Layer(layer).Find(blank.get()), 0);
    blank.reset(); // leaves every layer
    EXPECT_EQ(videoDevice.Layer(5).Count(), 0);

    std::unique_ptr<CImage2D> missing(CreateMediaImage("absent.png", nullptr));
    EXPECT_FALSE(missing->HasPicture());
    EXPECT_STREQ(missing->Name(), "absent.png");

    WritePicture("card glow.tga", 32, 16, Red);
    std::unique_ptr<CNode3D> rectangle(CreateMediaRectangle("card glow.tga"));
    ASSERT_NE(rectangle, nullptr);
    EXPECT_STREQ(rectangle->name, "CNode3D::Rectangle( card glow.tga )");
    EXPECT_EQ(rectangle->shape, SHAPE_BILLBOARD);
    EXPECT_FLOAT_EQ(rectangle->billboardSize.Width, 32.0f / kScreen);
    EXPECT_GE(videoDevice.Nodes().Find(rectangle.get()), 0);
    EXPECT_EQ(CreateMediaRectangle("absent.tga"), nullptr);
    EXPECT_EQ(CreateMediaModel("absent.3ds"), nullptr);
    std::unique_ptr<CNode3D> empty(CreateMediaModel("Placeholder.model"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->SceneNode(), nullptr);
}

TEST_F(ImagePixelsTest, SceneObjectCreatorsFreeThroughTheLibrary)
{
    CMediaLibrary library;
    static int chained = 0;
    chained = 0;
    library.creators.destroy = [](SMediaObject&) { ++chained; };
    InstallSceneObjectCreators(library);
    InstallSceneObjectCreators(library); // twice: still one link in the chain
    ASSERT_EQ(library.creators.createImage, &CreateMediaImage);
    SMediaObject object;
    object.image = library.creators.createImage("Credit.image", nullptr);
    library.creators.placeImage(object.image, 10, 20, 1);
    EXPECT_EQ(videoDevice.Layer(1).Count(), 1);
    library.creators.destroy(object);
    EXPECT_EQ(videoDevice.Layer(1).Count(), 0);
    EXPECT_EQ(chained, 1);
    EXPECT_TRUE(object.Empty());
}
