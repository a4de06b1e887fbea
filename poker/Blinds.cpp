/*
 * Looks up chip amounts in one table of three levels. The public getters go through LevelAt, which
 * maps any index to a row, so no index can read outside the table.
 */
#include "poker/Blinds.h"

namespace
{

struct SBlindLevel
{
    int32_t smallBlind;    // chips
    int32_t bigBlind;      // chips
    int32_t startingStack; // chips, each seat
};

const SBlindLevel kLevels[3] = {{100, 200, 1600}, {200, 400, 3200}, {400, 800, 6400}};

const SBlindLevel& LevelAt(int32_t ladderIndex)
{
    if (ladderIndex <= 0)
        return kLevels[0];
    return ladderIndex == 1 ? kLevels[1] : kLevels[2];
}

} // namespace

int32_t SmallBlindAt(int32_t ladderIndex)
{
    return LevelAt(ladderIndex).smallBlind;
}
int32_t BigBlindAt(int32_t ladderIndex)
{
    return LevelAt(ladderIndex).bigBlind;
}
int32_t StartingStackAt(int32_t ladderIndex)
{
    return LevelAt(ladderIndex).startingStack;
}

int32_t RaiseUnitAt(int32_t ladderIndex, bool preflop, bool seatHoldsButton)
{
    // At index 1, the button seat steps by 200 before the flop and by 400 afterwards.
    return preflop && seatHoldsButton ? SmallBlindAt(ladderIndex) : BigBlindAt(ladderIndex);
}
