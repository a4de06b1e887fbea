// The hand history file: lines that read back as written, a torn last line skipped, the move to
// the older copy past 4 MiB.
#include "poker/HandHistory.h"
#include "poker/HandText.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{

// A text that does not parse fails the running test but still adds an entry, so the result has one
// card per text and the test goes on.
std::vector<CardCode> Cards(std::initializer_list<const char*> texts)
{
    std::vector<CardCode> cards;
    for (const char* text : texts)
    {
        CardCode card = 0;
        EXPECT_TRUE(ParseCardText(text, std::strlen(text), card));
        cards.push_back(card);
    }
    return cards;
}

// The chips balance: 3000 + 3400 before the hand and 2200 + 4200 after it both make 6400.
SHandRecord SampleHand()
{
    SHandRecord h;
    h.game = 12;
    h.hand = 3;
    h.table = 1;
    h.opponent = "JAWS";
    h.band = 4;
    h.dealer = 1;
    h.reshuffled = true;
    h.blinds[0] = 200;
    h.blinds[1] = 400;
    h.stacks[0] = 3000;
    h.stacks[1] = 3400;
    h.cards[0] = Cards({"As", "Kd"});
    h.cards[1] = Cards({"7c", "7d"});
    h.board = Cards({"2h", "7h", "Ts", "Qc"});
    h.burn = Cards({"3c", "4d"});
    // The order matters to the round trip test: it looks up index 3 as the automatic entry and
    // index 6 as the one with a negative amount.
    h.actions = {{STREET_PREFLOP, 1, "SB", 200, false},   {STREET_PREFLOP, 0, "BB", 400, false},
                 {STREET_PREFLOP, 1, "CALL", 200, false}, {STREET_PREFLOP, 0, "CHECK", 0, true},
                 {STREET_FLOP, 0, "BET", 400, false},     {STREET_FLOP, 1, "ALL IN", 2600, false},
                 {STREET_FLOP, 0, "CALL", -400, false}};
    h.winner = 1;
    h.showdown = true;
    h.pot = 3400;
    h.ended = "showdown";
    h.hands[0] = "High Card";
    h.hands[1] = "3 of a Kind";
    h.stacksAfter[0] = 2200;
    h.stacksAfter[1] = 4200;
    return h;
}

} // namespace

TEST(HandHistory, LinesReadBackAsWritten)
{
    SHandRecord hand = SampleHand();
    std::string line = FormatHandLine(hand);
    // The file holds one record per line and the append adds the line end itself, so a newline in
    // the text would split the record.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // This fixes the stored form: index 0 of the cards is written under "player", as short card
    // texts.
    EXPECT_NE(line.find("\"cards\":{\"player\":[\"As\",\"Kd\"]"), std::string::npos) << line;
    SHistoryLine back;
    ASSERT_TRUE(ParseHistoryLine(line, back)) << line;
    ASSERT_FALSE(back.isGame);
    // Formatting the parsed hand again compares every written field at once.
    EXPECT_EQ(FormatHandLine(back.hand), line);
    EXPECT_EQ(back.hand.actions[6].amount, -400);
    EXPECT_TRUE(back.hand.actions[3].automatic);

    // The name holds a quote, a backslash and a tab, which JSON text can carry only when escaped.
    SGameRecord game{12, "O'\"Brien\\\t", 3, 100, true, 26800, "lost"};
    std::string gameLine = FormatGameLine(game);
    ASSERT_TRUE(ParseHistoryLine(gameLine, back)) << gameLine;
    ASSERT_TRUE(back.isGame);
    EXPECT_EQ(back.game.name, game.name);
    EXPECT_EQ(FormatGameLine(back.game), gameLine);

    // anything short of a whole line of the format is refused
    for (size_t cut : {size_t(1), line.size() / 2, line.size() - 1})
        EXPECT_FALSE(ParseHistoryLine(line.substr(0, cut), back)) << cut;
    // Well-formed JSON is not enough: here the fields of a hand are absent, and below the value is
    // an array instead of an object.
    EXPECT_FALSE(ParseHistoryLine("{\"type\":\"hand\"}", back));
    EXPECT_FALSE(ParseHistoryLine("[1,2]", back));
}

TEST(HandHistory, TornLastLineIsSkippedAndBigFilesMoveAside)
{
    CScratchFolder folder;
    SHandRecord hand = SampleHand();
    std::string line = FormatHandLine(hand);
    ASSERT_TRUE(AppendHandHistory(line));
    ASSERT_TRUE(AppendHandHistory(FormatGameLine(SGameRecord{12, "ANN", 1, 0, false, 1600, "lost"})));
    {
        // The inner scope closes the stream, so the fragment is on disk before the file is read.
        std::ofstream torn(HandHistoryPath(), std::ios::app | std::ios::binary);
        torn << line.substr(0, line.size() / 3);
    }
    std::vector<SHistoryLine> lines;
    int32_t skipped = 0;
    ASSERT_TRUE(ReadHandHistory(HandHistoryPath(), lines, &skipped));
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(skipped, 1);
    // the next line starts on a line of its own
    ASSERT_TRUE(AppendHandHistory(line));
    lines.clear();
    ASSERT_TRUE(ReadHandHistory(HandHistoryPath(), lines, &skipped));
    // Had the append continued the fragment, both would form one unreadable line and the count
    // would stay at 2.
    EXPECT_EQ(lines.size(), 3u);
    // The variable still held 1 from the first read, so 1 here shows that the count is set anew
    // and not added to.
    EXPECT_EQ(skipped, 1);

    // a file about to pass 4 MiB becomes the older copy (replacing the one before)
    std::filesystem::resize_file(HandHistoryPath(), kHandHistoryLimit - 10);
    ASSERT_TRUE(WriteTextFile(OlderHandHistoryPath(), "old\n"));
    // Only 10 bytes are left below the limit, fewer than this line needs.
    ASSERT_TRUE(AppendHandHistory(line));
    // The size tells the moved file from the four bytes of "old" and its line end.
    EXPECT_EQ(std::filesystem::file_size(OlderHandHistoryPath()), kHandHistoryLimit - 10);
    EXPECT_EQ(ReadTextFile(HandHistoryPath()), line + "\n");
}
