// tidewick-admin report, run as the operator runs it: the cabinet's page from a variable folder the
// payout lab played into, or one whose files the game's own writers made, read back against the
// files themselves.
#include "app/SafeFile.h"
#include "cabinet/GameSettings.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/Journal.h"
#include "cabinet/MoneyRecord.h"
#include "game/HandHistoryLines.h"
#include "poker/HandText.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{

const std::string kAdmin = TIDEWICK_BINARY_DIR "/tools/admin/tidewick-admin";

std::string LabProgram()
{
    return (std::filesystem::path(TIDEWICK_SHELL_PROGRAM).parent_path() / "tidewick-sim").string();
}

using SResult = SCommandResult;

SResult RunCommand(const CScratchFolder& scratch, const std::string& command)
{
    return RunCapturedCommand(command, scratch.File("err.txt"));
}

SResult Report(const CScratchFolder& scratch, const std::string& arguments)
{
    return RunCommand(scratch, "'" + kAdmin + "' report " + arguments);
}

std::vector<uint8_t> Bytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    ReadWholeFile(path, bytes);
    return bytes;
}

// Numbers as an operator reads them, the oracle's own way: "2,517", "-700.00".
std::string Grouped(const std::string& plain)
{
    size_t start = plain[0] == '-' ? 1 : 0;
    size_t end = std::min(plain.find('.'), plain.size());
    std::string out = plain.substr(0, start);
    for (size_t i = start; i < end; ++i)
    {
        if (i > start && (end - i) % 3 == 0)
            out += ',';
        out += plain[i];
    }
    return out + plain.substr(end);
}

std::string Cell(const std::string& key, const std::string& shown)
{
    return "data-key=\"" + key + "\">" + shown + "<";
}

CardCode Card(const char* text)
{
    CardCode card = 0;
    ParseCardText(text, 2, card);
    return card;
}

// Where `part` stands in `text` at or after `from`; npos when it does not.
size_t At(const std::string& text, const std::string& part, size_t from = 0)
{
    return text.find(part, from);
}

SMoneyLine MoneyLine(const char* item, int32_t pence, int64_t game, MoneyOutcome outcome,
                     const std::string& how)
{
    SMoneyLine line;
    line.item = item;
    line.pence = pence;
    line.game = game;
    line.outcome = MoneyOutcomeName(outcome);
    line.before = 500;
    line.after = outcome == MoneyOutcome::Unresolved ? -1 : 400;
    line.how = how;
    return line;
}

} // namespace

