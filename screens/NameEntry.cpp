// The name entry: an on-screen keyboard of the 26 letters with DELETE and ENTER over a dimmed
// panel, operated by pointer presses. The player types up to eight letters; ENTER (or fifteen idle
// seconds) confirms the name, which the name filter may replace with "PLAYER".
#include "screens/NameEntry.h"

#include "app/EngineCore.h"
#include "app/Inputs.h"
#include "app/Timer.h"
#include "app/VideoDevice.h"
#include "cabinet/NameFilter.h"
#include "media/Animation.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/SceneState.h"
#include "media/Sound.h"
#include "media/Text2D.h"
#include "platform/Clock.h"
#include "poker/GameState.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// ---------------------------------------------------------------------------------------------
// The keyboard, in design pixels: key centre, label size and half-width of the press area. The
// press area reaches kKeyHalfHeight above and below the centre; its edges count.
// ---------------------------------------------------------------------------------------------
struct SKey
{
    const char* label;
    float x, y;        // centre, design pixels
    int32_t labelSize; // font size of the label, pixels
    int32_t halfWidth; // of the press area, design pixels
};

const SKey kKeys[] = {
    {"A", 80, 400, 80, 30},      {"B", 152, 400, 80, 30}, {"C", 213, 400, 80, 30},
    {"D", 290, 400, 80, 30},     {"E", 358, 400, 80, 30}, {"F", 432, 400, 80, 30},
    {"G", 499, 400, 80, 30},     {"H", 580, 400, 80, 30}, {"I", 654, 400, 80, 30},
    {"J", 723, 400, 80, 30},     {"K", 80, 475, 80, 30},  {"L", 152, 475, 80, 30},
    {"M", 213, 475, 80, 30},     {"N", 290, 475, 80, 30}, {"O", 358, 475, 80, 30},
    {"P", 432, 475, 80, 30},     {"Q", 499, 475, 80, 30}, {"R", 580, 475, 80, 30},
    {"S", 654, 475, 80, 30},     {"T", 723, 475, 80, 30}, {"U", 80, 550, 80, 30},
    {"V", 152, 550, 80, 30},     {"W", 220, 550, 80, 30}, {"X", 290, 550, 80, 30},
    {"Y", 358, 550, 80, 30},     {"Z", 432, 550, 80, 30}, {"DELETE", 555, 550, 30, 45},
    {"ENTER", 694, 550, 30, 60},
};
const int32_t kKeyCount = 28;
const int32_t kLetterCount = 26;
const int32_t kDeleteKey = 26;
const int32_t kEnterKey = 27;
const int32_t kKeyHalfHeight = 30; // design pixels

const uint32_t kKeyEnabled = 0xFFFFFFFF;
const uint32_t kKeyDisabled = 0xFF646464; // red, green and blue 100

const size_t kMaxLetters = 8;
const char* const kPlaceholder = "********";
const char* const kDefaultName = "PLAYER";

// Positions (design pixels) and timings (seconds) of the screen.
const float kNameX = 400, kNameY = 235;
const float kPanelX = 400, kPanelStartY = 900, kPanelY = 640;
const float kNameClosingX = 400, kNameClosingY = 590, kNameClosingScale = 0.25f;
const float kCameraPosition[3] = {0, -64.689f, 11.8f};
const float kCameraSeconds = 1;
const float kBurstSeconds = 1;
const float kKeyFadeInSeconds = 1.25f;
const float kKeyFadeOutSeconds = 0.5f;
const float kFadedAlpha = 0.0001f;
const float kPanelSlideSeconds = 1;
const float kNameClosingSeconds = 1;
const float kIdleSeconds = 15;
const float kTopUpSeconds = 5; // a press with this much or less left on the idle timer restores it
const float kLeaveSeconds = 2; // from ENTER to the closing
const float kBounceSeconds = 0.25f;
const float kBounceScale = 0.9f;
const float kConfirmedBlink = 0.25f;
const float kFullNameBlink = 0.5f;

