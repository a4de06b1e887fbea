// The ladder's screen and the end of a game on the screen: the ladder's bars flying in and
// settling at the table's corner, the table and blinds labels, "YOU BEAT ...", "NEW CHALLENGER!",
// "GAME OVER" and the prize screen with the chest. The table's rules (poker/Table_ladder.cpp) say
// when, through tablePresenter; nothing here changes the table state.
#include "app/EngineCore.h"
#include "app/VideoDevice.h"
#include "media/SceneState.h"
#include "poker/TableLadder.h"
#include "poker/TableRules.h"
#include "poker/TableState.h"
#include "screens/TableDisplay.h"
#include "screens/TableDisplay_local.h"

#include <algorithm>
#include <cstdio>

using irr::core::vector3df;

namespace
{

// ---------------------------------------------------------------------------------------------
// The ladder's bars: the box, the opponent's name and the prize in whole pounds, one row per rung.
// ---------------------------------------------------------------------------------------------
const char* const kBarRows[3] = {"[box]OpponentBar", "[name]OpponentBar", "[cash]OpponentBar"};
constexpr float kBarX[3] = {400, 374, 482}; // box, name, cash
constexpr float kBarTopY = 100, kBarStepY = 32;
constexpr float kCornerY = 152; // the current rung's bars during play
// The bar picture (208 x 30) has the name field left of its divider (x 300 to 440 on the screen)
// and the prize right of it (444 to 500). Texts are measured by their ink, and at size 22 the
// names came out small in it: the bar's texts share the size at which capitals fill 18 pixels of
// its height, made smaller only where a text would be wider than its field round its place.
constexpr int32_t kBarNameWidth = 124, kBarCashWidth = 36, kBarTextHeight = 18;
constexpr float kBarFlyInFrom = 800;   // the bars come in from the right
constexpr float kBarFlySeconds = 0.4f; // the first bar; each next one a little longer
constexpr float kBarFlyStagger = 0.06f;
constexpr float kBarCornerSeconds = 0.5f;
constexpr float kBarShrinkSeconds = 0.4f;
constexpr float kHighlightSeconds = 0.5f;
const float kHighlightFrom[3] = {255, 255, 255}, kHighlightTo[3] = {255, 215, 90};

// ---------------------------------------------------------------------------------------------
// Labels and messages.
// ---------------------------------------------------------------------------------------------
const char* const kTableWords[] = {"ONE",     "TWO",       "THREE",    "FOUR",     "FIVE",
                                   "SIX",     "SEVEN",     "EIGHT",    "NINE",     "TEN",
                                   "ELEVEN",  "TWELVE",    "THIRTEEN", "FOURTEEN", "FIFTEEN",
                                   "SIXTEEN", "SEVENTEEN", "EIGHTEEN", "NINETEEN", "TWENTY"};
constexpr int32_t kTableLabelWidth = 300, kBlindsLabelWidth = 250;
// The opponent's bubbles open over the top of the table, between the two labels: the table label
// is fitted to the room left of them when that is narrower than its box, and the blinds label,
// anchored by its right edge beyond the screen's, keeps the table label's margin from the edge.
constexpr float kLabelGap = 4;
constexpr float kLabelEdgeMargin = 5;
const char* const kBubbleRows[2] = {"SpeechBubble", "ThinkBubble"};

const char* const kBeatVoices[3] = {"BlowMeDown#Sound", "ShiverMeTimbers#Sound", "Hornswoggler#Sound"};
const char* const kBeatTexts[6] = {"YOU BEAT",    "WELL DONE, YOU BEAT", "YOU DESTROYED",
                                   "YOU SMASHED", "CONGRATS, YOU BEAT",  "YOU FINISHED OFF"};
constexpr float kBeatTextX = 415, kBeatTextY = 250, kBeatNameX = 415, kBeatNameY = 325;
constexpr int32_t kBeatTextWidth = 500, kBeatNameHeight = 125;
constexpr float kBeatNameAlpha = 0.5f;

constexpr float kChallengerX = 422, kChallengerY = 280;
constexpr int32_t kChallengerWidth = 600;
constexpr float kChallengerSeconds = 2.5f; // then it goes

const char* const kLostVoices[3] = {"ShiverMeTimbers#Sound", "ScurvyDog#Sound", "DeadMen#Sound"};
constexpr float kGameOverX = 430, kGameOverY = 300;
constexpr int32_t kGameOverWidth = 700;

// ---------------------------------------------------------------------------------------------
// The prize screen.
// ---------------------------------------------------------------------------------------------
const vector3df kPrizeCamera(0, -57.689f, 12.8f);
const vector3df kChestOpen(-0.2f, -34.3f, -0.7f), kChestOpenTurn(82, -1, 162);
const vector3df kChestHome(77.8f, -1.3f, -10.7f), kChestHomeTurn(90, 0, 142);
constexpr float kPrizeMoveSeconds = 1;
constexpr float kCongratulationsX = 425, kCongratulationsY = 225;
constexpr int32_t kCongratulationsWidth = 750;
constexpr float kAmountX = 400, kAmountY = 375;
constexpr int32_t kAmountWidth = 700;
constexpr float kTextFadeSeconds = 0.5f;
// Said when the platform did not confirm the payment.
constexpr const char* kNotPaidText = "PRIZE NOT PAID - PLEASE CALL STAFF";
constexpr float kNotPaidX = 400, kNotPaidY = 530;
constexpr int32_t kNotPaidWidth = 640;
constexpr float kSecondCoinsAfter = 1;
constexpr const char* kCoinsSound = "CoinsDrop#Sound";

CTimer prizeStopwatch; // since the prize screen came up: the second fall of coins
SCameraMove* prizeCamera = nullptr;

CImage2D* Bar(int32_t part, int32_t rung)
{
    return TableImage(kBarRows[part], rung);
}

void HideBars()
{
    for (int32_t rung = 0; rung < kTableRungs; ++rung)
        for (int32_t part = 0; part < 3; ++part)
            ResetImage(Bar(part, rung), false);
}

// The current rung's bars at the corner of the table, every other rung's hidden.
void PlaceCurrentBarsAtCorner()
{
    int32_t current = tableState.ladderIndex;
    for (int32_t rung = 0; rung < kTableRungs; ++rung)
        for (int32_t part = 0; part < 3; ++part)
            if (CImage2D* bar = Bar(part, rung))
            {
                ResetImage(bar, rung == current);
                bar->SetPosition(kBarX[part], kCornerY);
            }
}

// The size (in the font's steps of 2) at which capitals fill the bar's text height.
int32_t BarTextSize(CText2D& font)
{
    int32_t styled = font.size, fitted = 2;
    for (font.size = 2; font.size < 256; font.size += 2)
    {
        font.Measure("M");
        if (font.measuredHeight > kBarTextHeight)
            break;
        fitted = font.size;
    }
    font.size = styled;
    return fitted;
}

// Prints a bar's text at the bar's size, or fitted to `maxWidth` when it would be wider.
void PrintBarText(CImage2D* bar, int32_t size, int32_t maxWidth, const char* text)
{
    CText2D* font = mediaLibrary.GetText(kNameFont, 0);
    if (!bar || !font)
        return;
    font->PrintAtSize(*bar, size, text);
    if (bar->PixelWidth() > maxWidth + 1)
        font->PrintFit(*bar, maxWidth, kNoLimit, "%s", text);
}

// Prints and places rung k's three bars off the screen, flying in to their row.
void FlyInBars(int32_t rung, int32_t textSize)
{
    const STableRung& step = tableState.ladder[rung];
    float y = kBarTopY + kBarStepY * static_cast<float>(rung);
    float seconds = kBarFlySeconds + kBarFlyStagger * static_cast<float>(rung);
    PrintBarText(Bar(1, rung), textSize, kBarNameWidth, step.opponentName ? step.opponentName : "");
    char cash[16] = "-";
    if (step.prize != 0)
        std::snprintf(cash, sizeof cash, "\xA3%d", step.prize / 100);
    PrintBarText(Bar(2, rung), textSize, kBarCashWidth, cash);
    for (int32_t part = 0; part < 3; ++part)
    {
        CImage2D* bar = Bar(part, rung);
        if (!bar)
            continue;
        ResetImage(bar, true);
        bar->SetPosition(kBarX[part] + kBarFlyInFrom, y);
        QueueImageMove(bar, kBarX[part] + kBarFlyInFrom, y, kBarX[part], y, seconds);
    }
    if (rung == tableState.ladderIndex)
        if (CImage2D* box = Bar(0, rung))
            box->Queue(CreateAnimation(ANIM_TINT, kHighlightFrom, kHighlightTo, kHighlightSeconds, false,
                                       true, true, 1));
}

// The ladder stands: the current rung's bars go to the corner, the others shrink away.
void SettleBars()
{
    int32_t current = tableState.ladderIndex;
    for (int32_t rung = 0; rung < kTableRungs; ++rung)
        for (int32_t part = 0; part < 3; ++part)
        {
            CImage2D* bar = Bar(part, rung);
            if (!bar)
                continue;
            float x = bar->X(), y = bar->Y();
            ResetImage(bar, true);
            bar->SetPosition(x, y);
            if (rung == current)
                QueueImageMove(bar, x, y, kBarX[part], kCornerY, kBarCornerSeconds);
            else
            {
                QueueImageScale(bar, 1, 0.01f, kBarShrinkSeconds, true, false, false);
                QueueImageHide(bar, 0);
            }
        }
}

// Everything of the table that goes when a game ends: the ladder, the labels, the chips, the
// cards' glows, the bubbles, the player's controls.
void ClearGameScreen()
{
    HideBars();
    for (const char* row : {"DealerButton", "RoundNumber", "Blinds", "PlayerChips", "OpponentChips",
                            "CardCount", "Pot", "PotValue", "PlayerName", "TimerBar", "TimerBarBorder"})
        ResetImage(TableImage(row), false);
    ClearHandLabels();
    HideBetPiles();
    ClearCardGlows();
    HideBubbles();
    HidePlayerControlsScreen();
}

void ShowMessage(const char* row, const char* font, int32_t maxWidth, int32_t maxHeight, float x, float y,
                 const char* text)
{
    CImage2D* message = TableImage(row);
    if (!message)
        return;
    PrintLabel(message, font, maxWidth, maxHeight, "%s", text);
    PopInImage(message, x, y);
}

} // namespace

