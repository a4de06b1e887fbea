// The ladder of a match: ten different opponents and the prizes chosen by the payout band.
#include "cabinet/PayoutMeters.h"

#include "app/EngineCore.h"

#include <cmath>

const char* const OpponentNames[kOpponentCount] = {
    "KILLER",   "QUEENIE", "SCAR",  "RAZOR",  "TIGER",   "BUBBLES", "CHOMP",  "FINN",
    "NIBBLES",  "HAMMER",  "NITRO", "JAWS",   "CHOMPER", "BASKIN",  "DURDUM", "BLUFFER",
    "PINCHY",   "BRODY",   "ORCA",  "RIPPER", "BRUCE",   "ANCHOR",  "CHUM",   "GOBBLIN",
    "PREDATOR", "SNAGGLE", "NOAH",  "MANO",   "TIBURON", "SQUALO",  "REQUIN", "TOOTHY",
};

namespace
{

using Prizes = std::array<int32_t, kLadderRungs>;

// Prize tables in pence for rungs 0 to 9; the band picks the table family, the draw (0 to 99) the
// table within it.
const Prizes& PrizeTable(int32_t band, uint32_t draw)
{
    static const Prizes band1 = {0, 0, 0, 0, 0, 100, 200, 300, 400, 500};
    static const Prizes band2[] = {
        {0, 0, 0, 0, 100, 200, 300, 400, 500, 1000},
        {0, 0, 0, 0, 100, 200, 300, 400, 500, 1500},
        {0, 0, 0, 100, 200, 300, 400, 500, 1000, 2000},
        {0, 0, 0, 100, 200, 300, 400, 500, 1500, 2000},
    };
    static const Prizes band3[] = {
        {0, 0, 0, 0, 100, 200, 300, 400, 500, 1000},
        {0, 0, 0, 0, 100, 200, 300, 400, 500, 1500},
        {0, 0, 0, 100, 200, 300, 400, 500, 1000, 2500},
        {0, 0, 100, 200, 300, 400, 500, 1000, 2000, 5000},
    };
    static const Prizes band4[] = {
        {0, 0, 100, 200, 300, 400, 500, 1000, 2000, 5000},
        {0, 0, 100, 200, 300, 400, 500, 1000, 2500, 5000},
        {0, 0, 100, 200, 300, 400, 500, 1500, 2500, 5000},
        {0, 0, 200, 300, 400, 500, 1000, 1500, 2500, 5000},
    };
    static const Prizes meanest = {0, 0, 0, 0, 0, 0, 0, 0, 0, 100};

    switch (band)
    {
        case 1:
            return band1;
        case 2:
            return band2[draw < 25 ? 0 : draw < 50 ? 1 : draw < 75 ? 2 : 3];
        case 3:
            return band3[draw < 10 ? 0 : draw < 20 ? 1 : draw < 40 ? 2 : 3];
        case 4:
            return band4[draw < 25 ? 0 : draw < 50 ? 1 : draw < 75 ? 2 : 3];
        default:
            return meanest;
    }
}

} // namespace

std::array<int32_t, kLadderRungs> LadderPrizes(int32_t band, uint32_t draw, float mainValue)
{
    Prizes prizes = PrizeTable(band, draw);
    // The top prize of 5000 stays only while "Main" is deep below target (under -4000); otherwise
    // it falls to 500 above the rung below it.
    if (band != 0 && prizes[9] == 5000 && std::trunc(mainValue) >= -4000.0f)
    {
        int32_t lowered = prizes[8] + 500;
        prizes[9] = lowered > 0 ? lowered : 100;
    }
    return prizes;
}

/*
==================
CPayoutMeters::BuildLadder

Draws in a fixed order from the shared generator: one draw of 100 for the prize table, then a
draw of 32 per rung, repeated until it gives an opponent not yet on this ladder.
==================
*/
std::array<SLadderRung, kLadderRungs> CPayoutMeters::BuildLadder() const
{
    int32_t band = PayoutBand("Main");
    uint32_t draw = engineCore.Random(100);
    Prizes prizes = LadderPrizes(band, draw, MeterValue("Main"));
    bool used[kOpponentCount] = {};
    std::array<SLadderRung, kLadderRungs> ladder{};
    for (int rung = 0; rung < kLadderRungs; ++rung)
    {
        uint32_t opponent = engineCore.Random(kOpponentCount);
        while (used[opponent])
            opponent = engineCore.Random(kOpponentCount);
        used[opponent] = true;
        ladder[rung] = SLadderRung{OpponentNames[opponent], prizes[rung]};
    }
    return ladder;
}