struct SScreen
{
    CImage2D* keys[kKeyCount] = {};
    CImage2D* title = nullptr;
    CImage2D* name = nullptr;
    CImage2D* panel = nullptr;
    CText2D* labelFont = nullptr;
    CText2D* titleFont = nullptr;
    CText2D* nameFont = nullptr;
    SCameraMove* cameraMove = nullptr;
    CTimer idleTimer;
    CTimer leaveTimer;
    bool clearOnFirstPress = false;
    bool done = false;
};

void PlaySound(const char* row, int32_t instance)
{
    RunSoundAnimationEvent(mediaLibrary.GetSound(row, instance), ANIM_SOUND);
}

// A key's label. A letter is printed at its label size. A word (DELETE, ENTER) is printed at its
// label size or larger: at that size our font draws it about a third of its key's height, so it
// grows until it spans the key's press area (its full width, no taller than the key).
void PrintKeyLabel(CText2D* font, CImage2D* image, const SKey& key)
{
    if (!font || !image)
        return;
    const int32_t width = 2 * key.halfWidth, height = 2 * kKeyHalfHeight;
    int32_t ownSize = font->size;
    font->size = key.labelSize;
    font->Measure("%s", key.label);
    font->size = ownSize;
    if (std::strlen(key.label) > 1 && font->measuredWidth < width && font->measuredHeight < height)
        font->PrintFit(*image, width, height, "%s", key.label);
    else
        font->PrintAtSize(*image, key.labelSize, key.label);
}

void Queue(CImage2D* image, int32_t type, const float from[3], const float to[3], float seconds,
           bool blocking = false, bool pingPong = false)
{
    if (image)
        image->Queue(CreateAnimation(type, from, to, seconds, blocking, pingPong, false, 1));
}

float SecondsLeft(const CTimer& timer)
{
    if (timer.frequency != 0)
        return static_cast<float>(static_cast<double>(timer.deadline - Clock::PerformanceCounter()) /
                                  static_cast<double>(timer.frequency));
    return static_cast<float>(static_cast<int32_t>(timer.deadlineTick - Clock::TickCount())) / 1000.0f;
}

size_t NameLength()
{
    return std::strlen(gameState.playerName);
}

void SetName(const char* text)
{
    std::snprintf(gameState.playerName, sizeof(gameState.playerName), "%s", text);
}

void SetKeyColour(SScreen& screen, int32_t key, uint32_t colour)
{
    if (screen.keys[key])
        screen.keys[key]->SetColour(colour);
}

void SetLetterColours(SScreen& screen, uint32_t colour)
{
    for (int32_t key = 0; key < kLetterCount; ++key)
        SetKeyColour(screen, key, colour);
}

void SetNameBlink(SScreen& screen, float period)
{
    if (!screen.name)
        return;
    screen.name->SetBlinkPeriod(period);
    if (period == 0)
        screen.name->Show();
}

// Prints the name. An empty text prints nothing and would leave the last name on show, so an empty
// name hides the item instead.
void ShowName(SScreen& screen)
{
    if (!screen.name)
        return;
    if (gameState.playerName[0] == '\0')
    {
        screen.name->SetBlinkPeriod(0);
        screen.name->Hide();
        return;
    }
    if (screen.nameFont)
        screen.nameFont->Print(*screen.name, "%s", gameState.playerName);
}