// A folder the lab played twenty games into, with a money record beside it: every journal meter,
// the meter "Main" with its band, every hall-of-fame entry in order, the open stake above the
// record, the journal's games against the history and the record, and the last ten games newest
// first with the cards of their hands.
TEST(AdminReport, ShowsWhatTheKeptFilesHold)
{
    CScratchFolder scratch;
    std::string lab = scratch.File("lab");
    SResult played =
        RunCommand(scratch, "'" + LabProgram() + "' --games 20 --seed 3 --player random --out '" + lab + "'");
    ASSERT_EQ(played.status, 0) << played.out << played.err;
    std::string variable = lab + "/variable";
    {
        CMoneyRecord record;
        record.answersOperator = false;
        ASSERT_TRUE(record.Load(variable + "/MoneyRecord.jsonl"));
        ASSERT_GT(record.Append(MoneyLine("stake", 100, 1, MoneyOutcome::Confirmed, "answer")), 0);
        ASSERT_GT(record.Append(MoneyLine("stake", 100, 2, MoneyOutcome::Unresolved, "no answer")), 0);
        ASSERT_GT(record.Append(MoneyLine("prize", 1500, 1, MoneyOutcome::Confirmed, "answer")), 0);
    }

    SResult result = Report(scratch, "--out '" + scratch.File("out") + "' '" + variable + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, scratch.File("out") + "/cabinet.html\n");
    std::string page = ReadTextFile(scratch.File("out/cabinet.html"));
    ASSERT_FALSE(page.empty());

    SJournalFile journal;
    std::string error;
    std::vector<uint8_t> bytes = Bytes(variable + "/Journal.dat");
    ASSERT_EQ(ParseJournalFile(bytes.data(), bytes.size(), journal, error), JOURNAL_PARSED) << error;
    ASSERT_EQ(journal.elements.size(), 7u);
    for (const SJournalElement& element : journal.elements)
        for (size_t i = 0; i < element.entries.size(); ++i)
        {
            std::string key = "journal/" + element.name + (i ? "/" + element.entries[i].tag : "");
            EXPECT_NE(At(page, Cell(key, Grouped(std::to_string(element.entries[i].value)))),
                      std::string::npos)
                << key << " = " << element.entries[i].value;
        }

    static float settings[kMeterValueCount];
    bytes = Bytes(variable + "/GameSettings.dat");
    ASSERT_EQ(ParseGameSettings(bytes.data(), bytes.size(), settings, error), SETTINGS_ACCEPTED) << error;
    char main[32];
    std::snprintf(main, sizeof main, "%.2f", settings[0]);
    EXPECT_NE(At(page, Cell("meter/0/Main/value", Grouped(main) + " p")), std::string::npos) << main;
    int32_t band = BandForValue(payoutMeters.groups[0].meters[0], settings[0]);
    EXPECT_NE(At(page, Cell("meter/0/Main/band", std::to_string(band))), std::string::npos);
    EXPECT_NE(At(page, Cell("price/0/priceOfPlay", "\u00a31.00")), std::string::npos);
    EXPECT_NE(At(page, "aria-label=\"Payout meter Main: its bands and where it stands\""), std::string::npos);

    std::vector<SHighScoreEntry> entries;
    bytes = Bytes(variable + "/HighScores.dat");
    ASSERT_TRUE(ParseHighScores(bytes.data(), bytes.size(), entries, error)) << error;
    ASSERT_FALSE(entries.empty());
    size_t from = At(page, "id=\"fame\"");
    for (const SHighScoreEntry& entry : entries)
    {
        from = At(page,
                  "<td class=\"name\">" + entry.name + "</td><td class=\"num score\">" +
                      Grouped(std::to_string(entry.score)) + "</td>",
                  from);
        ASSERT_NE(from, std::string::npos) << entry.name << " " << entry.score << " missing or out of order";
    }

    // the open stake (line 2) stands above the record and is marked where the record lists it
    size_t money = At(page, "id=\"money\"");
    size_t open = At(page, "id=\"money-open\"", money);
    size_t everyLine = At(page, "Every line, newest first", money);
    ASSERT_NE(open, std::string::npos);
    EXPECT_LT(open, everyLine);
    EXPECT_NE(At(page, "<a href=\"#money-2\">2</a>", open), std::string::npos);
    EXPECT_LT(At(page, "<a href=\"#money-2\">2</a>", open), everyLine);
    EXPECT_NE(At(page, "<tr id=\"money-2\" class=\"open-item\""), std::string::npos);
    EXPECT_NE(At(page, "<tr id=\"money-1\" data-line"), std::string::npos);
    EXPECT_LT(At(page, "id=\"money-3\""), At(page, "id=\"money-1\"")); // newest first

    // the journal's twenty games against the history's last game and the record's one stake taken
    EXPECT_NE(At(page, "data-key=\"agree/games\">agree<"), std::string::npos);
    EXPECT_NE(At(page, "data-key=\"agree/stakes\" class=\"alert\">DIFFER<"), std::string::npos);
    EXPECT_NE(At(page, "The records differ in 1 check<"), std::string::npos);

    // games 20 down to 11, in that order, and no older one
    size_t previous = At(page, "id=\"games\"");
    for (int game = 20; game >= 11; --game)
    {
        size_t here = At(page, "<section class=\"game\" id=\"game-" + std::to_string(game) + "\"");
        ASSERT_NE(here, std::string::npos) << "game " << game;
        EXPECT_GT(here, previous) << "game " << game << " out of order";
        previous = here;
    }
    EXPECT_EQ(At(page, "id=\"game-10\""), std::string::npos);

    // the first hand of game 20 as the history has it: both seats' cards and the board as cards
    std::vector<SHistoryLine> lines;
    ASSERT_TRUE(ReadHandHistory(variable + "/HandHistory.jsonl", lines));
    const SHandRecord* hand = nullptr;
    for (const SHistoryLine& line : lines)
        if (!line.isGame && line.hand.game == 20 && line.hand.hand == 1)
            hand = &line.hand;
    ASSERT_NE(hand, nullptr);
    size_t shown = At(page, "id=\"game-20-hand-1\"");
    size_t end = At(page, "</div>", shown);
    ASSERT_NE(shown, std::string::npos);
    std::string handPage = page.substr(shown, end - shown);
    for (const std::vector<CardCode>* cards : {&hand->cards[0], &hand->cards[1], &hand->board})
        for (CardCode card : *cards)
        {
            bool red = CardSuit(card) == 1 || CardSuit(card) == 2;
            EXPECT_NE(At(handPage, std::string("class=\"card") + (red ? " red" : "") + "\" data-card=\"" +
                                       CardText(card) + "\">"),
                      std::string::npos)
                << CardText(card);
        }
    EXPECT_NE(At(handPage, "wins the pot of " + Grouped(std::to_string(hand->pot)) + " chips"),
              std::string::npos)
        << handPage;
}

