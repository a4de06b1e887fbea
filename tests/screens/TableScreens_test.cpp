// Pictures of the table, drawn by the game's own code: RunTable plays on the built media set with
// a scripted player (it cuts, calls or checks, and presses ALL IN only when nothing else is
// offered) and a deck arranged for the hands the pictures need (a board that splits the pot, a
// hand the player wins). The end of a table, of the game and the prize are reached by taking the
// chips off a seat at the end of a hand. Each picture is saved as <build>/screens/table-*.png.
// Runs with OpenGL under X (xvfb-run), else on the software renderer; skips without the media set.
#include "app/EngineCore.h"
#include "app/Inputs.h"
#include "app/VideoDevice.h"
#include "cabinet/PayoutMeters.h"
#include "screens/SceneSetUp.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/Node3D.h"
#include "media/SceneState.h"
#include "platform/Clock.h"
#include "poker/GameState.h"
#include "poker/HandText.h"
#include "poker/Table.h"
#include "poker/TableState.h"
#include "tests/screens/ScreenLayout.h"
#include "tests/support/ScreenCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

// What the script of one game does at the end of a hand.
enum EEnding
{
    PLAY_ON,      // the hands go on
    BEAT_AND_WIN, // the opponent's chips are taken after the second hand, then the player loses with a prize
    LOSE_AT_ONCE, // the player's chips are taken at the end of the first hand, nothing won
    LOSE_WITH_PRIZE, // the player's chips are taken at the end of the first hand, a prize won
};

struct SScript
{
    EEnding ending = PLAY_ON;
    int32_t prize = 0;      // pence won so far when the player loses
    bool refusePay = false; // the platform refuses the payment
};

SScript script;
int32_t lastStep = -1;     // state * 100 + its sub-step, as last seen
int32_t framesInState = 0; // frames in that state and sub-step
int32_t handEnded = -1;    // the hand whose end the script has dealt with
int32_t hands = 0;         // hands whose deal began
bool rigged = false;       // the deck of the hand now being dealt is arranged
int32_t awardsEnded = 0;   // hands that reached the end of the award
std::string pending;       // a picture being captured
std::map<std::string, bool> pictures;
std::map<std::string, int32_t> winners; // the winner of the hand shown in a picture
std::vector<int32_t> payments;

void Capture(const char* name)
{
    if (!pending.empty() || pictures.count(name))
        return;
    pending = name;
    ScreenCapture::CaptureLoopFrame(name, 1);
}

// Cards for the hands the pictures need, in the order the table deals them for the player's and
// the opponent's hole cards: player 1, player 2, opponent 1, opponent 2, then burn, three flop
// cards, burn, turn, burn, river.
const char* const kSplitHand =
    "2c 3d 4h 5c 9d As Ks Qs 8h Js 7c Ts"; // the board's royal flush plays for both
const char* const kShowdownHand = "Ah Kd Qs Qh 3c As Kc 7d 5h 4s 6c 2h"; // aces and kings beat queens

// Arranges the next twelve cards of the deck (swapping codes within the deck, faces following).
void RigDeck(const char* cardsText)
{
    STableState& t = tableState;
    CardCode wanted[12];
    int32_t count = 0;
    for (const char* at = cardsText; *at && count < 12; ++at)
        if (*at != ' ' && ParseCardText(at, 2, wanted[count]))
            ++count, ++at;
    ASSERT_EQ(count, 12);
    // deal order: the non-dealer first
    int32_t order[12];
    bool playerFirst = t.dealer == 1;
    int32_t hole[4] = {playerFirst ? 0 : 2, playerFirst ? 2 : 0, playerFirst ? 1 : 3, playerFirst ? 3 : 1};
    for (int32_t i = 0; i < 4; ++i)
        order[i] = hole[i];
    for (int32_t i = 4; i < 12; ++i)
        order[i] = i;
    int32_t step = t.deck.direction < 1 ? -1 : 1;
    for (int32_t k = 0; k < 12; ++k)
    {
        int32_t slot = ((t.deck.dealPosition + step * k) % kDeckSize + kDeckSize) % kDeckSize;
        CardCode code = wanted[order[k]];
        int32_t holder = 0;
        while (t.deck.slots[holder].code != code)
            ++holder;
        std::swap(t.deck.slots[holder].code, t.deck.slots[slot].code);
        for (int32_t s : {holder, slot})
        {
            SCardRecord& card = cardTable[s];
            irr::scene::ISceneNode* node = card.node ? card.node->SceneNode() : nullptr;
            if (node && card.faceMaterial >= 0)
                node->getMaterial(static_cast<irr::u32>(card.faceMaterial))
                    .setTexture(0, cardTable[CardPictureNumber(t.deck.slots[s].code) - 1].face);
        }
    }
}