// The first key, in keyboard order, whose press area holds the design point; -1 for none.
int32_t KeyAt(float x, float y)
{
    for (int32_t key = 0; key < kKeyCount; ++key)
        if (std::fabs(x - kKeys[key].x) <= kKeys[key].halfWidth &&
            std::fabs(y - kKeys[key].y) <= kKeyHalfHeight)
            return key;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Entry
// ---------------------------------------------------------------------------------------------
void Open(SScreen& screen)
{
    gameState.screenMode = SCREEN_NAME_ENTRY;
    for (int32_t key = 0; key < kKeyCount; ++key)
        screen.keys[key] = mediaLibrary.GetImage("KeyBoardLetter", key);
    screen.title = mediaLibrary.GetImage("EnterNameText", 0);
    screen.name = mediaLibrary.GetImage("PlayerName", 0);
    screen.panel = mediaLibrary.GetImage("FSAlpha", 0);
    screen.labelFont = mediaLibrary.GetText("BankCreditText#Font", 0);
    screen.titleFont = mediaLibrary.GetText("OptionButtons#Font", 0);
    screen.nameFont = mediaLibrary.GetText("EnterName#Font", 0);

    const float faded[3] = {kFadedAlpha, 0, 0}, opaque[3] = {1, 0, 0};
    for (int32_t key = 0; key < kKeyCount; ++key)
    {
        CImage2D* image = screen.keys[key];
        if (!image)
            continue;
        PrintKeyLabel(screen.labelFont, image, kKeys[key]);
        image->SetPosition(kKeys[key].x, kKeys[key].y);
        image->RemoveAllAnimations();
        // a new name starts with the first letter pressed, so every key starts enabled
        image->SetColour(kKeyEnabled);
        image->SetScale(1);
        image->SetAlpha(kFadedAlpha);
        image->Show();
        Queue(image, ANIM_FADE, faded, opaque, kKeyFadeInSeconds);
    }

    float fieldOfView = videoDevice.Camera() ? videoDevice.Camera()->getFOV() : 0;
    screen.cameraMove = MoveCamera(kCameraPosition[0], kCameraPosition[1], kCameraPosition[2], 0, 0, 0,
                                   fieldOfView, kCameraSeconds, 0);
    StartBubbleBurst(kBurstSeconds);

    if (screen.title)
    {
        if (screen.titleFont)
            screen.titleFont->Print(*screen.title, "%s", "ENTER YOUR NAME");
        screen.title->Show();
    }
    if (screen.name)
    {
        screen.name->RemoveAllAnimations();
        screen.name->SetPosition(kNameX, kNameY);
        screen.name->SetScale(1);
        screen.name->SetBlinkPeriod(0);
        screen.name->Show();
    }
    if (screen.panel)
    {
        const float below[3] = {kPanelX, kPanelStartY, 0}, up[3] = {kPanelX, kPanelY, 0};
        screen.panel->RemoveAllAnimations();
        screen.panel->SetPosition(kPanelX, kPanelStartY);
        screen.panel->Show();
        Queue(screen.panel, ANIM_MOVE, below, up, kPanelSlideSeconds);
    }

    screen.idleTimer.SetCountdown(kIdleSeconds, 0, true);
    if (!gameState.returnedFromMatch)
        SetName(kPlaceholder);
    screen.clearOnFirstPress = true;
    ShowName(screen);
    inputs.Flush();
}

// ---------------------------------------------------------------------------------------------
// A key press. False when the press is refused (nothing to delete, no room for a letter).
// ---------------------------------------------------------------------------------------------
bool HandleDelete(SScreen& screen)
{
    size_t length = NameLength();
    if (length == 0)
    {
        PlaySound("ButtonInactive#Sound", 0);
        return false;
    }
    gameState.playerName[length - 1] = '\0';
    SetLetterColours(screen, kKeyEnabled);
    SetNameBlink(screen, 0);
    if (length == 1)
        SetKeyColour(screen, kDeleteKey, kKeyDisabled);
    PlaySound("ButtonPresst#Sound", 0);
    return true;
}

void HandleEnter(SScreen& screen)
{
    PlaySound("ButtonAccept#Sound", 0);
    if (IsRejectedName(gameState.playerName))
    {
        SetName(kDefaultName);
        PlaySound("ButtonFailt#Sound", 0);
    }
    else if (gameState.playerName[0] == '\0' || gameState.playerName[0] == '*')
        SetName(kDefaultName);
    // the name blinks from its next print on (see ShowName's caller)
    screen.leaveTimer.SetCountdown(kLeaveSeconds, 0, true);
    screen.done = true;
}

bool HandleLetter(SScreen& screen, int32_t key)
{
    SetKeyColour(screen, kDeleteKey, kKeyEnabled);
    size_t length = NameLength();
    if (length >= kMaxLetters)
    {
        PlaySound("ButtonInactive#Sound", 0);
        return false;
    }
    PlaySound("ButtonPresst#Sound", 0);
    gameState.playerName[length] = kKeys[key].label[0];
    gameState.playerName[length + 1] = '\0';
    if (length + 1 == kMaxLetters)
    {
        SetLetterColours(screen, kKeyDisabled);
        SetNameBlink(screen, kFullNameBlink);
    }
    else
        SetNameBlink(screen, 0);
    return true;
}

void HandleKey(SScreen& screen, int32_t key)
{
    if (screen.clearOnFirstPress && key != kEnterKey)
    {
        gameState.playerName[0] = '\0';
        screen.clearOnFirstPress = false;
    }
    PlaySound("Bubble#Sounds", static_cast<int32_t>(engineCore.Random(4)));

    bool accepted = true;
    if (key == kDeleteKey)
        accepted = HandleDelete(screen);
    else if (key == kEnterKey)
        HandleEnter(screen);
    else
        accepted = HandleLetter(screen, key);

    ShowName(screen);
    if (key == kEnterKey && screen.name)
        screen.name->SetBlinkPeriod(kConfirmedBlink);

    if (!accepted)
        return;
    if (SecondsLeft(screen.idleTimer) <= kTopUpSeconds)
        screen.idleTimer.SetCountdown(kTopUpSeconds, 0, true);
    if (CImage2D* image = screen.keys[key])
    {
        const float full[3] = {1, 0, 0}, pressed[3] = {kBounceScale, 0, 0};
        // a press may cut the fade-in short: the key then stands where the fade would have ended
        image->RemoveAllAnimations();
        image->SetAlpha(1);
        Queue(image, ANIM_SCALE, full, pressed, kBounceSeconds, false, true);
    }
}

// ---------------------------------------------------------------------------------------------
// Each frame
// ---------------------------------------------------------------------------------------------
void Frame(SScreen& screen)
{
    if (screen.idleTimer.Expired())
    {
        // as if the player had pressed ENTER
        inputs.leftPressed = true;
        inputs.leftPressX = static_cast<int32_t>(std::lround(kKeys[kEnterKey].x * videoDevice.ScaleX()));
        inputs.leftPressY = static_cast<int32_t>(std::lround(kKeys[kEnterKey].y * videoDevice.ScaleY()));
    }
    bool panelSettled = !screen.panel || screen.panel->Animations().empty();
    if (!screen.done && inputs.leftPressed && panelSettled)
    {
        // presses arrive in window pixels; the keyboard is laid out in design pixels
        int32_t key = KeyAt(static_cast<float>(inputs.leftPressX) * videoDevice.InverseScaleX(),
                            static_cast<float>(inputs.leftPressY) * videoDevice.InverseScaleY());
        if (key >= 0)
            HandleKey(screen, key);
    }
    StepCameraMove(screen.cameraMove);
}

// ---------------------------------------------------------------------------------------------
// Exit
// ---------------------------------------------------------------------------------------------
void Close(SScreen& screen)
{
    EndCameraMove(screen.cameraMove, false);
    if (screen.panel)
        screen.panel->Hide();
    if (screen.name)
    {
        // the confirmed name settles where the table shows the player
        const float from[3] = {screen.name->X(), screen.name->Y(), 0};
        const float to[3] = {kNameClosingX, kNameClosingY, 0};
        const float fullSize[3] = {screen.name->ScaleX(), 0, 0}, smallSize[3] = {kNameClosingScale, 0, 0};
        screen.name->SetBlinkPeriod(0);
        screen.name->Show();
        screen.name->RemoveAllAnimations();
        Queue(screen.name, ANIM_MOVE, from, to, kNameClosingSeconds);
        Queue(screen.name, ANIM_SCALE, fullSize, smallSize, kNameClosingSeconds);
    }
    const float opaque[3] = {1, 0, 0}, faded[3] = {kFadedAlpha, 0, 0};
    for (CImage2D* image : screen.keys)
    {
        if (!image)
            continue;
        Queue(image, ANIM_FADE, opaque, faded, kKeyFadeOutSeconds, true);
        Queue(image, ANIM_HIDE, nullptr, nullptr, 0);
    }
    if (screen.title)
        screen.title->Hide();
}

} // namespace

void EnterPlayerName()
{
    SScreen screen;
    Open(screen);
    while (!engineCore.quitRequested && !(screen.done && screen.leaveTimer.Expired()))
    {
        videoDevice.BeginFrame();
        Frame(screen);
        inputs.ClearFrameEvents();
        videoDevice.EndFrame();
    }
    Close(screen);
}