// Player input and anything else read from a file reaches the page escaped; a game without its
// closing line (the power went) still shows its hands.
TEST(AdminReport, EscapesEveryTextReadFromAFile)
{
    CScratchFolder scratch;
    const std::string hostile = "<script>alert('x')</script>&\"'\xE9";
    const std::string escaped = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;&#39;&#233;";
    std::filesystem::create_directories(scratch.File("variable"));

    SHighScoreEntry entry{hostile, {2027, 1, 1, 4, 12, 0, 0, 0}, 900, {}, 0};
    ASSERT_TRUE(WriteFileSafely(scratch.File("variable/HighScores.dat"), ComposeHighScores({&entry})));

    SHandRecord h;
    h.game = 7;
    h.hand = 1;
    h.opponent = hostile;
    h.cards[0] = {Card("Ah"), Card("Ts")};
    h.cards[1] = {Card("2c"), Card("2d")};
    h.actions = {{STREET_PREFLOP, 1, "SB", 100, false}, {STREET_PREFLOP, 0, "FOLD", 0, true}};
    h.winner = 1;
    h.pot = 100;
    h.ended = "fold";
    h.hands[0] = "<b>Pair</b>";
    SHandRecord unfinished = h;
    unfinished.game = 8;
    std::string history = FormatHandLine(h) + "\n" +
                          FormatGameLine(SGameRecord{7, hostile, 0, 250, false, 10, "lost"}) + "\n" +
                          FormatHandLine(unfinished) + "\n";
    ASSERT_TRUE(WriteTextFile(scratch.File("variable/HandHistory.jsonl"), history));

    // the record is JSON and holds UTF-8 only
    const std::string hostileText = hostile.substr(0, hostile.size() - 1);
    SMoneyLine line = MoneyLine("stake", 100, 7, MoneyOutcome::Confirmed, hostileText);
    line.number = 1;
    line.time = hostileText;
    ASSERT_TRUE(WriteTextFile(scratch.File("variable/MoneyRecord.jsonl"), FormatMoneyLine(line) + "\n"));

    SResult result = Report(scratch, ""); // report/ from variable/ of the current folder
    ASSERT_EQ(result.status, 0) << result.err;
    std::string page = ReadTextFile(scratch.File("report/cabinet.html"));
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(At(page, "<script"), std::string::npos);
    EXPECT_EQ(At(page, "\xE9"), std::string::npos); // a byte that is no UTF-8 never reaches the page
    EXPECT_NE(At(page, "<td class=\"name\">" + escaped + "</td>"), std::string::npos);
    // the hand history is JSON and holds UTF-8 only: its writer puts U+FFFD for the stray byte
    const std::string escapedInHistory = escaped.substr(0, escaped.size() - 6) + "&#65533;";
    EXPECT_NE(At(page, "against " + escapedInHistory + "</h4>"), std::string::npos);
    EXPECT_NE(At(page, "<p class=\"gameend\">" + escapedInHistory + " lost"), std::string::npos);
    EXPECT_NE(At(page, "<td>&lt;b&gt;Pair&lt;/b&gt;</td>"), std::string::npos);
    size_t money = At(page, "id=\"money-1\"");
    ASSERT_NE(money, std::string::npos);
    const std::string escapedText = escaped.substr(0, escaped.size() - 6);
    EXPECT_NE(At(page, "<td>" + escapedText + "</td><td class=\"num\">7</td>", money),
              std::string::npos);                                                       // time
    EXPECT_NE(At(page, "<td>" + escapedText + "</td></tr>", money), std::string::npos); // how

    // the unpaid prize of game 7 is marked; game 8 (no closing line) comes first and says so
    EXPECT_NE(At(page, "\u00a32.50</span> <strong class=\"alert\">(payment not confirmed)"),
              std::string::npos);
    size_t game8 = At(page, "id=\"game-8\"");
    ASSERT_NE(game8, std::string::npos);
    EXPECT_LT(game8, At(page, "id=\"game-7\""));
    EXPECT_NE(At(page, "No closing line", game8), std::string::npos);
    EXPECT_LT(At(page, "No closing line", game8), At(page, "id=\"game-7\""));
}

