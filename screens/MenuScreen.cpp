#include "screens/MenuScreen.h"

#include "app/EngineCore.h"
#include "app/Inputs.h"
#include "app/Timer.h"
#include "app/UnsavedFiles.h"
#include "app/VideoDevice.h"
#include "cabinet/MoneyRecord.h"
#include "cabinet/PayoutMeters.h"
#include "cabinet/PlatformLink.h"
#include "screens/HallOfFame.h"
#include "screens/SceneSetUp.h"
#include "media/Animation.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/MediaTexture.h"
#include "media/Node3D.h"
#include "media/SceneState.h"
#include "media/Sound.h"
#include "media/Text2D.h"
#include "platform/IrrlichtHeaders.h"
#include "poker/GameState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// ---------------------------------------------------------------------------------------------
// What the menu shows
// ---------------------------------------------------------------------------------------------

// Faded in on entry and out on exit, in this order.
const char* const kFadedItems[] = {
    "BankCreditBox", "OctopusTenticle", "BankText",           "Bank",        "CreditText",       "Credit",
    "Clam",          "ClamCash",        "MenuButton",         "RulesButton", "HighScoresButton", "PlayButton",
    "1PoundPOP",     "OptionsTitle",    "HighScoresNewEntry",
};

const int kPriceGroup = 0; // a game is bought at the price of group 0

// Texts and the sizes they are printed at (font pixels; the fonts' own sizes otherwise).
const char* const kBankLabel = "BANK";
const char* const kCreditLabel = "CREDIT";
const int32_t kLabelSize = 80;
const char* const kStartText = "START";
const char* const kInsertCoinsText = "INSERT COINS";
// While a stake or prize is unresolved no stake is taken: the button says so instead.
const char* const kCheckingText = "CHECKING LAST PAYMENT";
const int32_t kInsertCoinsSize = 32;
const char* const kRulesText = "RULES";
const char* const kBackText = "BACK";
const char* const kMenuText = "MENU";
const char* const kHallOfFameText = "HALL OF FAME";
const int32_t kHallOfFameWidth = 300; // pixels the caption is fitted to
const char* const kNewEntryText = "NEW ENTRY";
const int32_t kNewEntrySize = 40;
// The banner's place in the media table is just under the HALL OF FAME caption (x 400, y 65). The
// caption, fitted 300 pixels wide in our narrow font, is taller than that place allows and reaches
// below its top; the banner then moves down until it clears the caption by this much.
const float kNewEntryY = 65;
const float kNewEntryGap = 4;                     // design pixels
const char* const kMoneyFormat = "\xA3%s%d.%02d"; // pound sign of Windows-1252

const char* const kPressSound = "OptionsButtonPresst#Sound";

// Timers, seconds.
const float kIdleSeconds = 30;
const float kCreditIdleBonus = 5; // every credit change gives the player this much longer
const float kRulesBackSeconds = 15;
const float kAnnouncementSeconds = 1.5f;
const float kLeaveAfterMenuSeconds = 0.75f;
const float kLeaveAfterPlaySeconds = 1;

// Blinking, fades and presses.
const float kFastBlink = 0.25f;   // seconds
const float kFadeInFrom = 0.001f; // alpha
const float kFadeInSeconds = 0.75f;
const float kFadeOutTo = 0.0001f; // alpha
const float kFadeOutSeconds = 0.5f;
const float kOpaque = 0;         // alpha 0 draws fully opaque
const float kDimmedTitle = 0.7f; // alpha of the title behind the rules
const float kDimmed = 0.3f;      // alpha of the decoration behind the rules and the hall of fame
const float kMenuPressScale = 0.9f;
const float kPressScale = 0.85f;
const float kPressSeconds = 0.25f;
const float kPlayPressSeconds = 0.375f;
const float kPulseScale = 1.125f; // an amount that changes swells and settles
const float kPulseSeconds = 0.25f;

// The title bobs between two heights and grows in.
const float kTitleX = 400, kTitleY = 210;
const float kTitleBobFrom = 202, kTitleBobTo = 218, kTitleBobSeconds = 2;
const float kGrowFrom = 0.5f, kGrowSeconds = 1.5f;

