// The player's turn on the screen: the offered buttons laid out (their places go into the table
// state for the hit tests), the bet box and its "+", the pressed button's picture, and what this
// frame's click landed on. The rules of the turn are poker/Table_player.cpp.
#include "app/Inputs.h"
#include "app/VideoDevice.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/Sound.h"
#include "media/Text2D.h"
#include "poker/TablePresenter.h"
#include "poker/TableRules.h"
#include "screens/TableDisplay_local.h"

#include <algorithm>
#include <cstring>

namespace
{

const char* const kButtonTexts[kActionButtonCount] = {"RAISE", "CHECK", "FOLD", "ALL IN", "CALL", "BET"};
// Bottom to top.
const int32_t kButtonOrder[kActionButtonCount] = {ACTION_FOLD, ACTION_CHECK, ACTION_CALL,
                                                  ACTION_BET,  ACTION_RAISE, ACTION_ALL_IN};
const char* const kButtonPicture = "Texpack.tid>>button_1.tga";
const char* const kPressedButtonPicture = "Texpack.tid>>button_2.tga";

constexpr float kButtonX = 742, kFirstButtonY = 501, kButtonGap = 6;
constexpr float kBetBoxX = 654, kBetPlusOffset = 62, kBetBoxDrop = 25;
// Picture sizes of the buttons, for a table without its pictures.
constexpr float kButtonWidth = 112, kButtonHeight = 40, kRoundButtonSize = 48, kBetBoxWidth = 56;
// The wooden face of a button picture lies 3 pixels in from its sides and 2 from its top, 36
// pixels tall; a label is fitted inside the face with a margin and centred on it.
constexpr float kFaceInsetX = 3, kFaceTop = 2, kFaceHeight = 34, kLabelMarginX = 10, kLabelMarginY = 6;
// The amount is fitted inside the bet box's inner frame, centred.
constexpr float kBetTextMarginX = 8, kBetTextMarginY = 8;
constexpr uint32_t kGreyed = 0xFF808080, kNormal = 0xFFFFFFFF;

// Texts printed into the button labels and the bet box, so that each is printed only when it
// changes (the label objects last for the whole run).
CImage2D* printedLabels[kActionButtonCount] = {};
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

// The text label centred on the face of its button, fitted once.
void PlaceLabel(int32_t index, const SButtonPlace& button)
{
    CImage2D* label = TableImage("[text]ActionButton", index);
    if (!label)
        return;
    if (printedLabels[index] != label)
    {
        int32_t width = static_cast<int32_t>(button.width - 2 * (kFaceInsetX + kLabelMarginX));
        int32_t height = static_cast<int32_t>(kFaceHeight - 2 * kLabelMarginY);
        if (CText2D* font = mediaLibrary.GetText("EnterName#Font", 0))
            font->PrintFit(*label, width, height, "%s", kButtonTexts[index]);
        printedLabels[index] = label;
    }
    label->SetAnchor(ANCHOR_CENTRE, ANCHOR_CENTRE);
    label->SetPosition(button.left + button.width / 2, button.top + kFaceTop + kFaceHeight / 2);
    label->Show();
}

void PrintBetAmount()
{
    STableState& t = tableState;
    CImage2D* text = TableImage("BetBoxText");
    if (!text || (text == printedBetBox && printedBetAmount == t.betBoxAmount))
        return;
    float width, height;
    PictureSize(TableImage("BetBox"), kBetBoxWidth, kButtonHeight, width, height);
    if (CText2D* font = mediaLibrary.GetText("EnterName#Font", 0))
        font->PrintFit(*text, static_cast<int32_t>(width - 2 * kBetTextMarginX),
                       static_cast<int32_t>(height - 2 * kBetTextMarginY), "%d", t.betBoxAmount);
    printedBetBox = text;
    printedBetAmount = t.betBoxAmount;
}

void GreyBetPlus(bool greyed)
{
    if (CImage2D* plus = TableImage("BetPlus"))
        plus->SetColour(greyed ? kGreyed : kNormal);
}

// The bet box beside the RAISE button at centre height y.
void ShowBetBox(float y)
{
    STableState& t = tableState;
    CImage2D* box = TableImage("BetBox");
    float width, height;
    PictureSize(box, kBetBoxWidth, kButtonHeight, width, height);
    SButtonPlace boxPlace;
    PlaceCentred(box, boxPlace, kBetBoxX, y, width, height);
    if (CImage2D* text = TableImage("BetBoxText"))
    {
        PrintBetAmount();
        text->SetAnchor(ANCHOR_CENTRE, ANCHOR_CENTRE);
        text->SetPosition(kBetBoxX, y);
        text->Show();
    }
    CImage2D* plus = TableImage("BetPlus");
    PictureSize(plus, kRoundButtonSize, kRoundButtonSize, width, height);
    PlaceCentred(plus, t.betPlus, kBetBoxX - kBetPlusOffset, y, width, height);
    GreyBetPlus(t.betPlusGreyed);
    HideTableImage("BetMinus");
}

} // namespace