void Press(float x, float y)
{
    inputs.leftPressed = true;
    inputs.leftPressX = static_cast<int32_t>(x);
    inputs.leftPressY = static_cast<int32_t>(y);
}

// The player's choice: CHECK, else CALL, else ALL IN.
void PressAButton()
{
    for (int32_t code : {ACTION_CHECK, ACTION_CALL, ACTION_ALL_IN})
    {
        const SButtonPlace& place = tableState.buttons[code - ACTION_RAISE];
        if (place.shown)
        {
            Press(place.left + place.width / 2, place.top + place.height / 2);
            return;
        }
    }
}

void BeforeStep()
{
    STableState& t = tableState;
    if (t.state == TABLE_CUT && t.cutStep == 0 && framesInState > 20)
        Press(400, 300);
    if (t.state == TABLE_NEXT_HAND)
        rigged = false;
    if (t.state == TABLE_DEALING && t.dealStep == 0 && !rigged)
    {
        rigged = true;
        ++hands;
        if (script.ending == BEAT_AND_WIN && hands <= 2)
            RigDeck(hands == 1 ? kSplitHand : kShowdownHand);
    }
    if (t.state == TABLE_PLAYER_TURN && t.playerStep == 2 && framesInState > 35)
        PressAButton();
    // the end of a hand: the script decides who has chips left, while the hand's last chips are
    // still being shown
    if (t.state == TABLE_AWARD && t.awardStep == 3 && handEnded != hands)
    {
        handEnded = hands;
        ++awardsEnded;
        SSeat& p = t.seats[SEAT_PLAYER];
        SSeat& o = t.seats[SEAT_OPPONENT];
        bool beat = script.ending == BEAT_AND_WIN && awardsEnded == 2;
        bool lose = (script.ending == BEAT_AND_WIN && awardsEnded == 3) ||
                    (script.ending != BEAT_AND_WIN && script.ending != PLAY_ON && awardsEnded == 1);
        if (beat)
        {
            p.chips += o.chips;
            o.chips = 0;
        }
        else if (lose)
        {
            o.chips += p.chips;
            p.chips = 0;
            t.prizeWon = script.prize;
        }
        // the stacks are shown with their last chips before the end of the table is decided
        if (beat || lose)
            t.stepTimer.SetCountdown(0.5f, 0, true);
    }
}

void AfterFrame()
{
    STableState& t = tableState;
    if (!pending.empty())
    {
        // the frame asked for was kept and is written in the frame after it
        static int32_t waited = 0;
        if (++waited >= 2)
        {
            pictures[pending] = ScreenCapture::FinishLoopCapture();
            winners[pending] = t.winner;
            pending.clear();
            waited = 0;
        }
        return;
    }
    int32_t subStep = t.state == TABLE_AWARD         ? t.awardStep
                      : t.state == TABLE_PLAYER_TURN ? t.playerStep
                      : t.state == TABLE_DEALING     ? t.dealStep
                                                     : 0;
    int32_t step = t.state * 100 + subStep;
    framesInState = step == lastStep ? framesInState + 1 : 0;
    lastStep = step;
    CImage2D* speech = mediaLibrary.GetImage("SpeechBubble", 0);
    switch (t.state)
    {
        case TABLE_LADDER_SHOWN:
            if (framesInState >= 30)
                Capture("table-ladder");
            break;
        case TABLE_CUT:
            if (framesInState >= 15 && t.ladderIndex == 0)
                Capture("table-cut");
            if (framesInState >= 8 && t.ladderIndex == 1)
                Capture("table-challenger");
            break;
        case TABLE_DEALING:
            if (t.dealStep == 6 && framesInState >= 2)
                Capture("table-deal");
            break;
        case TABLE_PLAYER_TURN:
            if (framesInState >= 30 && t.playerStep == 2)
                Capture("table-turn");
            break;
        case TABLE_AWARD:
            if (t.awardStep == 0 && framesInState >= 25 && t.winner == WINNER_SPLIT)
                Capture("table-split");
            if (t.awardStep == 0 && framesInState >= 25 && t.winner == WINNER_PLAYER && hands == 2)
                Capture("table-showdown");
            if (t.awardStep == 4 && framesInState >= 25)
                Capture("table-youbeat");
            break;
        case TABLE_GAME_OVER:
            if (framesInState >= 60)
                Capture("table-gameover");
            break;
        case TABLE_PRIZE_PAID:
            if (framesInState >= 45)
                Capture(script.refusePay ? "table-prize-refused" : "table-prize");
            break;
        default:
            break;
    }
    if (speech && speech->IsVisible() && (t.state == TABLE_BETTING || t.state == TABLE_OPPONENT_TURN))
        Capture("table-speech");
}

class TableScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::UseVirtualClock(true);
        engineCore.SetRandomSeed(4321);
        ASSERT_TRUE(ScreenCapture::OpenDevice());
        // whatever ran before in this process: the table's frame rate, no frame half done, no input
        videoDevice.AbandonFrame();
        videoDevice.SetFrameRate(25);
        inputs.Flush();
        ClearGameState();
        if (!ScreenCapture::UseBuiltMedia())
            GTEST_SKIP() << "media set not built";
        ASSERT_TRUE(SetUpTableScene()) << engineCore.LastLogLine();
        // the name entry leaves the name shown, on its way to the bottom of the screen
        tableHooks.enterName = []
        {
            std::snprintf(gameState.playerName, sizeof gameState.playerName, "TESTER");
            if (CImage2D* name = mediaLibrary.GetImage("PlayerName", 0))
                name->Show();
        };
        tableHooks.beforeStep = BeforeStep;
        tableHooks.afterFrame = AfterFrame;
        savedPay = payoutMeters.payIntoBank;
        payoutMeters.payIntoBank = [](int32_t pence)
        {
            payments.push_back(pence);
            return script.refusePay ? MoneyOutcome::SettledNotTaken : MoneyOutcome::Confirmed;
        };
    }
    void TearDown() override
    {
        ExpectTidyCaptures();
        tableHooks = STableHooks();
        payoutMeters.payIntoBank = savedPay;
        TearDownTableScene();
        ScreenCapture::CloseDevice();
        Clock::UseVirtualClock(false);
    }

    static void Play(const SScript& game)
    {
        script = game;
        lastStep = -1;
        handEnded = -1;
        framesInState = 0;
        hands = 0;
        rigged = false;
        awardsEnded = 0;
        pending.clear();
        payments.clear();
        RunTable();
    }

    static void ExpectPicture(const char* name)
    {
        auto found = pictures.find(name);
        ASSERT_NE(found, pictures.end()) << name << " was never reached";
        EXPECT_TRUE(found->second) << name << " was not written";
    }

    std::function<MoneyOutcome(int32_t)> savedPay;
};

TEST_F(TableScreens, AGameFromTheLadderToThePrize)
{
    Play({BEAT_AND_WIN, 1500, false});
    for (const char* name :
         {"table-ladder", "table-cut", "table-deal", "table-turn", "table-speech", "table-split",
          "table-showdown", "table-youbeat", "table-challenger", "table-prize"})
        ExpectPicture(name);
    EXPECT_EQ(winners["table-split"], WINNER_SPLIT);
    EXPECT_EQ(winners["table-showdown"], WINNER_PLAYER);
    EXPECT_EQ(payments, std::vector<int32_t>{1500});
    EXPECT_STREQ(tableState.endedBy, "lost");
    // something is drawn where the prize text stands
    EXPECT_GT(ScreenCapture::MeanBrightness("table-prize", 200, 340, 600, 410), 30);
}

TEST_F(TableScreens, GameOverAndARefusedPrize)
{
    Play({LOSE_AT_ONCE, 0, false});
    ExpectPicture("table-gameover");
    EXPECT_TRUE(payments.empty());
    Play({LOSE_WITH_PRIZE, 300, true});
    ExpectPicture("table-prize-refused");
    EXPECT_EQ(payments, std::vector<int32_t>{300});
    EXPECT_FALSE(tableState.prizeConfirmed);
}

} // namespace