// The scene behind the menu.
const float kCameraPosition[3] = {0, -104.689f, 11.8f};
const float kCameraSeconds = 1;
const float kBurstSeconds = 1.5f;

struct SMenuCard
{
    float position[3];
    float rotation[3]; // degrees
};
const SMenuCard kMenuCards[] = {
    {{7.6f, -95, 6.1f}, {92, -17, -188}},
    {{7.0f, -95, 5.9f}, {89, 0, -190}},
    {{6.3f, -95, 5.6f}, {89, 11, -188}},
};
const float kCardDrift = 0.75f; // lowered along z
const float kCardDriftSeconds = 5;
const int32_t kCardFaces = 52;
// Card faces the set-up left for later are made after each menu frame, this many at a time
// (a few milliseconds each, so the frame cap still holds).
const int32_t kCardFacesPerFrame = 4;

// A new cloth for the table on every exit; the cloth is the material that first held the first.
const char* const kCloths[] = {"data.qpk::3_A.jpg", "data.qpk::3_B.jpg", "data.qpk::3_D.jpg",
                               "data.qpk::3_E.jpg"};
const char* const kFirstCloth = "3_A.jpg";

// The tentacle circles and now and then pushes the clam to the left.
const float kTentacleStepSeconds = 0.04f;
const float kTentacleCentreX = 323, kTentacleCentreY = 501.5f;
const float kTentacleRadiusX = 70, kTentacleRadiusY = 9.5f;
const float kPushFrom = 141, kPushTo = 230; // degrees of the circle that push the clam left
const float kClamHomeX = 400;               // the clam drifts back no further than this

struct SMenu
{
    CImage2D* play = nullptr;
    CImage2D* pound = nullptr;
    CImage2D* rules = nullptr;
    CImage2D* hallButton = nullptr;
    CImage2D* menuButton = nullptr;
    CImage2D* bankAmount = nullptr;
    CImage2D* creditAmount = nullptr;
    CImage2D* newEntry = nullptr;
    CImage2D* help = nullptr;
    CImage2D* title = nullptr;
    CImage2D* clam = nullptr;
    CImage2D* clamCash = nullptr;
    CImage2D* tentacle = nullptr;
    CText2D* buttonFont = nullptr;
    CText2D* amountFont = nullptr;
    SCameraMove* cameraMove = nullptr;
    CTimer idle;
    CTimer rulesBack;
    CTimer announcement;
    CTimer leave;
    bool leaving = false;
    bool result = false;
    bool hallShown = false;
    bool announcing = false; // a new hall-of-fame entry waits to be shown
    int32_t bank = 0;        // pence, as shown
    int32_t credit = 0;      // pence, as shown
    bool shownOpen = false;  // the button said a payment was being checked
    int32_t shownOwed = 0;   // games owed when the button was last written
};

// The tentacle-and-clam animation's state (it outlives each menu: the callback stays attached).
struct STentacle
{
    float angle = 0; // degrees
    CTimer step;
} tentacle;

int32_t clothMaterial = -1; // material of the table model that carries the cloth, once found

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------
CImage2D* Item(const char* row)
{
    return mediaLibrary.GetImage(row, 0);
}

void PlaySound(const char* row)
{
    RunSoundAnimationEvent(mediaLibrary.GetSound(row, 0), ANIM_SOUND);
}

void Animate(CImage2D* image, int32_t type, float from, float to, float seconds, bool pingPong = false,
             bool blocking = false)
{
    const float start[3] = {from, 0, 0}, end[3] = {to, 0, 0};
    if (image)
        image->Queue(CreateAnimation(type, start, end, seconds, blocking, pingPong, false, 1));
}

void SetAlpha(CImage2D* image, float alpha)
{
    if (image)
        image->SetAlpha(alpha);
}

void PrintText(CText2D* font, CImage2D* image, const char* text, int32_t size = 0)
{
    if (!font || !image)
        return;
    int32_t ownSize = font->size;
    if (size > 0)
        font->size = size;
    font->Print(*image, "%s", text);
    font->size = ownSize;
}