// The offered buttons from the bottom up, each with its label; the bet box beside RAISE.
void LayOutPlayerButtons(uint32_t offered)
{
    STableState& t = tableState;
    float y = kFirstButtonY;
    float raiseY = 0;
    for (int32_t code : kButtonOrder)
    {
        int32_t index = code - ACTION_RAISE;
        SButtonPlace& place = t.buttons[index];
        CImage2D* button = TableImage("ActionButton", index);
        if (!(offered & ButtonBit(code)))
        {
            place.shown = false;
            if (button)
                button->Hide();
            HideTableImage("[text]ActionButton", index);
            continue;
        }
        if (button && std::strcmp(button->Name(), kButtonPicture) != 0)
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
        bool dropped = offered & (ButtonBit(ACTION_BET) | ButtonBit(ACTION_CALL));
        ShowBetBox(raiseY + (dropped ? kBetBoxDrop : 0));
    }
}

namespace
{

// Whether this frame's press landed on a place, in design pixels.
bool PressedOn(const SButtonPlace& place)
{
    if (!place.shown || !inputs.leftPressed)
        return false;
    float x = static_cast<float>(inputs.leftPressX) * videoDevice.InverseScaleX();
    float y = static_cast<float>(inputs.leftPressY) * videoDevice.InverseScaleY();
    return x >= place.left && x <= place.left + place.width && y >= place.top &&
           y <= place.top + place.height;
}

} // namespace

void ShowPressedButton(int32_t code)
{
    PlayTableSound("ActionButton#Sound");
    if (CImage2D* button = TableImage("ActionButton", code - ACTION_RAISE))
        button->Load(kPressedButtonPicture, mediaLibrary.ArchivePassword());
}

void ShowBetBoxChanged()
{
    PlayTableSound("Up#Sound");
    PrintBetAmount();
    GreyBetPlus(tableState.betPlusGreyed);
}

// This frame's click: on "+" (unless it is greyed), on a button, or nothing; the click is taken.
int32_t PollPlayerPress()
{
    const STableState& t = tableState;
    if (!inputs.leftPressed)
        return PRESS_NONE;
    int32_t press = PRESS_NONE;
    if (PressedOn(t.betPlus) && !t.betPlusGreyed)
        press = PRESS_BET_PLUS;
    else
        for (int32_t i = 0; i < kActionButtonCount; ++i)
            if (PressedOn(t.buttons[i]))
            {
                press = i + ACTION_RAISE;
                break;
            }
    inputs.leftPressed = false;
    return press;
}

void HidePlayerControlsScreen()
{
    for (int32_t i = 0; i < kActionButtonCount; ++i)
    {
        HideTableImage("ActionButton", i);
        HideTableImage("[text]ActionButton", i);
    }
    for (const char* name : {"BetBox", "BetBoxText", "BetPlus", "BetMinus"})
        HideTableImage(name);
}