// The opponent has no chips left: the "you beat" screen.
void ShowOpponentBeaten()
{
    STableState& t = tableState;
    HideTableImage("PlayerChips");
    HideTableImage("OpponentChips");
    PlayTableSound(kBeatVoices[engineCore.Random(3)]);
    const char* text = kBeatTexts[engineCore.Random(6)];
    ShowMessage("YouBeatMessage", kBannerFont, kBeatTextWidth, kNoLimit, kBeatTextX, kBeatTextY, text);
    if (CImage2D* name = TableImage("YouBeatNameMessage"))
    {
        PrintLabel(name, kNameFont, kNoLimit, kBeatNameHeight, "%s", OpponentName(t.ladderIndex));
        ResetImage(name, true);
        name->SetPosition(kBeatNameX, kBeatNameY);
        QueueImageFade(name, 1, kBeatNameAlpha, kTextFadeSeconds);
    }
    if (CImage2D* dimmer = TableImage("FSAlpha"))
    {
        ResetImage(dimmer, true);
        dimmer->SetPosition(400, 300);
    }
}

// After the "you beat" screen: the next opponent's stacks, "NEW CHALLENGER!" and its bars; after
// the tenth the table's labels only go.
void ShowNextOpponent()
{
    const STableState& t = tableState;
    for (const char* row : {"FSAlpha", "YouBeatMessage", "YouBeatNameMessage"})
        ResetImage(TableImage(row), false);
    ClearHandLabels();
    ClearCardGlows();
    if (t.ladderIndex >= kTableRungs)
        return;
    for (int32_t seat : {SEAT_PLAYER, SEAT_OPPONENT})
        ShowStackLabel(seat);
    ShowMessage("YouBeatMessage", kBannerFont, kChallengerWidth, kNoLimit, kChallengerX, kChallengerY,
                "NEW CHALLENGER!");
    // an event fires two of its intervals after it starts
    QueueImageHide(TableImage("YouBeatMessage"), kChallengerSeconds / 2);
    PlaceCurrentBarsAtCorner();
}