void PrintMoney(CText2D* font, CImage2D* image, int32_t pence)
{
    if (!font || !image)
        return;
    int64_t amount = pence;
    const char* sign = amount < 0 ? "-" : "";
    amount = std::llabs(amount);
    font->Print(*image, kMoneyFormat, sign, static_cast<int>(amount / 100), static_cast<int>(amount % 100));
}

int32_t Price()
{
    return payoutMeters.PriceOfPlay(kPriceGroup);
}

// A game owed (a stake found taken after the player had left) starts without a new stake; while a
// stake or prize is unresolved no game can be bought.
bool CanPay(const SMenu& menu)
{
    // nor while a kept file cannot be saved: no game is counted that the disk cannot keep
    if (unsavedFiles.Any())
        return false;
    if (moneyRecord.OwedGames() > 0)
        return true;
    return !moneyRecord.HasOpenItem() && int64_t(menu.credit) + menu.bank >= Price();
}

void ShowPlayCaption(SMenu& menu)
{
    if (!menu.play)
        return;
    if (CanPay(menu))
    {
        PrintText(menu.buttonFont, menu.play, kStartText);
        menu.play->SetBlinkPeriod(0);
        menu.play->Show();
    }
    else if (moneyRecord.RefusesStakes())
    {
        PrintText(menu.buttonFont, menu.play, kCheckingText, kInsertCoinsSize);
        menu.play->SetBlinkPeriod(0);
        menu.play->Show();
    }
    else
    {
        PrintText(menu.buttonFont, menu.play, kInsertCoinsText, kInsertCoinsSize);
        menu.play->SetBlinkPeriod(kFastBlink);
    }
    menu.shownOpen = moneyRecord.RefusesStakes();
    menu.shownOwed = moneyRecord.OwedGames();
}

// A timed click: as if the player had pressed the middle of a button.
void ClickOn(CImage2D* button)
{
    if (!button)
        return;
    inputs.leftPressed = true;
    const SPixelRect& drawn = button->ScreenRect();
    if (drawn.right > drawn.left && drawn.bottom > drawn.top)
    {
        inputs.leftPressX = (drawn.left + drawn.right) / 2;
        inputs.leftPressY = (drawn.top + drawn.bottom) / 2;
        return;
    }
    inputs.leftPressX = static_cast<int32_t>(std::lround(button->X() * videoDevice.ScaleX()));
    inputs.leftPressY = static_cast<int32_t>(std::lround(button->Y() * videoDevice.ScaleY()));
}

// The "NEW ENTRY" banner blinks while it is up, so hiding it also stops the blinking.
void HideBanner(SMenu& menu)
{
    if (!menu.newEntry)
        return;
    menu.newEntry->SetBlinkPeriod(0);
    menu.newEntry->Hide();
}

void PlaceBanner(SMenu& menu)
{
    float y = kNewEntryY;
    if (menu.hallButton)
    {
        const float captionBottom = menu.hallButton->Y() + static_cast<float>(menu.hallButton->Height()) / 2;
        y = std::max(y, captionBottom + kNewEntryGap + static_cast<float>(menu.newEntry->Height()) / 2);
    }
    menu.newEntry->SetPosition(menu.newEntry->X(), y);
}

bool Clicked(const CImage2D* item)
{
    return item && item->WasClicked();
}

