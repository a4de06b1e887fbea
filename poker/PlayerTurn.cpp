// The player's turn: the offered buttons and the bet box, the decision timer and its automatic
// press, and the pressed action.
#include "app/Inputs.h"
#include "app/VideoDevice.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/Text2D.h"
#include "poker/Opponent.h"
#include "poker/TableRules.h"
#include "poker/TableServices.h"
#include "poker/TableSteps.h"

#include <algorithm>
#include <cstring>

namespace
{

// Indexed by action code minus ACTION_RAISE, as are the button places and pictures, so the order
// must follow the codes and not the order on screen.
const char* const kButtonTexts[kActionButtonCount] = {"RAISE", "CHECK", "FOLD", "ALL IN", "CALL", "BET"};
// Bottom to top.
const int32_t kButtonOrder[kActionButtonCount] = {ACTION_FOLD, ACTION_CHECK, ACTION_CALL,
                                                  ACTION_BET,  ACTION_RAISE, ACTION_ALL_IN};
const char* const kButtonPicture = "Texpack.tid>>button_1.tga";
const char* const kPressedButtonPicture = "Texpack.tid>>button_2.tga";

// Design pixels with y growing downwards: at the fallback height the lowest button is centred at
// 501, the next at 501 - 40 - 6 = 455.
constexpr float kButtonX = 742, kFirstButtonY = 501, kButtonGap = 6;
constexpr float kBetBoxX = 654, kBetPlusOffset = 62, kBetBoxDrop = 25;
// Picture sizes of the buttons, for a table without its pictures.
constexpr float kButtonWidth = 116, kButtonHeight = 40, kRoundButtonSize = 48, kBetBoxWidth = 96;
constexpr uint32_t kGreyed = 0xFF808080, kNormal = 0xFFFFFFFF;

// Texts printed into the button labels and the bet box, so that each is printed only when it
// changes (the label objects last for the whole run).
CImage2D* printedLabels[kActionButtonCount] = {};
// The label is remembered along with the amount, so a different label object gets its text even
// when the amount is unchanged.
CImage2D* printedBetBox = nullptr;
int32_t printedBetAmount = -1;

void PictureSize(CImage2D* image, float fallbackWidth, float fallbackHeight, float& width, float& height)
{
    bool known = image && image->HasPicture();
    width = known ? static_cast<float>(image->Width()) : fallbackWidth;
    height = known ? static_cast<float>(image->Height()) : fallbackHeight;
}

// Places the centre of a picture and records where it lies.
void PlaceCentred(CImage2D* image, SButtonPlace& place, float x, float y, float width, float height)
{
    // The rectangle is recorded even when there is no image, so presses still find the button on a
    // table without pictures. With x 742 and width 116 it runs from 684 to 800.
    place.shown = true;
    place.left = x - width / 2;
    place.top = y - height / 2;
    place.width = width;
    place.height = height;
    if (image)
    {
        image->SetPosition(x, y);
        image->Show();
    }
}

// The text label at the corner of its button, printed once.
void PlaceLabel(int32_t index, const SButtonPlace& button)
{
    CImage2D* label = TableImage("[text]ActionButton", index);
    if (!label)
        return;
    if (printedLabels[index] != label)
    {
        if (CText2D* font = mediaLibrary.GetText("EnterName#Font", 0))
            font->PrintFit(*label, -1, 32, "%s", kButtonTexts[index]);
        printedLabels[index] = label;
    }
    label->anchorX = ANCHOR_LEFT;
    label->anchorY = ANCHOR_TOP;
    label->SetPosition(button.left + 3, button.top + 3);
    label->Show();
}

void PrintBetAmount()
{
    STableState& t = tableState;
    CImage2D* text = TableImage("BetBoxText");
    if (!text || (text == printedBetBox && printedBetAmount == t.betBoxAmount))
        return;
    if (CText2D* font = mediaLibrary.GetText("EnterName#Font", 0))
        font->PrintFit(*text, 80, 40, "%d", t.betBoxAmount);
    printedBetBox = text;
    printedBetAmount = t.betBoxAmount;
}

// The flag is what stops further presses in WaitForPress; the colour only shows it.
void GreyBetPlus(bool greyed)
{
    tableState.betPlusGreyed = greyed;
    if (CImage2D* plus = TableImage("BetPlus"))
        plus->colour = greyed ? kGreyed : kNormal;
}

// The bet box beside the RAISE button at centre height y.
void ShowBetBox(float y)
{
    STableState& t = tableState;
    CImage2D* box = TableImage("BetBox");
    float width, height;
    PictureSize(box, kBetBoxWidth, kButtonHeight, width, height);
    // Only the text needs this rectangle. The box itself takes no presses, so its place is not
    // kept in the table state.
    SButtonPlace boxPlace;
    PlaceCentred(box, boxPlace, kBetBoxX, y, width, height);
    if (CImage2D* text = TableImage("BetBoxText"))
    {
        PrintBetAmount();
        text->anchorX = ANCHOR_LEFT;
        text->anchorY = ANCHOR_TOP;
        text->SetPosition(boxPlace.left + 4, boxPlace.top + 2);
        text->Show();
    }
    CImage2D* plus = TableImage("BetPlus");
    PictureSize(plus, kRoundButtonSize, kRoundButtonSize, width, height);
    PlaceCentred(plus, t.betPlus, kBetBoxX - kBetPlusOffset, y, width, height);
    GreyBetPlus(t.betBoxAmount >= BetBoxMaximum());
    HideTableImage("BetMinus");
}

// Stacks the offered buttons upwards without gaps, so a button's height on screen depends on which
// others are offered below it.
void OfferButtons()
{
    STableState& t = tableState;
    uint32_t offered = OfferedButtons();
    float y = kFirstButtonY;
    float raiseY = 0;
    for (int32_t code : kButtonOrder)
    {
        int32_t index = code - ACTION_RAISE;
        SButtonPlace& place = t.buttons[index];
        CImage2D* button = TableImage("ActionButton", index);
        if (!(offered & ButtonBit(code)))
        {
            // A place that is not shown is skipped by the press test and left out of the automatic
            // choice.
            place.shown = false;
            if (button)
                button->Hide();
            HideTableImage("[text]ActionButton", index);
            continue;
        }
        // Press leaves the pressed picture on a button, so the plain one has to come back before
        // the button is offered again. Comparing the name avoids loading a picture that is already
        // there.
        if (button && std::strcmp(button->name, kButtonPicture) != 0)
            button->Load(kButtonPicture, mediaLibrary.ArchivePassword());
        float width, height;
        PictureSize(button, kButtonWidth, kButtonHeight, width, height);
        PlaceCentred(button, place, kButtonX, y, width, height);
        PlaceLabel(index, place);
        if (code == ACTION_RAISE)
            raiseY = y;
        y -= height + kButtonGap;
    }
    if (offered & ButtonBit(ACTION_RAISE))
    {
        // Every offer starts the box at the raise unit again; an amount built up with "+" in an
        // earlier turn does not carry over.
        t.betBoxAmount = RaiseUnit(SEAT_PLAYER);
        // With BET or CALL also on offer the box sits 25 lower than the centre of RAISE, otherwise
        // level with it.
        bool dropped = offered & (ButtonBit(ACTION_BET) | ButtonBit(ACTION_CALL));
        ShowBetBox(raiseY + (dropped ? kBetBoxDrop : 0));
    }
    if (offered & ButtonBit(ACTION_BET))
        t.betUnit = RaiseUnit(SEAT_PLAYER);
}

// Whether this frame's press landed on a place, in design pixels.
bool PressedOn(const SButtonPlace& place)
{
    if (!place.shown || !inputs.leftPressed)
        return false;
    // The press arrives in window pixels while places are in design pixels, so it is scaled back
    // before comparing. The edges count as inside.
    float x = static_cast<float>(inputs.leftPressX) * videoDevice.inverseScaleX;
    float y = static_cast<float>(inputs.leftPressY) * videoDevice.inverseScaleY;
    return x >= place.left && x <= place.left + place.width && y >= place.top &&
           y <= place.top + place.height;
}

void Press(int32_t code, bool automatic)
{
    STableState& t = tableState;
    // Only a real press restarts the idle stopwatch; a press made by the timer says nothing about
    // the player being there.
    if (!automatic)
        t.idleStopwatch.Start();
    PlayTableSound("ActionButton#Sound");
    if (CImage2D* button = TableImage("ActionButton", code - ACTION_RAISE))
        button->Load(kPressedButtonPicture, mediaLibrary.ArchivePassword());
    ApplyPlayerAction(code, automatic);
    // Set after the action is applied, so these values stand whatever it did. Step 3 then holds
    // the pressed button on screen until the countdown ends.
    t.seats[SEAT_PLAYER].timerRunning = false;
    t.stepTimer.SetCountdown(1.0f, 0, true);
    t.playerStep = 3;
}

// Sub-step 2: a press on "+" or on a button, or the automatic press when the timer has run out.
void WaitForPress()
{
    STableState& t = tableState;
    // StepPlayerTurn starts the timer before this step, so finding it stopped means the time ran
    // out. This is tested before the mouse, so a click in that same frame loses to the automatic
    // press.
    if (!t.seats[SEAT_PLAYER].timerRunning)
    {
        // One bit per shown button by index: indexes 1 and 2 alone give 6.
        uint32_t offered = 0;
        for (int32_t i = 0; i < kActionButtonCount; ++i)
            if (t.buttons[i].shown)
                offered |= 1u << i;
        Press(AutomaticButton(offered), true);
        return;
    }
    if (!inputs.leftPressed)
        return;
    if (PressedOn(t.betPlus) && !t.betPlusGreyed)
    {
        PlayTableSound("Up#Sound");
        int32_t maximum = BetBoxMaximum();
        // Steps by 100 but stops at the maximum: 250 with a maximum of 300 becomes 300. An amount
        // already above the maximum stays as it is and is not pulled down.
        t.betBoxAmount = std::min(t.betBoxAmount + 100, std::max(maximum, t.betBoxAmount));
        PrintBetAmount();
        if (t.betBoxAmount >= maximum)
            GreyBetPlus(true);
    }
    else
    {
        for (int32_t i = 0; i < kActionButtonCount; ++i)
            if (PressedOn(t.buttons[i]))
            {
                // The index is turned back into an action code, and the loop ends so that one
                // press causes one action.
                Press(i + ACTION_RAISE, false);
                break;
            }
    }
    // The press is used up even when it hit nothing, so it cannot count again.
    inputs.leftPressed = false;
}

} // namespace