// A folder with files missing or damaged: each section says what it found, the page is written,
// and the command fails only when nothing at all could be read.
TEST(AdminReport, NamesMissingAndDamagedFilesOnThePage)
{
    struct SCase
    {
        const char* name;
        const char* file;              // written into the variable folder ("" none)
        std::string contents;          // its bytes
        int status;                    // the command's exit status
        std::vector<std::string> said; // on the page
    };
    const std::vector<SCase> cases = {
        {"nothing at all",
         "",
         "",
         1,
         {"No <code>Journal.dat</code>", "No <code>GameSettings.dat</code>", "No <code>HighScores.dat</code>",
          "No <code>MoneyRecord.jsonl</code>", "No hand history"}},
        {"a foreign journal",
         "Journal.dat",
         std::string(200, 'x'),
         1,
         {"<code>Journal.dat</code> is not a journal of this game"}},
        {"a hall of fame cut short",
         "HighScores.dat",
         std::string("\x02\0\0\0\x03\0\0\0ANN", 11),
         1,
         {"<code>HighScores.dat</code> is damaged"}},
        {"a torn history",
         "HandHistory.jsonl",
         "{\"type\":\"hand\",\"ga",
         0,
         {"1 line of the history could not be read", "The history holds no games yet"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CScratchFolder scratch;
        std::filesystem::create_directories(scratch.File("variable"));
        if (*c.file)
        {
            ASSERT_TRUE(WriteTextFile(scratch.File(std::string("variable/") + c.file), c.contents));
        }
        SResult result =
            Report(scratch, "--out '" + scratch.File("page") + "' '" + scratch.File("variable") + "'");
        EXPECT_EQ(result.status, c.status) << result.err;
        std::string page = ReadTextFile(scratch.File("page/cabinet.html"));
        ASSERT_FALSE(page.empty());
        EXPECT_NE(At(page, "</html>"), std::string::npos);
        for (const std::string& text : c.said)
            EXPECT_NE(At(page, text), std::string::npos) << text;
        if (c.status == 1)
        {
            EXPECT_NE(At(result.err, "nothing could be read"), std::string::npos) << result.err;
        }
    }

    // journals set aside by the game are named in its section, a temporary left by a power cut is not
    CScratchFolder scratch;
    std::filesystem::create_directories(scratch.File("variable"));
    ASSERT_TRUE(WriteTextFile(scratch.File("variable/Journal.dat.damaged"), "x"));
    ASSERT_TRUE(WriteTextFile(scratch.File("variable/Journal.dat.foreign.1"), "x"));
    ASSERT_TRUE(WriteTextFile(scratch.File("variable/Journal.dat.tmp"), "x"));
    ASSERT_EQ(Report(scratch, "").status, 1);
    std::string page = ReadTextFile(scratch.File("report/cabinet.html"));
    EXPECT_NE(At(page, "<code>Journal.dat.damaged</code> <code>Journal.dat.foreign.1</code>."),
              std::string::npos);
    EXPECT_EQ(At(page, "Journal.dat.tmp"), std::string::npos);
}

// A long record: the newest thousand lines and the line of an old open item are listed, the rest
// counted, and the totals still cover every line.
TEST(AdminReport, ListsTheNewestMoneyLinesAndEveryOpenOne)
{
    CScratchFolder scratch;
    std::filesystem::create_directories(scratch.File("variable"));
    std::string record;
    for (int64_t n = 1; n <= 1005; ++n)
    {
        SMoneyLine line =
            MoneyLine("stake", 100, n, n == 2 ? MoneyOutcome::Unresolved : MoneyOutcome::Confirmed, "");
        line.number = n;
        line.time = "2027-01-04 12:00:00";
        record += FormatMoneyLine(line) + "\n";
    }
    ASSERT_TRUE(WriteTextFile(scratch.File("variable/MoneyRecord.jsonl"), record));
    ASSERT_EQ(Report(scratch, "").status, 0);
    std::string page = ReadTextFile(scratch.File("report/cabinet.html"));
    EXPECT_NE(At(page, "5 older lines are left out"), std::string::npos);
    EXPECT_NE(At(page, "<tr id=\"money-6\""), std::string::npos);
    EXPECT_EQ(At(page, "<tr id=\"money-5\""), std::string::npos);
    EXPECT_EQ(At(page, "<tr id=\"money-1\""), std::string::npos);
    EXPECT_NE(At(page, "<tr id=\"money-2\" class=\"open-item\""), std::string::npos);
    EXPECT_NE(
        At(page, "<td>stake confirmed</td><td class=\"num\">1004</td><td class=\"num\">\u00a31,004.00</td>"),
        std::string::npos);
}

// A save the disk refused reaches the operator as the one error-log line of its streak: the page
// lists those lines, newest first, and says so at the top; other log lines stay off it.
TEST(AdminReport, ListsTheSavesTheDiskRefused)
{
    CScratchFolder scratch;
    std::filesystem::create_directories(scratch.File("variable/output"));
    ASSERT_TRUE(WriteTextFile(scratch.File("variable/Journal.dat"), ""));
    Report(scratch, "");
    std::string page = ReadTextFile(scratch.File("report/cabinet.html"));
    EXPECT_NE(At(page, "No <code>output/error.txt</code>"), std::string::npos);

    ASSERT_TRUE(
        WriteTextFile(scratch.File("variable/output/error.txt"),
                      "10:00:00 4/1/27 [ CPlatformCommunicationProtocols ] Stake of 100 pence taken\n"
                      "10:01:00 4/1/27 [ CJournal ] Failed to save <Journal.dat>; the old file is kept; "
                      "no stake is taken until it is saved\r\n"
                      "10:02:00 4/1/27 [ CEng ] Ending with files not saved: GameSettings.dat\n"));
    Report(scratch, "");
    page = ReadTextFile(scratch.File("report/cabinet.html"));
    EXPECT_NE(At(page, "Saves the disk refused: 2"), std::string::npos);
    size_t newest =
        At(page, "<code>10:02:00 4/1/27 [ CEng ] Ending with files not saved: GameSettings.dat</code>");
    size_t older = At(page, "<code>10:01:00 4/1/27 [ CJournal ] Failed to save &lt;Journal.dat&gt;");
    ASSERT_NE(newest, std::string::npos);
    ASSERT_NE(older, std::string::npos);
    EXPECT_LT(newest, older);
    EXPECT_EQ(At(page, "Stake of 100 pence taken"), std::string::npos);

    ASSERT_TRUE(
        WriteTextFile(scratch.File("variable/output/error.txt"), "10:00:00 4/1/27 [ CEng ] started\n"));
    Report(scratch, "");
    page = ReadTextFile(scratch.File("report/cabinet.html"));
    EXPECT_NE(At(page, "No failed save in"), std::string::npos);
    EXPECT_EQ(At(page, "Saves the disk refused"), std::string::npos);
}

TEST(AdminReport, RefusesAWrongCommandLine)
{
    CScratchFolder scratch;
    for (const char* arguments : {"--games 0", "--games x", "--out", "--colour", "a b"})
    {
        SResult result = Report(scratch, arguments);
        EXPECT_EQ(result.status, 2) << arguments;
        EXPECT_NE(At(result.err, "usage: tidewick-admin report"), std::string::npos) << arguments;
    }
    EXPECT_FALSE(FileExists(scratch.File("report/cabinet.html")));
    SResult help = Report(scratch, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(At(help.out, "#game-1234"), std::string::npos);
    EXPECT_NE(At(RunCommand(scratch, "'" + kAdmin + "' --help").out, "report "), std::string::npos);
    // an output folder that cannot be made
    ASSERT_TRUE(WriteTextFile(scratch.File("file"), "x"));
    EXPECT_EQ(Report(scratch, "--out '" + scratch.File("file") + "/sub'").status, 1);
}
