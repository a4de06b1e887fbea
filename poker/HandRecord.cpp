/*
 * Turns a street number into its word, empty outside 0 to 3, and shares out pots: 25 splits 12 and
 * 13.
 */
#include "poker/HandRecord.h"

const char* StreetName(int32_t street)
{
    static const char* const names[4] = {"preflop", "flop", "turn", "river"};
    return street >= 0 && street < 4 ? names[street] : "";
}

int32_t ChipsWon(const SHandRecord& hand, int32_t seat)
{
    if (hand.winner == 2)
        return seat == 0 ? hand.pot / 2 : hand.pot - hand.pot / 2;
    return hand.winner == seat ? hand.pot : 0;
}