void ShowPrizeScreen()
{
    const STableState& t = tableState;
    ClearGameScreen();
    float fieldOfView = videoDevice.Camera() ? videoDevice.Camera()->getFOV() : 0.0f;
    EndCameraMove(prizeCamera, false);
    prizeCamera = MoveCamera(kPrizeCamera.X, kPrizeCamera.Y, kPrizeCamera.Z, 0, 0, 0, fieldOfView,
                             kPrizeMoveSeconds, 0);
    if (CNode3D* chest = mediaLibrary.GetNode("PirateChest", 0))
    {
        chest->RemoveAllAnimations();
        QueueNodeTurn(chest, kChestOpenTurn, kPrizeMoveSeconds, false);
        QueueNodeMove(chest, chest->GetPosition(), kChestOpen, kPrizeMoveSeconds, true);
    }
    if (CImage2D* text = TableImage("YouBeatMessage"))
    {
        PrintLabel(text, kTitleFont, kCongratulationsWidth, kNoLimit, "Congratulations, You've won...");
        ResetImage(text, true);
        text->SetPosition(kCongratulationsX, kCongratulationsY);
        QueueImageFade(text, 0.001f, 1, kTextFadeSeconds);
    }
    if (CImage2D* amount = TableImage("YouBeatNameMessage"))
    {
        PrintLabel(amount, kBannerFont, kAmountWidth, kNoLimit, "\xA3%d.%02d", t.prizeWon / 100,
                   t.prizeWon % 100);
        ResetImage(amount, true);
        amount->SetPosition(kAmountX, kAmountY);
        QueueImageFade(amount, 0.001f, 1, kTextFadeSeconds);
    }
    PlayTableSound("CashRegister#Sound");
    PlayTableSound("BlowMeDown#Sound");
    PlayTableSound(kCoinsSound, 0);
    prizeStopwatch.Start();
}

