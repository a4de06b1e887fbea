// powercut-writer FOLDER FIRST_ROUND ROUNDS: saves every file the game keeps, through the game's
// own savers, once per round, with the round number in each: "Journal.dat" (the launch count),
// "GameSettings.dat" (the last meter value), "HighScores.dat" (the best score), "Save.dat" (a
// registered block), "User.ini" (the option "round") and, appended, a hand line and a game line of
// that game to "HandHistory.jsonl". After each round it prints "done <round>". The power-cut test kills it at
// random moments and checks that every file holds the round before or the round being written, never a torn
// or lost one.
#include "app/EngineCore.h"
#include "app/OptionStore.h"
#include "app/SavedVariables.h"
#include "app/UserFile.h"
#include "cabinet/GameSettings.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/Journal.h"
#include "game/HandHistoryLines.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4 || chdir(argv[1]) != 0)
    {
        std::fprintf(stderr, "usage: powercut-writer FOLDER FIRST_ROUND ROUNDS\n");
        return 2;
    }
    engineCore.ResetForTests();
    int32_t first = std::atoi(argv[2]);
    int32_t rounds = std::atoi(argv[3]);
    uint32_t block[4] = {};
    SSavedVariable table[] = {{block, sizeof block}, {nullptr, 0}};
    for (int32_t round = first; round < first + rounds; ++round)
    {
        journal.Set("Game Launches", nullptr, round);
        journal.Save();
        payoutMeters.values[kMeterValueCount - 1] = float(round);
        SaveGameSettings();
        highScoreTable.Add("ROUND", uint32_t(round), 0);
        highScoreTable.Save();
        for (uint32_t& word : block)
            word = uint32_t(round);
        SaveSavedVariables(table);
        COptionStore options;
        options.Set("round", "%d", round);
        options.Set("padding", "%0200d", round);
        WriteUserFile(options, "User.ini");
        SHandRecord hand;
        hand.game = round;
        hand.hand = 1;
        hand.opponent = "ROUND";
        hand.blinds[0] = 200;
        hand.blinds[1] = 400;
        hand.stacks[0] = hand.stacks[1] = 3000;
        hand.actions = {{STREET_PREFLOP, 0, "SB", 200, false},
                        {STREET_PREFLOP, 1, "BB", 400, false},
                        {STREET_PREFLOP, 0, "FOLD", 0, false}};
        hand.winner = 1;
        hand.pot = 600;
        hand.ended = "fold";
        hand.stacksAfter[0] = 2800;
        hand.stacksAfter[1] = 3200;
        if (!AppendHandHistory(FormatHandLine(hand)) ||
            !AppendHandHistory(FormatGameLine(SGameRecord{round, "ROUND", 0, 0, false, round, "quit"})))
        {
            std::fprintf(stderr, "powercut-writer: the hand history could not be appended\n");
            return 1;
        }
        std::printf("done %d\n", round);
        std::fflush(stdout);
    }
    return 0;
}
