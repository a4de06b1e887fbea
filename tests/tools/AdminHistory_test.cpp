// tidewick-admin history: the last games of a hand history, readable or as the raw lines.
#include "game/HandHistoryLines.h"
#include "poker/HandText.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>

namespace
{

const std::string kAdmin = TIDEWICK_BINARY_DIR "/tools/admin/tidewick-admin";

using SResult = SCommandResult;

SResult Admin(const CScratchFolder& scratch, const std::string& arguments)
{
    return RunCapturedCommand("'" + kAdmin + "' " + arguments, scratch.File("err.txt"));
}

// Reads exactly two characters and ignores the parser's verdict, so it is meant for well-formed
// literals such as "As".
CardCode Card(const char* text)
{
    CardCode card = 0;
    ParseCardText(text, 2, card);
    return card;
}

// Seat 0 is the player and seat 1 the opponent. The record is given no name for seat 0; the
// readable output takes that from the game's closing line.
SHandRecord Hand(int32_t game, int32_t number, const char* opponent)
{
    SHandRecord h;
    h.game = game;
    h.hand = number;
    h.opponent = opponent;
    h.dealer = 1;
    h.blinds[0] = 100;
    h.blinds[1] = 200;
    h.stacks[0] = h.stacks[1] = 1600;
    h.cards[0] = {Card("As"), Card("Kd")};
    h.cards[1] = {Card("7c"), Card("7d")};
    h.board = {Card("2h"), Card("7h"), Card("Ts")};
    h.burn = {Card("3c")};
    // The chips add up: seat 1 puts in 100 + 100, seat 0 puts in 200 + 200, which makes the pot of
    // 600. Seat 0 ends with 1600 - 400 + 600 = 1800 and seat 1 with 1600 - 200 = 1400. The last
    // field marks an action made by the timer.
    h.actions = {{STREET_PREFLOP, 1, "SB", 100, false},   {STREET_PREFLOP, 0, "BB", 200, false},
                 {STREET_PREFLOP, 1, "CALL", 100, false}, {STREET_PREFLOP, 0, "CHECK", 0, true},
                 {STREET_FLOP, 0, "BET", 200, false},     {STREET_FLOP, 1, "FOLD", 0, false}};
    h.winner = 0;
    h.pot = 600;
    h.ended = "fold";
    h.hands[0] = "High Card";
    h.hands[1] = "3 of a Kind";
    h.stacksAfter[0] = 1800;
    h.stacksAfter[1] = 1400;
    return h;
}

} // namespace

TEST(AdminHistory, PrintsTheLastGamesReadableOrRaw)
{
    CScratchFolder scratch;
    std::string file = scratch.File("h.jsonl");
    // Game 7 has one hand and game 8 two, with each closing line after its hands. The 150 in game
    // 8 is pence and prints as 1.50 pounds.
    std::string text = FormatHandLine(Hand(7, 1, "KILLER")) + "\n" +
                       FormatGameLine(SGameRecord{7, "ANN", 0, 0, false, 1600, "lost"}) + "\n" +
                       FormatHandLine(Hand(8, 1, "JAWS")) + "\n" + FormatHandLine(Hand(8, 2, "JAWS")) + "\n" +
                       FormatGameLine(SGameRecord{8, "BOB", 3, 150, true, 9000, "lost"}) + "\n";
    ASSERT_TRUE(WriteTextFile(file, text + text.substr(0, 40))); // and a torn last line

    // Without --games the last game alone is shown, so KILLER from game 7 must not appear. The
    // torn line is counted on the error output and does not fail the command.
    SResult last = Admin(scratch, "history '" + file + "'");
    EXPECT_EQ(last.status, 0) << last.err;
    EXPECT_EQ(last.out.find("KILLER"), std::string::npos) << last.out;
    EXPECT_NE(last.out.find("Game 8, hand 2: table 1 against JAWS"), std::string::npos) << last.out;
    EXPECT_NE(last.out.find("BOB"), std::string::npos);
    EXPECT_NE(last.out.find("flop [2h 7h Ts]: BOB BET 200, JAWS FOLD"), std::string::npos) << last.out;
    EXPECT_NE(last.out.find("BOB CHECK (timer)"), std::string::npos);
    EXPECT_NE(last.out.find("prize 1.50 pounds (paid)"), std::string::npos) << last.out;
    EXPECT_NE(last.err.find("skipped 1"), std::string::npos) << last.err;

    // Asking for both games as raw lines must give back the whole text byte for byte, with the
    // torn piece left out.
    SResult raw = Admin(scratch, "history --games 2 --json '" + file + "'");
    EXPECT_EQ(raw.status, 0);
    EXPECT_EQ(raw.out, text);

    // A count of zero is a wrong command line, status 2; a history that cannot be read is status
    // 1.
    EXPECT_EQ(Admin(scratch, "history --games 0 '" + file + "'").status, 2);
    EXPECT_EQ(Admin(scratch, "history '" + scratch.File("none.jsonl") + "'").status, 1);
    SResult help = Admin(scratch, "history --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: tidewick-admin history"), std::string::npos);
}
