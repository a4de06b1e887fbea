// powercut-writer FOLDER FIRST_ROUND ROUNDS: saves every file the game keeps, through the game's
// own savers, once per round, with the round number in each: "Journal.dat" (the launch count),
// "GameSettings.dat" (the last meter value), "HighScores.dat" (the best score), "Save.dat" (a
// registered block) and "User.ini" (the option "round"). After each round it prints
// "done <round>". The power-cut test kills it at random moments and checks that every file holds
// the round before or the round being written, never a torn or lost one.
#include "app/EngineCore.h"
#include "app/OptionStore.h"
#include "app/SavedVariables.h"
#include "app/UserFile.h"
#include "cabinet/GameSettings.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/Journal.h"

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
        std::printf("done %d\n", round);
        std::fflush(stdout);
    }
    return 0;
}