// ---------------------------------------------------------------------------------------------
// The tentacle-and-clam animation: the per-frame callback of "OctopusTenticle". It also runs the
// tentacle's own animations (its fades), whose runner it replaces.
// ---------------------------------------------------------------------------------------------
bool TentacleAndClam(CImage2D* image)
{
    if (!image->Animations().empty())
        RunImageAnimations(image);
    image->SetFrameCallback(TentacleAndClam); // the runner detaches itself when it is done
    if (gameState.screenMode != SCREEN_MENU)
        return true;
    if (tentacle.step.Expired())
    {
        tentacle.angle += 0.25f + engineCore.RandomFloat(1.5f, 1000);
        if (tentacle.angle >= 360)
            tentacle.angle = 0;
        const float radians = tentacle.angle * static_cast<float>(M_PI) / 180;
        image->SetPosition(kTentacleCentreX + kTentacleRadiusX * std::cos(radians),
                           kTentacleCentreY + kTentacleRadiusY * std::sin(radians));
    }
    if (CImage2D* clam = Item("Clam"))
    {
        if (tentacle.angle > kPushFrom && tentacle.angle < kPushTo)
            clam->SetPosition(clam->X() - (0.4f + engineCore.RandomFloat(0.2f, 1000)), clam->Y());
        else if (tentacle.angle > kPushTo && clam->X() < kClamHomeX)
            clam->SetPosition(std::fmin(kClamHomeX, clam->X() + 0.25f + engineCore.RandomFloat(0.5f, 1000)),
                              clam->Y());
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Entry
// ---------------------------------------------------------------------------------------------
void PlaceMenuCards()
{
    const int32_t faceMaterial = cardTable[0].faceMaterial;
    bool used[kCardFaces] = {};
    for (int32_t i = 0; i < 3; ++i)
    {
        CNode3D* card = mediaLibrary.GetNode("OptionsScreenCards", i);
        if (!card)
            continue;
        const SMenuCard& place = kMenuCards[i];
        // three different faces
        int32_t face = static_cast<int32_t>(engineCore.Random(kCardFaces));
        while (used[face])
            face = static_cast<int32_t>(engineCore.Random(kCardFaces));
        used[face] = true;
        irr::scene::ISceneNode* node = card->SceneNode();
        irr::video::ITexture* texture = CardFace(face);
        if (node && faceMaterial >= 0 && static_cast<uint32_t>(faceMaterial) < node->getMaterialCount() &&
            texture)
            node->getMaterial(faceMaterial).setTexture(0, texture);

        const irr::core::vector3df position(place.position[0], place.position[1], place.position[2]);
        card->RemoveAllAnimations();
        card->SetPosition(position);
        card->SetRotation(irr::core::vector3df(place.rotation[0], place.rotation[1], place.rotation[2]));
        card->SetMaterial(nullptr, false, nullptr, nullptr, nullptr, nullptr);
        card->Show();
        const float lowered[3] = {place.position[0], place.position[1], place.position[2] - kCardDrift};
        card->Queue(
            CreateAnimation(ANIM_MOVE, place.position, lowered, kCardDriftSeconds, false, false, false, 1));
    }
}

void Enter(SMenu& menu)
{
    gameState.screenMode = SCREEN_MENU;
    menu.bank = platformLink.GetBank(true);
    menu.credit = platformLink.GetCredit(true);

    menu.play = Item("PlayButton");
    menu.pound = Item("1PoundPOP");
    menu.rules = Item("RulesButton");
    menu.hallButton = Item("HighScoresButton");
    menu.menuButton = Item("MenuButton");
    menu.bankAmount = Item("BankText");
    menu.creditAmount = Item("CreditText");
    menu.newEntry = Item("HighScoresNewEntry");
    menu.help = Item("HelpScreen");
    menu.title = Item("OptionsTitle");
    menu.clam = Item("Clam");
    menu.clamCash = Item("ClamCash");
    menu.tentacle = Item("OctopusTenticle");
    menu.buttonFont = mediaLibrary.GetText("OptionButtons#Font", 0);
    menu.amountFont = mediaLibrary.GetText("BankCredit#Font", 0);
    CText2D* labelFont = mediaLibrary.GetText("BankCreditText#Font", 0);

    for (const char* row : kFadedItems)
        if (CImage2D* image = Item(row))
        {
            image->RemoveAllAnimations();
            image->SetScale(1);
            image->SetAlpha(kFadeInFrom);
            image->Show();
            Animate(image, ANIM_FADE, kFadeInFrom, 1, kFadeInSeconds);
        }

    if (menu.tentacle)
    {
        menu.tentacle->SetFrameCallback(TentacleAndClam);
        tentacle.angle = 0;
        tentacle.step.SetCountdown(kTentacleStepSeconds, INT32_MAX, true);
    }

    PrintText(labelFont, Item("Bank"), kBankLabel, kLabelSize);
    PrintText(labelFont, Item("Credit"), kCreditLabel, kLabelSize);
    PrintText(menu.buttonFont, menu.menuButton, kMenuText);
    PrintText(menu.buttonFont, menu.rules, kRulesText);
    PrintMoney(menu.amountFont, menu.bankAmount, menu.bank);
    PrintMoney(menu.amountFont, menu.creditAmount, menu.credit);
    ShowPlayCaption(menu);

    if (menu.pound)
        menu.pound->Show();
    if (menu.hallButton && menu.buttonFont)
        menu.buttonFont->PrintFit(*menu.hallButton, kHallOfFameWidth, -1, "%s", kHallOfFameText);
    HideBanner(menu);

    menu.idle.SetCountdown(kIdleSeconds, 0, true);
    menu.rulesBack.SetCountdown(-1, 0, false);
    menu.announcement.SetCountdown(-1, 0, false);
    menu.leave.SetCountdown(-1, 0, false);
    if (gameState.newHallOfFameEntry && menu.newEntry)
    {
        menu.announcing = true;
        menu.newEntry->SetScale(1);
        menu.newEntry->Show();
        PrintText(mediaLibrary.GetText("EnterName#Font", 0), menu.newEntry, kNewEntryText, kNewEntrySize);
        PlaceBanner(menu);
        menu.newEntry->SetBlinkPeriod(kFastBlink);
        menu.announcement.SetCountdown(kAnnouncementSeconds, 0, true);
    }

    if (menu.title)
    {
        const float bobFrom[3] = {kTitleX, kTitleBobFrom, 0}, bobTo[3] = {kTitleX, kTitleBobTo, 0};
        menu.title->SetPosition(kTitleX, kTitleY);
        menu.title->Queue(CreateAnimation(ANIM_BOB, bobFrom, bobTo, kTitleBobSeconds, false, false, true, 1));
        Animate(menu.title, ANIM_SCALE, kGrowFrom, 1, kGrowSeconds);
    }
    Animate(menu.clamCash, ANIM_SCALE, kGrowFrom, 1, kGrowSeconds);
    if (menu.help)
        menu.help->Hide();

    const float fieldOfView = videoDevice.Camera() ? videoDevice.Camera()->getFOV() : 0;
    menu.cameraMove = MoveCamera(kCameraPosition[0], kCameraPosition[1], kCameraPosition[2], 0, 0, 0,
                                 fieldOfView, kCameraSeconds, 0);
    bubbleSwitches.on = true;
    bubbleSwitches.depthFade = false;
    StartBubbleBurst(kBurstSeconds);

    PlaceMenuCards();

    if (!gameState.returnedFromMatch)
        PlaySound("Avast#Sound");
    inputs.Flush();
}

// ---------------------------------------------------------------------------------------------
// Clicks
// ---------------------------------------------------------------------------------------------
void StartLeaving(SMenu& menu, float seconds)
{
    menu.leaving = true;
    menu.leave.SetCountdown(seconds, 0, true);
}

void OpenHallOfFame(SMenu& menu)
{
    if (menu.help && menu.help->IsVisible())
        menu.help->Hide();
    Animate(menu.hallButton, ANIM_SCALE, 1, kPressScale, kPressSeconds, true);
    PrintText(menu.buttonFont, menu.rules, kBackText);
    PlaySound(kPressSound);
    SetAlpha(menu.clam, kDimmed);
    SetAlpha(menu.clamCash, kDimmed);
    SetAlpha(menu.title, kDimmed);
    ShowHallOfFame(gameState.newHallOfFameEntry);
    gameState.newHallOfFameEntry = nullptr;
    menu.announcing = false;
    menu.hallShown = true;
    menu.idle.SetCountdown(kIdleSeconds, 0, true);
    menu.rulesBack.SetCountdown(kRulesBackSeconds, 0, true);
}

void CloseHallOfFame(SMenu& menu)
{
    PrintText(menu.buttonFont, menu.rules, kRulesText);
    for (CImage2D* image : {menu.tentacle, menu.clam, menu.clamCash, menu.pound, menu.title})
        SetAlpha(image, kOpaque);
    HideBanner(menu);
    HideHallOfFame();
    menu.hallShown = false;
}

void ToggleRules(SMenu& menu)
{
    PlaySound(kPressSound);
    Animate(menu.rules, ANIM_SCALE, 1, kPressScale, kPressSeconds, true);
    if (menu.help && menu.help->IsVisible())
    {
        menu.help->Hide();
        PrintText(menu.buttonFont, menu.rules, kRulesText);
        SetAlpha(menu.title, kOpaque);
        SetAlpha(menu.clam, 1);
        SetAlpha(menu.clamCash, 1);
    }
    else
    {
        menu.rulesBack.SetCountdown(kRulesBackSeconds, 0, true);
        if (menu.help)
            menu.help->Show();
        PrintText(menu.buttonFont, menu.rules, kBackText);
        SetAlpha(menu.title, kDimmedTitle);
        SetAlpha(menu.clam, kDimmed);
        SetAlpha(menu.clamCash, kDimmed);
    }
    menu.idle.SetCountdown(kIdleSeconds, 0, true);
}

// PLAY and the price sticker: the platform takes the price, or nothing happens. A game owed is
// played without a stake.
void Play(SMenu& menu, CImage2D* pressed)
{
    if (!CanPay(menu))
        return;
    if (moneyRecord.OwedGames() > 0)
        moneyRecord.PlayOwedGame();
    else if (!platformLink.UseCredit(Price()))
    {
        // an unresolved stake changes what the button says
        ShowPlayCaption(menu);
        return;
    }
    PlaySound(kPressSound);
    Animate(pressed, ANIM_SCALE, 1, kPressScale, kPlayPressSeconds, true);
    menu.result = true;
    StartLeaving(menu, kLeaveAfterPlaySeconds);
}

void HandleClick(SMenu& menu)
{
    if (menu.announcing)
        OpenHallOfFame(menu);
    else if (Clicked(menu.menuButton))
    {
        PlaySound(kPressSound);
        Animate(menu.menuButton, ANIM_SCALE, 1, kMenuPressScale, kPressSeconds);
        StartLeaving(menu, kLeaveAfterMenuSeconds);
    }
    else if (Clicked(menu.rules) && menu.hallShown)
        CloseHallOfFame(menu);
    else if (Clicked(menu.rules))
        ToggleRules(menu);
    else if (Clicked(menu.play))
        Play(menu, menu.play);
    else if (Clicked(menu.pound))
        Play(menu, menu.pound);
    else if (Clicked(menu.hallButton) && !menu.hallShown)
        OpenHallOfFame(menu);
}

// ---------------------------------------------------------------------------------------------
// Each frame
// ---------------------------------------------------------------------------------------------
void MakeTimedClicks(SMenu& menu)
{
    const bool rulesShown = menu.help && menu.help->IsVisible();
    if ((menu.hallShown || rulesShown) && menu.rulesBack.Expired())
        ClickOn(menu.rules);
    else if (menu.idle.Expired())
        ClickOn(menu.menuButton);
    else if (menu.announcing && !menu.cameraMove && menu.announcement.Expired())
        ClickOn(menu.hallButton);
}

// The platform answers from its one-second cache between polls, so asking every frame is cheap.
// Open stakes and prizes are looked at again once a second; the button follows what they become.
void FollowMoney(SMenu& menu)
{
    platformLink.CheckOpenItems();
    unsavedFiles.Retry();
    if (menu.shownOpen != moneyRecord.RefusesStakes() || menu.shownOwed != moneyRecord.OwedGames())
        ShowPlayCaption(menu);
    const int32_t bank = platformLink.GetBank(false);
    if (bank != menu.bank)
    {
        menu.bank = bank;
        PlaySound("CashRegister#Sound");
        PrintMoney(menu.amountFont, menu.bankAmount, bank);
        Animate(menu.bankAmount, ANIM_SCALE, kPulseScale, 1, kPulseSeconds);
    }
    const int32_t credit = platformLink.GetCredit(false);
    if (credit != menu.credit)
    {
        const bool couldPay = CanPay(menu);
        menu.credit = credit;
        PlaySound("CoinIn#Sound");
        PrintMoney(menu.amountFont, menu.creditAmount, credit);
        Animate(menu.creditAmount, ANIM_SCALE, kPulseScale, 1, kPulseSeconds);
        if (!couldPay && CanPay(menu))
            ShowPlayCaption(menu);
        menu.idle.Extend(kCreditIdleBonus);
    }
}

void Frame(SMenu& menu)
{
    MakeTimedClicks(menu);
    if (inputs.leftPressed && !menu.leaving)
        HandleClick(menu);
    StepCameraMove(menu.cameraMove);
    FollowMoney(menu);
}

// ---------------------------------------------------------------------------------------------
// Exit
// ---------------------------------------------------------------------------------------------
void ChangeCloth()
{
    CNode3D* table = mediaLibrary.GetNode("Table", 0);
    irr::scene::ISceneNode* node = table ? table->SceneNode() : nullptr;
    if (!node || !videoDevice.VideoDriver())
        return;
    if (clothMaterial < 0)
        for (uint32_t i = 0; i < node->getMaterialCount(); ++i)
        {
            irr::video::ITexture* texture = node->getMaterial(i).getTexture(0);
            if (texture && std::strstr(texture->getName().getPath().c_str(), kFirstCloth))
            {
                clothMaterial = static_cast<int32_t>(i);
                break;
            }
        }
    if (clothMaterial < 0 || static_cast<uint32_t>(clothMaterial) >= node->getMaterialCount())
        return;
    const char* cloth = kCloths[engineCore.Random(std::size(kCloths))];
    if (irr::video::ITexture* texture = LoadMediaTexture(cloth))
        node->getMaterial(clothMaterial).setTexture(0, texture);
}

void Leave(SMenu& menu)
{
    ChangeCloth();
    HideBanner(menu);
    gameState.newHallOfFameEntry = nullptr;
    HideHallOfFame();
    for (const char* row : kFadedItems)
        if (CImage2D* image = Item(row))
        {
            Animate(image, ANIM_FADE, 1, kFadeOutTo, kFadeOutSeconds, false, true);
            image->Queue(CreateAnimation(ANIM_HIDE, nullptr, nullptr, 0, true, false, false, 1));
        }
    if (menu.help)
        menu.help->Hide();
    for (int32_t i = 0; i < 3; ++i)
        if (CNode3D* card = mediaLibrary.GetNode("OptionsScreenCards", i))
            card->Hide();
    EndCameraMove(menu.cameraMove, false);
}

// With TIDEWICK_FIRST_MENU_FRAME set, the first menu frame of the run says when it has been
// presented, for measuring the start-up time from outside.
void ReportFirstMenuFrame()
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    if (std::getenv("TIDEWICK_FIRST_MENU_FRAME"))
    {
        std::printf("tidewick: first menu frame presented\n");
        std::fflush(stdout);
    }
}

} // namespace

bool RunMenuScreen()
{
    SMenu menu;
    Enter(menu);
    // the camera rests after its first second; the anchors sway in front of a still sea bed
    videoDevice.KeepStillScene(true);
    while (!engineCore.quitRequested)
    {
        videoDevice.BeginFrame();
        Frame(menu);
        const bool done = menu.leaving && menu.leave.Expired();
        // Input arrives while BeginFrame runs the window's messages, so one clear per frame, before
        // EndFrame, drops everything this frame has seen.
        inputs.ClearFrameEvents();
        videoDevice.EndFrame();
        ReportFirstMenuFrame();
        // the card faces the set-up left for later, a few a frame
        MakeCardFaces(kCardFacesPerFrame);
        if (done)
            break;
    }
    videoDevice.KeepStillScene(false);
    Leave(menu);
    // a stake taken is a game counted, even when the platform asked the game to end right after
    return menu.result;
}
