// A table for the presentation tests: the game's media table loaded on the null video device with
// blank labels and real text objects ("Arial"), no models and no sounds, the virtual clock, and a
// game state at the table. Frame() runs one frame of the table's loop without the state machine.
#pragma once

#include "app/EngineCore.h"
#include "app/VideoDevice.h"
#include "screens/MediaTable.h"
#include "game/RulesWiring.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/Text2D.h"
#include "platform/Clock.h"
#include "poker/GameState.h"
#include "screens/TableDisplay.h"
#include "poker/TableState.h"
#include "screens/TableDisplay_local.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class TableDisplayFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::UseVirtualClock(true);
        engineCore.quitRequested = false;
        engineCore.SetRandomSeed(12345);
        videoDevice.SetBackend(BACKEND_NULL);
        ASSERT_TRUE(videoDevice.CreateSimple(4, 800, 600, 32, false, 0));
        videoDevice.ShowLayer(1);
        savedCreators = mediaLibrary.creators;
        LoadMedia();
        ConnectRulesServices();
        ClearTableState();
        gameState.screenMode = SCREEN_TABLE;
        PrepareTableDisplay();
    }

    void TearDown() override
    {
        mediaLibrary.Clear();
        mediaLibrary.creators = savedCreators;
        videoDevice.Shutdown();
        videoDevice.SetBackend(BACKEND_FROM_ENVIRONMENT);
        gameState.screenMode = SCREEN_MENU;
        Clock::UseVirtualClock(false);
    }

    // The game's media table with labels and fonts only.
    static void LoadMedia()
    {
        mediaLibrary.Clear();
        SMediaCreators creators;
        creators.createImage = CreateMediaImage;
        creators.createModel = [](const char*) -> CNode3D* { return nullptr; };
        creators.createRectangle = [](const char*) -> CNode3D* { return nullptr; };
        creators.createSound = [](const char*) -> CSound* { return nullptr; };
        creators.createText = [](const char*, int32_t size)
        {
            auto* text = new CText2D();
            text->Create("Arial", size);
            return text;
        };
        creators.placeImage = PlaceMediaImage;
        creators.destroy = [](SMediaObject& object)
        {
            delete object.image;
            delete object.text;
            object = SMediaObject();
        };
        mediaLibrary.creators = creators;
        mediaLibrary.Load(gameMediaTable, false);
    }

    // No media at all: the way the payout lab may run the table.
    static void DropMedia() { mediaLibrary.Clear(); }

    // One frame of the table's loop after the state step: the presentation, then the frame's
    // animations and callbacks (the null device draws nothing).
    static void Frame()
    {
        videoDevice.BeginFrame();
        UpdateTableDisplay();
        videoDevice.EndFrame();
    }

    static CImage2D* Image(const char* row, int32_t index = 0) { return mediaLibrary.GetImage(row, index); }

    // A label's picture is made afresh (with a new "Stock#" name) each time a text is printed into it.
    static std::string PictureName(const char* row, int32_t index = 0)
    {
        CImage2D* image = Image(row, index);
        return image ? image->Name() : "";
    }

    // The pixels of an image's picture.
    static std::vector<uint32_t> Pixels(CImage2D& image)
    {
        int32_t pitch = 0;
        uint32_t* pixels = image.LockPixels(pitch);
        std::vector<uint32_t> copy;
        if (pixels)
            for (int32_t y = 0; y < image.PixelHeight(); ++y)
                copy.insert(copy.end(), pixels + y * pitch, pixels + y * pitch + image.PixelWidth());
        image.UnlockPixels();
        return copy;
    }

    // What `text` looks like printed by a font row at `size`, for comparing with a label (and how
    // wide it is).
    static std::vector<uint32_t> Reference(const char* fontRow, int32_t size, const char* text,
                                           int32_t* width = nullptr)
    {
        CText2D* font = mediaLibrary.GetText(fontRow, 0);
        if (!font)
            return {};
        int32_t styled = font->size;
        font->size = size;
        CImage2D picture;
        font->Print(picture, "%s", text);
        font->size = styled;
        if (width)
            *width = picture.PixelWidth();
        return Pixels(picture);
    }

    SMediaCreators savedCreators;
};