// OfferButtons resets the button places itself but leaves betPlus alone when RAISE is not offered.
// A turn without RAISE therefore relies on this having cleared the "+" of an earlier turn.
void HidePlayerControls()
{
    STableState& t = tableState;
    for (int32_t i = 0; i < kActionButtonCount; ++i)
    {
        t.buttons[i].shown = false;
        HideTableImage("ActionButton", i);
        HideTableImage("[text]ActionButton", i);
    }
    t.betPlus.shown = false;
    for (const char* name : {"BetBox", "BetBoxText", "BetPlus", "BetMinus"})
        HideTableImage(name);
}

// Runs one sub-step per call: 0 checks for a forced all-in, 1 offers the buttons, 2 waits for a
// press, 3 lets the pressed button show before the turn ends.
void StepPlayerTurn()
{
    STableState& t = tableState;
    SSeat& p = t.seats[SEAT_PLAYER];
    switch (t.playerStep)
    {
        case 0:
            if (PlayerForcedAllIn())
            {
                ReturnFromTurn();
                break;
            }
            t.playerStep = 1;
            [[fallthrough]];
        case 1:
            OfferButtons();
            // A limit that is already positive is kept; otherwise it comes from the band and rung,
            // for example 1.0 for band 0 and rung 3.
            if (p.decisionTimeLimit <= 0)
                p.decisionTimeLimit = DecisionTime(TablePayoutBand(), t.ladderIndex);
            // Must be set before step 2 runs, or WaitForPress would take the time as run out and
            // press at once.
            p.timerRunning = true;
            t.playerStep = 2;
            break;
        case 2:
            WaitForPress();
            break;
        case 3:
            if (!t.stepTimer.Expired())
                break;
            HidePlayerControls();
            ReturnFromTurn();
            break;
        default:
            break;
    }
}
