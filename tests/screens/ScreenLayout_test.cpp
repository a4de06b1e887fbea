// The table's controls as the player sees them, from the built media set: for every set of action
// buttons the turn can offer (with the bet box on RAISE's line or dropped beside BET or CALL), each
// label lies inside its button, the bet amount inside its box, no two texts overlap and the bet
// box and its "+" keep clear of the buttons. The frames go to <build>/screens/layout-*.png. Skips
// when the media set was not built.
#include "app/EngineCore.h"
#include "app/VideoDevice.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/SceneState.h"
#include "platform/Clock.h"
#include "poker/ActionCode.h"
#include "poker/GameState.h"
#include "poker/TableRules.h"
#include "poker/TableState.h"
#include "screens/SceneSetUp.h"
#include "screens/TableDisplay_local.h"
#include "tests/screens/ScreenLayout.h"
#include "tests/support/ScreenCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class ScreenLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::UseVirtualClock(true);
        engineCore.SetRandomSeed(77);
        ASSERT_TRUE(ScreenCapture::OpenDevice());
        if (!ScreenCapture::UseBuiltMedia())
            GTEST_SKIP() << "media set not built";
        ASSERT_TRUE(SetUpTableScene()) << engineCore.LastLogLine();
        FinishTableScene();
        gameState.screenMode = SCREEN_TABLE;
        videoDevice.ShowLayer(1);
        bubbleSwitches.on = false;
    }
    void TearDown() override
    {
        HidePlayerControlsScreen();
        gameState.screenMode = SCREEN_MENU;
        TearDownTableScene();
        ScreenCapture::CloseDevice();
        Clock::UseVirtualClock(false);
    }
};

uint32_t Buttons(std::initializer_list<int32_t> codes)
{
    uint32_t bits = 0;
    for (int32_t code : codes)
        bits |= ButtonBit(code);
    return bits;
}

TEST_F(ScreenLayout, EveryOfferedSetOfButtonsKeepsItsTextsInside)
{
    const struct
    {
        const char* name;
        uint32_t offered;
        int32_t amount; // in the bet box
    } cases[] = {
        // RAISE with CALL or BET: the bet box drops 25 and straddles two buttons' lines
        {"fold-call-raise-allin", Buttons({ACTION_FOLD, ACTION_CALL, ACTION_RAISE, ACTION_ALL_IN}), 200},
        {"check-bet-raise-allin", Buttons({ACTION_CHECK, ACTION_BET, ACTION_RAISE, ACTION_ALL_IN}), 9900},
        // RAISE alone beside CHECK (the opponent all-in): the box stays on RAISE's line
        {"check-raise-allin", Buttons({ACTION_CHECK, ACTION_RAISE, ACTION_ALL_IN}), 19900},
        {"fold-call-allin", Buttons({ACTION_FOLD, ACTION_CALL, ACTION_ALL_IN}), 0},
        {"fold-allin", Buttons({ACTION_FOLD, ACTION_ALL_IN}), 0},
        {"allin", Buttons({ACTION_ALL_IN}), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HidePlayerControlsScreen();
        tableState.betBoxAmount = c.amount;
        LayOutPlayerButtons(c.offered);
        ScreenCapture::CaptureFrame((std::string("layout-table-") + c.name).c_str());
        std::vector<ScreenCapture::SShownItem> items = ScreenCapture::ShownItems();
        int32_t labels = 0;
        for (const ScreenCapture::SShownItem& item : items)
            labels += item.text && item.row == "[text]ActionButton";
        EXPECT_EQ(labels, __builtin_popcount(c.offered)) << "every offered button has its label shown";
        for (const std::string& fault : ScreenCapture::LayoutFaults(items, GameLayoutRules()))
            ADD_FAILURE() << fault;
    }
}

// The check itself: a label 10 pixels off its button, an amount pushed onto the buttons.
TEST_F(ScreenLayout, TheCheckFindsATextMovedOffItsPicture)
{
    tableState.betBoxAmount = 200;
    LayOutPlayerButtons(Buttons({ACTION_FOLD, ACTION_CALL, ACTION_RAISE, ACTION_ALL_IN}));
    ASSERT_TRUE(ScreenCapture::LayoutFaults(ScreenCapture::ShownItems(), GameLayoutRules()).empty());

    std::vector<std::string> faults;
    for (int32_t code : {ACTION_FOLD, ACTION_CALL, ACTION_RAISE, ACTION_ALL_IN})
        for (float shift : {-10.0f, 10.0f})
        {
            CImage2D* label = mediaLibrary.GetImage("[text]ActionButton", code - ACTION_RAISE);
            ASSERT_NE(label, nullptr);
            label->SetPosition(label->X(), label->Y() + shift);
            faults = ScreenCapture::LayoutFaults(ScreenCapture::ShownItems(), GameLayoutRules());
            label->SetPosition(label->X(), label->Y() - shift);
            const std::string name = "[text]ActionButton[" + std::to_string(code - ACTION_RAISE) + "]";
            ASSERT_FALSE(faults.empty()) << name << " moved " << shift;
            EXPECT_EQ(faults[0].find(name), 0u) << faults[0];
            EXPECT_NE(faults[0].find("is not inside"), std::string::npos) << faults[0];
        }

    CImage2D* amount = mediaLibrary.GetImage("BetBoxText", 0);
    ASSERT_NE(amount, nullptr);
    amount->SetPosition(amount->X() + 60, amount->Y());
    faults = ScreenCapture::LayoutFaults(ScreenCapture::ShownItems(), GameLayoutRules());
    bool outOfBox = false, onALabel = false;
    for (const std::string& fault : faults)
    {
        outOfBox |= fault.find("BetBoxText[0]") == 0 && fault.find("is not inside") != std::string::npos;
        onALabel |= fault.find("overlaps") != std::string::npos;
    }
    EXPECT_TRUE(outOfBox && onALabel) << faults.size() << " faults";
}

} // namespace