void ShowPrizeNotPaid()
{
    ShowMessage("SplitDeckMessage", kNameFont, kNotPaidWidth, kNoLimit, kNotPaidX, kNotPaidY, kNotPaidText);
}

// ---------------------------------------------------------------------------------------------
// Game start and the ladder shown.
// ---------------------------------------------------------------------------------------------

void ShowLadderBuilt()
{
    EndCameraMove(prizeCamera, false);
    bubbleSwitches.on = true;
    bubbleSwitches.depthFade = true;
    StartBubbleBurst(0.5f);
}

void ShowLadderIntro()
{
    CText2D* font = mediaLibrary.GetText(kNameFont, 0);
    int32_t textSize = font ? BarTextSize(*font) : 0;
    for (int32_t rung = 0; rung < kTableRungs; ++rung)
        FlyInBars(rung, textSize);
}

void ShowLadderSettled()
{
    SettleBars();
    ShowTableImage("RoundNumber");
    ShowTableImage("Blinds");
}

void UpdateLadderLabels()
{
    STableDisplayMemory& m = tableDisplayMemory;
    int32_t index = tableState.ladderIndex;
    if (index == m.ladderIndex)
        return;
    m.ladderIndex = index;
    CImage2D* table = TableImage("RoundNumber");
    CImage2D* blinds = TableImage("Blinds");
    if (index < 0 || index >= kTableRungs)
    {
        if (table)
            table->Hide();
        if (blinds)
            blinds->Hide();
        return;
    }
    int32_t tableWidth = kTableLabelWidth;
    for (const char* row : kBubbleRows)
        if (CImage2D* bubble = TableImage(row); bubble && table)
            tableWidth = std::min(
                tableWidth, static_cast<int32_t>(ImageLeftEdge(bubble) - ImageLeftEdge(table) - kLabelGap));
    PrintLabel(table, kTitleFont, tableWidth, kNoLimit, "TABLE %s", kTableWords[index]);
    PrintLabel(blinds, kTitleFont, kBlindsLabelWidth, kNoLimit, "BLINDS %d/%d", SmallBlind(), BigBlind());
    KeepOnScreen(table);
    KeepOnScreen(blinds, kLabelEdgeMargin);
}

// ---------------------------------------------------------------------------------------------
// End of a table and of the game.
// ---------------------------------------------------------------------------------------------

void ShowGameOver()
{
    ClearGameScreen();
    PlayTableSound(kLostVoices[engineCore.Random(3)]);
    PlayTableSound("ButtonFailt#Sound");
    ShowMessage("YouBeatMessage", kBannerFont, kGameOverWidth, kNoLimit, kGameOverX, kGameOverY, "GAME OVER");
}

void HideGameOver()
{
    ResetImage(TableImage("YouBeatMessage"), false);
}

void StepPrizeScreen(bool over)
{
    StepCameraMove(prizeCamera);
    if (!over)
    {
        if (prizeStopwatch.Elapsed() > kSecondCoinsAfter && !IsTableSoundPlaying(kCoinsSound, 1))
            PlayTableSound(kCoinsSound, 1);
        return;
    }
    if (CNode3D* chest = mediaLibrary.GetNode("PirateChest", 0))
    {
        chest->RemoveAllAnimations();
        QueueNodeTurn(chest, kChestHomeTurn, kPrizeMoveSeconds, false);
        QueueNodeMove(chest, chest->GetPosition(), kChestHome, kPrizeMoveSeconds, true);
    }
    StopTableSound(kCoinsSound, 0);
    StopTableSound(kCoinsSound, 1);
    for (const char* row : {"YouBeatMessage", "YouBeatNameMessage", "SplitDeckMessage"})
        ResetImage(TableImage(row), false);
    // the camera stays where it is until the menu moves it
    EndCameraMove(prizeCamera, false);
}
