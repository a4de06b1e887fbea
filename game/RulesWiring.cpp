#include "game/RulesWiring.h"

#include "cabinet/HighScoreTable.h"
#include "cabinet/Journal.h"
#include "cabinet/PayoutMeters.h"
#include "cabinet/HandHistory.h"
#include "game/HandHistoryLines.h"
#include "poker/TableServices.h"
#include "screens/TableScreen.h"

#include <array>

static_assert(kTableRungs == kLadderRungs, "the table plays the whole ladder the payout meters build");

void ConnectRulesServices()
{
    STableServices& s = tableServices;
    // The band a match is steered by is read here and only here, afresh at each decision that
    // depends on it (each opponent decision, each decision time of the player, each hand's
    // record): a prize paid mid-game moves the band for the rest of the game.
    s.payoutBand = []() { return payoutMeters.PayoutBand("Main"); };
    s.buildLadder = [](STableRung(&ladder)[kTableRungs])
    {
        std::array<SLadderRung, kLadderRungs> built = payoutMeters.BuildLadder();
        for (int32_t rung = 0; rung < kTableRungs; ++rung)
            ladder[rung] = STableRung{built[rung].opponentName, built[rung].prize};
    };
    s.awardPrize = [](int32_t pence) { return payoutMeters.AwardPrize(pence); };
    s.gameNumber = []() { return journal.Total("Total Game Plays"); };
    s.hallOfFameRank = [](uint32_t score) { return static_cast<int32_t>(highScoreTable.RankFor(score)); };
    s.addToHallOfFame = [](const char* name, uint32_t score) { return highScoreTable.Add(name, score, 0); };
    s.recordHand = [](const SHandRecord& hand) { AppendHandHistory(FormatHandLine(hand)); };
    s.recordGame = [](const SGameRecord& game) { AppendHandHistory(FormatGameLine(game)); };
    // the table is shown by its screen
    InstallTableScreen();
}
