/*
 * Plays whole games by installing static callbacks in the table's hooks and letting RunTable drive
 * them. Play resets the clock, seed, inputs, meter and game state first, so that one game does not
 * start from the last one's leftovers. While RunTable runs, the callbacks reach the driver through
 * one shared pointer, and presses travel as mouse events through the ordinary input path.
 */
#include "tools/support/TableDriver.h"

#include "app/EngineCore.h"
#include "app/Inputs.h"
#include "app/VideoDevice.h"
#include "cabinet/PayoutMeters.h"
#include "game/RulesWiring.h"
#include "platform/Clock.h"
#include "poker/GameState.h"
#include "poker/HandText.h"
#include "poker/Table.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace
{

// The hooks carry no context argument, so the static callbacks find their driver here. Null
// outside Play.
CTableDriver* activeDriver = nullptr;

// The order must follow the action codes: CodeOf adds the index to ACTION_RAISE and PlaceOf
// subtracts it again.
const char* const kButtonNames[kActionButtonCount] = {"RAISE", "CHECK", "FOLD", "ALL IN", "CALL", "BET"};

const SButtonPlace* PlaceOf(const char* name)
{
    if (std::strcmp(name, "+") == 0)
        return &tableState.betPlus;
    int32_t code = CTableDriver::CodeOf(name);
    return code ? &tableState.buttons[code - ACTION_RAISE] : nullptr;
}

} // namespace

int32_t CTableDriver::CodeOf(const char* name)
{
    for (int32_t i = 0; i < kActionButtonCount; ++i)
        if (std::strcmp(name, kButtonNames[i]) == 0)
            return i + ACTION_RAISE;
    return 0;
}

void CTableDriver::Play(const SOptions& playOptions, FrameCallback beforeStep, FrameCallback afterFrame)
{
    options = playOptions;
    beforeCallback = beforeStep;
    afterCallback = afterFrame;
    frames = 0;
    hitLimit = false;

    Clock::UseVirtualClock(true);
    engineCore.quitRequested = false;
    engineCore.SetRandomSeed(options.seed);
    videoDevice.AbandonFrame();
    videoDevice.SetFrameRate(25);
    inputs.Flush();
    inputs.platformKindHook = nullptr;
    payoutMeters.SetMeter("Main", options.mainMeter);
    ClearGameState();
    ConnectRulesServices();

    activeDriver = this;
    tableHooks.enterName = EnterName;
    tableHooks.beforeStep = BeforeStep;
    tableHooks.afterFrame = AfterFrame;
    tableHooks.decideOpponent = options.opponent;
    RunTable();
    // Cleared before the pointer, so no hook is left that would follow a null driver.
    tableHooks = STableHooks();
    activeDriver = nullptr;

    // The frame limit may have set this flag; it must not carry over to whatever runs next.
    engineCore.quitRequested = false;
    Clock::UseVirtualClock(false);
}

void CTableDriver::EnterName()
{
    std::snprintf(gameState.playerName, sizeof gameState.playerName, "%s", activeDriver->options.name);
}

void CTableDriver::BeforeStep()
{
    CTableDriver& d = *activeDriver;
    // With maxFrames 100, steps 1 to 100 reach the callback; step 101 sets the quit flag instead.
    if (++d.frames > d.options.maxFrames)
    {
        d.hitLimit = true;
        engineCore.quitRequested = true;
        return;
    }
    if (d.beforeCallback)
        d.beforeCallback(d);
}

void CTableDriver::AfterFrame()
{
    CTableDriver& d = *activeDriver;
    if (d.afterCallback)
        d.afterCallback(d);
}

void CTableDriver::Click(float designX, float designY)
{
    irr::SEvent event{};
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = irr::EMIE_LMOUSE_PRESSED_DOWN;
    // Button places are in design units, while the event carries scaled screen positions.
    event.MouseInput.X = static_cast<int32_t>(designX * videoDevice.ScaleX());
    event.MouseInput.Y = static_cast<int32_t>(designY * videoDevice.ScaleY());
    inputs.OnEvent(event);
}

bool CTableDriver::Press(const char* name)
{
    const SButtonPlace* place = PlaceOf(name);
    if (!place || !place->shown)
        return false;
    Click(place->left + place->width / 2, place->top + place->height / 2);
    return true;
}

void CTableDriver::PressAnywhere()
{
    Click(400, 300);
}

bool CTableDriver::IsShown(const char* name) const
{
    const SButtonPlace* place = PlaceOf(name);
    return place && place->shown;
}

// Swapping keeps the deck complete and free of duplicates. Name each card once: a second mention
// would move it away from its first position. Text that does not parse is skipped without using up
// a position.
void CTableDriver::StackDeck(const std::vector<const char*>& cards)
{
    SDeck& deck = tableState.deck;
    int32_t position = deck.dealPosition;
    int32_t step = deck.direction < 1 ? -1 : 1;
    for (const char* text : cards)
    {
        CardCode wanted = 0;
        if (!ParseCardText(text, std::strlen(text), wanted))
            continue;
        for (SCardSlot& slot : deck.slots)
            if (slot.code == wanted)
            {
                std::swap(slot.code, deck.slots[position].code);
                break;
            }
        // Adding kDeckSize keeps the index from going negative when dealing backwards: from 0,
        // step -1 leads to kDeckSize - 1.
        position = (position + step + kDeckSize) % kDeckSize;
    }
}
