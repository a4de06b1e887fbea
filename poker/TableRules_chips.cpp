// The chip flow of the table: committed chips from the stacks into the bet piles and on to the pot
// or to a winner's stack, the starting stacks, and the checks that no step makes or loses a chip.
// Every chip at the table moves here or in the award step, never in the display.
#include "app/EngineCore.h"
#include "poker/TableRules.h"

#include <cstdlib>

namespace
{

// One move of a seat's chips a frame, so that a pile stands in front of its seat for a frame
// before it goes on into the pot.
void MoveSeatChips(int32_t seat)
{
    STableState& t = tableState;
    SSeat& s = t.seats[seat];
    if (!s.betPileShown && s.pending != 0)
    {
        s.betPile = s.pending;
        s.inFront = s.pending;
        s.chips -= s.pending;
        s.pending = 0;
        s.betPileShown = true;
        return;
    }
    if (t.preflop && s.pending != 0)
    {
        s.inFront += s.pending;
        s.betPile += s.pending;
        s.chips -= s.pending;
        s.pending = 0;
        return;
    }
    if (s.betPileShown && s.betPile == 0)
    {
        // everything in it went back to the stack
        s.betPileShown = false;
        return;
    }
    if (t.collect && s.betPileShown && s.betPile != 0)
    {
        t.pot += s.betPile;
        s.betPile = 0;
        s.inFront = 0;
        s.betPileShown = false;
        s.pileGoneTo = kPileToPot;
    }
}

} // namespace

void DealStartingStacks()
{
    STableState& t = tableState;
    for (SSeat& s : t.seats)
        s.chips = StartingStack();
    t.matchChips = 2 * StartingStack();
}

void StepChipFlow()
{
    if (tableState.state < TABLE_NEXT_HAND)
        return;
    int32_t before = ChipsAtTable();
    NotePlayerStackShown(); // the score follows every rise of the player's stack
    for (int32_t seat : {SEAT_PLAYER, SEAT_OPPONENT})
        MoveSeatChips(seat);
    AssertChipsKept(before, "StepChipFlow");
}

void SendBetPilesToSeat(int32_t seat)
{
    STableState& t = tableState;
    int32_t before = ChipsAtTable();
    for (SSeat& s : t.seats)
    {
        if (!s.betPileShown)
            continue;
        t.seats[seat].chips += s.betPile;
        s.betPile = 0;
        s.inFront = 0;
        s.betPileShown = false;
        s.pileGoneTo = seat;
    }
    AssertChipsKept(before, "SendBetPilesToSeat");
}

void ClearBetPiles()
{
    for (SSeat& s : tableState.seats)
    {
        // a pile left standing goes back to its owner, so that no chip is lost
        s.chips += s.betPile;
        s.betPile = 0;
        s.inFront = 0;
        s.betPileShown = false;
    }
}

int32_t ChipsAtTable()
{
    const STableState& t = tableState;
    int32_t sum = t.pot;
    for (const SSeat& s : t.seats)
        sum += s.chips + s.betPile;
    return sum;
}

void AssertChipsKept([[maybe_unused]] int32_t before, [[maybe_unused]] const char* step)
{
#if defined(TIDEWICK_CHIP_CHECKS) || !defined(NDEBUG)
    int32_t now = ChipsAtTable();
    if (now == before)
        return;
    engineCore.LogError("Table", "%s made or lost chips: %d at the table, %d before", step, now, before);
    std::abort();
#endif
}

void AssertTableChips([[maybe_unused]] const char* step)
{
#if defined(TIDEWICK_CHIP_CHECKS) || !defined(NDEBUG)
    const STableState& t = tableState;
    bool negative = t.pot < 0;
    for (const SSeat& s : t.seats)
        negative = negative || s.chips < 0 || s.pending < 0 || s.betPile < 0 || s.pending > s.chips;
    int32_t now = ChipsAtTable();
    if (now == t.matchChips && !negative)
        return;
    engineCore.LogError("Table",
                        "%s broke the chips: %d at the table of %d (stacks %d and %d, pending %d and %d, "
                        "piles %d and %d, pot %d)",
                        step, now, t.matchChips, t.seats[0].chips, t.seats[1].chips, t.seats[0].pending,
                        t.seats[1].pending, t.seats[0].betPile, t.seats[1].betPile, t.pot);
    std::abort();
#endif
}
