// tidewick-sim: plays N whole paid games with the game's own code — the paid-game steps of the game
// loop (journal, charge, the match, the saves), the table with its opponent, ladder, prize and hall
// of fame — headless on the virtual clock, against the stand-alone arithmetic or the platform
// simulator, with bots pressing the table's buttons. Then it reconciles the money and writes the
// report. It starts up with the game's own start-up steps (game/Engine.h), headless. A run of
// several cabinets plays each in a child process of its own (SimCabinets.cpp).
#include "tools/sim/Sim.h"

#include "app/EngineCore.h"
#include "app/Inputs.h"
#include "app/SafeFile.h"
#include "app/SavedVariables.h"
#include "app/UnsavedFiles.h"
#include "app/VideoDevice.h"
#include "cabinet/GameSettings.h"
#include "cabinet/HandHistory.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/Journal.h"
#include "cabinet/MoneyRecord.h"
#include "cabinet/PayoutMeters.h"
#include "cabinet/PlatformLink.h"
#include "game/Engine.h"
#include "game/GameLoop.h"
#include "platform/Clock.h"
#include "poker/GameState.h"
#include "game/HandHistoryLines.h"
#include "poker/TableState.h"
#include "tools/support/ShellProcess.h"
#include "tools/support/TableDriver.h"

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

std::string ShellProgramPath();

namespace
{

const char* kUsage =
    "usage: tidewick-sim --games N --seed S --player KIND --out DIR [options]\n"
    "       tidewick-sim merge OUT DIR...\n"
    "\n"
    "The Tidewick payout lab. Plays N whole paid games with the game's own code, headless on the\n"
    "virtual clock, a bot pressing the table's buttons, and reports what the payout control paid\n"
    "back. DIR receives the game's variable folder (DIR/variable: journal, meters, high scores, hand\n"
    "history, money record, output/error.txt), the report (report.txt, report.json, report.html\n"
    "with its chart data in charts/, payout.png) and, against the simulator, money-outcomes.txt: how\n"
    "every stake and prize ended under the faults met on its way.\n"
    "\n"
    "  --games N            paid games to play (1 or more)\n"
    "  --seed S             seed of the game's generator and of the bot (0 to 4294967295)\n"
    "  --player KIND        idle, random, caller, tight or strong\n"
    "  --out DIR            output folder (created; not one holding an earlier run)\n"
    "  --platform DIALECT   local (stand-alone arithmetic, the default), pipe, comma or line: the\n"
    "                       platform simulator tidewick-shell, started as a child on free ports\n"
    "  --price PENCE        price of play, as the user option PRICEOFPLAY sets it\n"
    "  --payout PERCENT     payout percentage, as the user option PAYOUTPERCENTAGE sets it\n"
    "  --settings FILE      start from this GameSettings.dat (fresh meters otherwise)\n"
    "  --faults SEED:RATE   passed to tidewick-shell: platform faults at that share of exchanges\n"
    "  --fault-kinds LIST   passed to tidewick-shell: the fault kinds drawn (default all)\n"
    "  --reply-timeout MS   the link's reply time-out (20000 in the product; default here 400)\n"
    "  --durable            flush every file to the disk as the cabinet does (slower)\n"
    "  --cabinets C         play as C cabinets (default 1), N games each: every cabinet has its own\n"
    "                       folder DIR/cabinet-K (K from 0) with its variable folder, meters and report,\n"
    "                       and plays with the seed S + 2654435761 K (mod 2^32) (its simulator's\n"
    "                       --faults seed likewise); DIR's report is over all of them, with the\n"
    "                       payout per cabinet. C = 1 plays in DIR itself, as without the option\n"
    "  --jobs J             cabinets played side by side, one process each (default: the machine's\n"
    "                       cores); the result is the same for every J\n"
    "  --shard K/N          play only the K-th of N parts of the cabinets (K from 1; cabinets\n"
    "                       C(K-1)/N up to C K/N, rounded down); DIR gets their cabinet-K folders and\n"
    "                       a report over them. merge combines the parts\n"
    "  --help               this text\n"
    "\n"
    "merge OUT DIR... combines the cabinet-K folders of the shard folders DIR (every cabinet of the\n"
    "run exactly once) into OUT/report.txt, report.json, report.html and payout.png: the same report as\n"
    "the unsharded run of the same seed and cabinets, but for the wall time, which is the sum of the\n"
    "cabinets' own.\n"
    "\n"
    "A stake or prize the link leaves unresolved is waited for as the menu would; one still open\n"
    "then is settled from the simulator's ledger the way an operator would (tidewick-admin money\n"
    "resolve), and the game answers it.\n"
    "\n"
    "Exit status: 0 when the ledger, the money record, the journal, the meter Main and the hand\n"
    "history agree and no game got stuck; 1 otherwise; 2 for bad arguments.\n";

struct SOptions
{
    int32_t games = 0;
    uint32_t seed = 1;
    EPlayerKind player = PLAYER_IDLE;
    bool havePlayer = false, haveSeed = false;
    std::string out;
    std::string platform = "local";
    std::string price, payout, settings, faults, faultKinds;
    int32_t replyTimeoutMs = 400;
    bool durable = false;
    int32_t cabinets = 1;
    int32_t jobs = 0;                  // 0: the machine's cores
    int32_t shardPart = 0, shards = 0; // --shard K/N; 0 when not given
};

// Accepts the text only as one complete decimal number within low to high. Empty text fails on its
// first character, "12x" fails because the parse stops at the x, and a number too big for long
// long fails through errno. On failure value keeps what it had.
bool ParseWhole(const char* text, int64_t low, int64_t high, int64_t& value)
{
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (!*text || *end || errno || v < low || v > high)
        return false;
    value = v;
    return true;
}

// 0: go on; 1: help; 2: bad arguments (message printed).
int ParseArguments(int argc, char** argv, SOptions& o)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string option = argv[i];
        if (option == "--help" || option == "-h")
            return 1;
        if (option == "--durable")
        {
            o.durable = true;
            continue;
        }
        if (i + 1 >= argc)
        {
            std::fprintf(stderr, "tidewick-sim: %s needs a value (try --help)\n", argv[i]);
            return 2;
        }
        const char* value = argv[++i];
        int64_t number = 0;
        bool ok = true;
        if (option == "--games")
            ok = ParseWhole(value, 1, 100000000, number), o.games = int32_t(number);
        else if (option == "--seed")
            ok = ParseWhole(value, 0, UINT32_MAX, number), o.seed = uint32_t(number), o.haveSeed = true;
        else if (option == "--player")
            ok = ParsePlayerKind(value, o.player), o.havePlayer = true;
        else if (option == "--out")
            ok = *value != 0, o.out = value;
        else if (option == "--platform")
            ok = !std::strcmp(value, "local") || !std::strcmp(value, "pipe") ||
                 !std::strcmp(value, "comma") || !std::strcmp(value, "line"),
            o.platform = value;
        else if (option == "--price")
            ok = ParseWhole(value, 1, 1000000, number), o.price = value;
        else if (option == "--payout")
        {
            char* end = nullptr;
            double p = std::strtod(value, &end);
            ok = *value && !*end && p >= 0 && p <= 100, o.payout = value;
        }
        else if (option == "--settings")
            ok = std::filesystem::is_regular_file(value), o.settings = value;
        else if (option == "--fault-kinds")
            o.faultKinds = value, ok = value[0] != '\0';
        else if (option == "--faults")
        {
            unsigned s = 0;
            double r = -1;
            char tail = 0;
            ok = std::sscanf(value, "%u:%lf%c", &s, &r, &tail) == 2 && r >= 0 && r <= 1, o.faults = value;
        }
        else if (option == "--cabinets")
            ok = ParseWhole(value, 1, 100000, number), o.cabinets = int32_t(number);
        else if (option == "--jobs")
            ok = ParseWhole(value, 1, 4096, number), o.jobs = int32_t(number);
        else if (option == "--shard")
        {
            int part = 0, parts = 0;
            char tail = 0;
            ok = std::sscanf(value, "%d/%d%c", &part, &parts, &tail) == 2 && parts >= 1 && part >= 1 &&
                 part <= parts;
            o.shardPart = part, o.shards = parts;
        }
        else if (option == "--reply-timeout")
            ok = ParseWhole(value, 1, 20000, number), o.replyTimeoutMs = int32_t(number);
        else
        {
            std::fprintf(stderr, "tidewick-sim: unknown option \"%s\" (try --help)\n", argv[i - 1]);
            return 2;
        }
        if (!ok)
        {
            std::fprintf(stderr, "tidewick-sim: bad value \"%s\" for %s (try --help)\n", value,
                         option.c_str());
            return 2;
        }
    }
    if (o.games <= 0 || !o.haveSeed || !o.havePlayer || o.out.empty())
    {
        std::fprintf(stderr, "tidewick-sim: --games, --seed, --player and --out are required (try --help)\n");
        return 2;
    }
    if (o.shards > o.cabinets)
    {
        std::fprintf(stderr, "tidewick-sim: --shard %d/%d: %d cabinets cannot make %d parts\n", o.shardPart,
                     o.shards, o.cabinets, o.shards);
        return 2;
    }
    if (!o.faults.empty() && o.platform == "local")
    {
        std::fprintf(stderr, "tidewick-sim: --faults needs --platform pipe, comma or line\n");
        return 2;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The bot at the table
// ---------------------------------------------------------------------------------------------
const char* const kButtonNames[6] = {"RAISE", "CHECK", "FOLD", "ALL IN", "CALL", "BET"};
// 25 steps a second for four hours gives 360000; the step after that marks the game as stuck.
const int64_t kFrameLimit = 25 * 60 * 60 * 4; // four game hours: a game this long is stuck

// The bot's state, kept in one global because the table hooks take no arguments. Main sets kind,
// random and bandSeconds once before the first game, and resets frames, stuck and chosen before
// each game. The generator is not reseeded between games, so one seed runs through the whole
// series of choices.
struct SSeatTable
{
    CTableDriver driver; // presses buttons by name through CInputs
    EPlayerKind kind = PLAYER_IDLE;
    std::mt19937 random;
    // Kept apart from other negative values: if ChoosePlayerButton answers with one of those,
    // BeforeStep presses nothing and does not ask again during that turn.
    int32_t chosen = -2; // the button chosen this turn; -2 none yet
    int64_t frames = 0;
    bool stuck = false;
    // Borrowed from the run in main, five entries long. It must be set before AfterFrame can run,
    // and the hooks must be gone before the run is.
    double* bandSeconds = nullptr;
} seat;

// Builds what the bot may know: its own cards, both stacks, the pot, the amount to call and the
// buttons on offer. The opponent's cards are left out. The player's seat holds the two hole cards
// first and the board after them, so a count of 5 gives a board of 3 taken from cards 2 to 4. With
// a count below 2 the hole cards mean nothing yet, which BeforeStep checks before it lets the bot
// choose.
SPlayerView ViewOfTable()
{
    const STableState& t = tableState;
    const SSeat& me = t.seats[SEAT_PLAYER];
    SPlayerView view;
    view.hole[0] = me.cards[0];
    view.hole[1] = me.cards[1];
    view.boardCount = me.count > 2 ? me.count - 2 : 0;
    for (int32_t i = 0; i < view.boardCount; ++i)
        view.board[i] = me.cards[2 + i];
    view.chips[0] = me.chips;
    view.chips[1] = t.seats[SEAT_OPPONENT].chips;
    view.pot = t.pot;
    view.toCall = t.toCall;
    // The index is shared by the table's buttons, this array and kButtonNames: the bot's answer is
    // an index that BeforeStep turns into a name, so all three must keep the same order.
    for (int32_t i = 0; i < 6; ++i)
        view.offered[i] = t.buttons[i].shown;
    return view;
}

// Stands in for the name entry of a real player. The name is cut to the size of the buffer, then
// put in capitals; the cast to unsigned char is needed because toupper is undefined for negative
// char values.
void EnterLabName()
{
    std::snprintf(gameState.playerName, sizeof gameState.playerName, "LAB%s", PlayerKindName(seat.kind));
    for (char* c = gameState.playerName; *c; ++c)
        *c = char(std::toupper(static_cast<unsigned char>(*c)));
}

// The bot's turn at the controls, run before each step of the table. It counts the step first, so
// the frame limit also holds for the idle player and the count can serve as the game's length in
// main.
void BeforeStep()
{
    if (++seat.frames > kFrameLimit)
    {
        // The game is not broken off here: the quit request lets the game's own code end it, and
        // main reads the stuck flag afterwards.
        seat.stuck = true;
        engineCore.quitRequested = true;
        return;
    }
    if (seat.kind == PLAYER_IDLE)
        return;
    const STableState& t = tableState;
    // The cut waits for a press that can land anywhere, so it needs no button and no decision from
    // the bot.
    if (t.state == TABLE_CUT && t.cutStep == 0)
    {
        seat.driver.PressAnywhere();
        return;
    }
    SPlayerView view = ViewOfTable();
    bool anyShown = false;
    for (bool shown : view.offered)
        anyShown = anyShown || shown;
    // Outside a turn that can be played the old choice is forgotten, which is what makes the next
    // turn ask the bot afresh.
    if (t.state != TABLE_PLAYER_TURN || !anyShown || t.seats[SEAT_PLAYER].count < 2)
    {
        seat.chosen = -2;
        return;
    }
    // The bot is asked once a turn and the answer is kept. Asking on each step would draw more
    // numbers from the generator and could change the button between two presses; this way the
    // same button is pressed again until the turn is over.
    if (seat.chosen == -2)
        seat.chosen = ChoosePlayerButton(seat.kind, view, seat.random);
    if (seat.chosen >= 0)
        seat.driver.Press(kButtonNames[seat.chosen]);
}

// Adds one frame of game time to the band "Main" is in now: 250 frames in band 2 add 10 seconds to
// entry 2. A band outside 0 to 4 is not counted, which also keeps the write inside the array.
void AfterFrame()
{
    int32_t band = payoutMeters.PayoutBand("Main");
    if (band >= 0 && band < 5)
        seat.bandSeconds[band] += 1.0 / 25.0;
}

// ---------------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------------
// The last game line of the hand history (read from its end: the file may have rotated).
bool LastGameLine(SGameRecord& game)
{
    FILE* file = std::fopen(HandHistoryPath().c_str(), "rb");
    if (!file)
        return false;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    // At most the last 8192 bytes are read, so the cost does not grow with the history: a file of
    // 10000 bytes is read from 1808. The last line has to fit in that tail to be parsed whole.
    long start = size > 8192 ? size - 8192 : 0;
    std::fseek(file, start, SEEK_SET);
    std::string tail(size_t(size - start), '\0');
    size_t got = std::fread(tail.data(), 1, tail.size(), file);
    std::fclose(file);
    tail.resize(got);
    // The closing newline has to go first, or the search for the last newline would find it and
    // leave an empty line.
    while (!tail.empty() && tail.back() == '\n')
        tail.pop_back();
    size_t from = tail.rfind('\n');
    SHistoryLine line;
    // Only the very last line is looked at. If something other than a game line was written after
    // the game, the answer is false and game is left as it was.
    if (!ParseHistoryLine(tail.substr(from == std::string::npos ? 0 : from + 1), line) || !line.isGame)
        return false;
    game = line.game;
    return true;
}

// The simulator's side of the money: its ledger (asked for with "status") and the faults it wrote
// to its audit log since the last look (among them the coins a "coin" fault inserted).
struct SLedgerWatch
{
    // Owned by main, and null in a stand-alone run, where main calls neither Held nor NewFaults.
    CShellProcess* shell = nullptr;
    // Byte position in shell.audit where the last look ended, so each call of NewFaults returns
    // only what was added since.
    long auditOffset = 0;

    // Gives credit and bank as one sum, so money that merely moves from one to the other does not
    // show as a difference. When the answer cannot be read it returns false and leaves held alone.
    bool Held(int64_t& held)
    {
        // the simulator also prints its money whenever a game changes it: those lines are
        // already waiting, so they are read away before the answer to "status"
        while (!shell->ReadLine(0).empty())
        {
        }
        shell->Command("status");
        int32_t credit = 0, bank = 0;
        if (std::sscanf(shell->ReadLine().c_str(), "credit %d bank %d", &credit, &bank) != 2)
            return false;
        held = int64_t(credit) + bank;
        return true;
    }

    // The fault kinds named since the last look, and the pence their coins added.
    std::vector<std::string> NewFaults(int64_t& coinPence)
    {
        std::vector<std::string> kinds;
        FILE* file = std::fopen("shell.audit", "rb");
        if (!file)
            return kinds;
        std::fseek(file, auditOffset, SEEK_SET);
        char buffer[1024];
        while (std::fgets(buffer, sizeof buffer, file))
        {
            std::string line = buffer;
            size_t at = line.find(" -- fault ");
            if (at == std::string::npos)
                continue;
            std::string text = line.substr(at + 10);
            int coin = 0;
            if (std::sscanf(text.c_str(), "coin %d", &coin) == 1)
                coinPence += coin;
            // the kind's name, spelt with spaces or hyphens; the details after it are left out
            for (char& c : text)
                c = c == '-' ? ' ' : c;
            std::string kind = "other";
            for (const char* name : {"drop before", "drop after", "delay", "garbage", "kill after stake",
                                     "kill", "refuse", "repeat", "split", "late", "coin"})
                if (text.rfind(name, 0) == 0)
                {
                    kind = name;
                    break;
                }
            kinds.push_back(kind);
        }
        auditOffset = std::ftell(file);
        std::fclose(file);
        return kinds;
    }
};

// Stakes and prizes seen from both sides. The lab holds what the ledger must hold after
// everything the game's records say moved, plus every coin inserted (its own and the faults');
// whenever no item is open, the ledger must hold exactly that. An item the link left open is
// waited for as the menu would (the link reads the money again once a second); one still open
// after the wait is settled by the lab the way an operator would, from the platform's own ledger,
// and the game answers that. Each outcome is counted under the faults met on its way.
struct SMoneyLab
{
    SSimRun* run = nullptr;
    SLedgerWatch* watch = nullptr;
    int64_t expectedHeld = 0; // pence the ledger must hold
    int64_t faultCoins = 0;   // pence the faults' coins added, all told
    int32_t graceMs = 3200;   // real time an open item is waited for before the lab settles it
    std::map<std::string, std::map<std::string, int32_t>> counts; // fault kind -> outcome -> count
    std::vector<std::string> pendingFaults; // faults met since the item's exchange began

    void TakeFaults()
    {
        int64_t coins = 0;
        for (const std::string& kind : watch->NewFaults(coins))
            pendingFaults.push_back(kind);
        faultCoins += coins;
        expectedHeld += coins;
    }

    void Count(const std::string& outcome)
    {
        if (pendingFaults.empty())
            ++counts["none"][outcome];
        for (const std::string& kind : pendingFaults)
            ++counts[kind][outcome];
        pendingFaults.clear();
    }

    void Difference(const std::string& text)
    {
        run->differences.push_back(text + " (unexplained)");
        ++run->unexplained;
    }

    // With no item open: the ledger against the records.
    void CheckLedger(const std::string& where)
    {
        TakeFaults();
        int64_t held = 0;
        if (!watch->Held(held))
            return Difference(where + ": the simulator gave no ledger status");
        if (held != expectedHeld)
        {
            std::string faults;
            for (const std::string& kind : pendingFaults)
                faults += (faults.empty() ? "" : ", ") + kind;
            Difference(where + ": the ledger holds " + std::to_string(held) + " pence, the records give " +
                       std::to_string(expectedHeld) + "; faults: " + (faults.empty() ? "none" : faults));
            expectedHeld = held; // one difference is listed once
        }
    }

    // The outcome of a stake or prize just asked for; `moved` money goes into the expectation.
    void Outcome(bool stake, int32_t pence, MoneyOutcome outcome, const std::string& where)
    {
        TakeFaults();
        if (MoneyMoved(outcome))
            expectedHeld += stake ? -pence : pence;
        if (outcome == MoneyOutcome::Unresolved)
        {
            WaitForOpenItems(where);
            return;
        }
        Count(MoneyOutcomeName(outcome));
        CheckLedger(where);
    }

    // Open items: the link is given the time the menu would give it, then the lab settles what is
    // left from the ledger (the expectation without the item against what the ledger holds).
    uint32_t protocol = 0;
    int32_t* restarts = nullptr;

    void WaitForOpenItems(const std::string& where)
    {
        const std::vector<SOpenMoneyItem> waiting = moneyRecord.OpenItems();
        auto start = std::chrono::steady_clock::now();
        while (moneyRecord.HasOpenItem() &&
               std::chrono::steady_clock::now() - start < std::chrono::milliseconds(graceMs))
        {
            Clock::SleepRealMs(50);
            Clock::AdvanceVirtualClockMs(1000);
            if (engineCore.quitRequested)
            {
                // the platform asked the game to end: the cabinet starts it again
                engineCore.quitRequested = false;
                ++*restarts;
                platformLink.Attach(protocol);
            }
            platformLink.CheckOpenItems();
        }
        TakeFaults();
        for (const SOpenMoneyItem& item : waiting)
        {
            bool stillOpen = false;
            for (const SOpenMoneyItem& open : moneyRecord.OpenItems())
                stillOpen = stillOpen || open.number == item.number;
            if (stillOpen)
                continue;
            // the link resolves an item only when the money shows it moved
            expectedHeld += item.stake ? -int64_t(item.pence) : int64_t(item.pence);
            Count("unresolved, then resolved by the link");
        }
        while (moneyRecord.HasOpenItem())
        {
            SOpenMoneyItem item = moneyRecord.OpenItems().front();
            int64_t held = 0;
            if (!watch->Held(held))
                return Difference(where + ": the simulator gave no ledger status for an open item");
            int64_t delta = held - expectedHeld;
            bool moved = delta == (item.stake ? -int64_t(item.pence) : int64_t(item.pence));
            if (!moved && delta != 0)
            {
                Count("left open");
                return Difference(
                    where + ": " + (item.stake ? "stake" : "prize") + " of " + std::to_string(item.pence) +
                    " pence (record line " + std::to_string(item.number) +
                    ") left open: the ledger moved by another amount, " + std::to_string(delta) + " pence");
            }
            std::string error;
            if (!AppendOperatorResolution(moneyRecord.Path(), item.number, moved, error))
                return Difference(where + ": " + error);
            moneyRecord.Refresh();
            if (moneyRecord.HasOpenItem() && moneyRecord.OpenItems().front().number == item.number)
                return Difference(where + ": the game did not answer the operator's line");
            if (moved)
                expectedHeld += item.stake ? -int64_t(item.pence) : int64_t(item.pence);
            Count(std::string("unresolved, then ") + (moved ? "taken" : "not taken") + " by the operator");
        }
        CheckLedger(where);
    }
};

// The total of a journal element as the file holds it (0 when missing), and the value of one tag.
int32_t FileTotal(const SJournalFile& file, const char* name, const char* tag = nullptr)
{
    for (const SJournalElement& element : file.elements)
        if (element.name.rfind(name, 0) == 0)
        {
            for (const SJournalEntry& entry : element.entries)
                if (tag ? entry.tag == tag : entry.tag.empty())
                    return entry.value;
            return 0;
        }
    return 0;
}

/*
==================
ReconcileKeptFiles

What the cabinet would start from after the run: every kept file read back from the disk and
compared with what the run played and what the game holds in memory. A record the disk lost (a
save that failed and was never made again, a line never written) is a difference, even when the
game's memory is right.
==================
*/
void ReconcileKeptFiles(SMoneyLab& lab, int32_t playsAtStart, const std::vector<SSimGame>& games,
                        const std::vector<int32_t>& played)
{
    const std::string folder = engineCore.GetVariableFolder();
    if (unsavedFiles.Any())
        lab.Difference("files not saved at the end: " + unsavedFiles.Names());
    std::vector<uint8_t> bytes;

    SJournalFile journalFile;
    std::string error;
    if (!ReadWholeFile(folder + "/Journal.dat", bytes) ||
        ParseJournalFile(bytes.data(), bytes.size(), journalFile, error) != JOURNAL_PARSED)
        lab.Difference("Journal.dat on the disk cannot be read" + (error.empty() ? "" : ": " + error));
    else
    {
        const int32_t plays = FileTotal(journalFile, "Total Game Plays") - playsAtStart;
        if (plays != int32_t(games.size()))
            lab.Difference("Journal.dat on the disk: " + std::to_string(plays) + " games counted, " +
                           std::to_string(games.size()) + " paid for");
        for (const SJournalElement& element : journal.Elements())
            for (const SJournalEntry& entry : element.entries)
            {
                const int32_t onDisk = FileTotal(journalFile, element.name.c_str(),
                                                 entry.tag.empty() ? nullptr : entry.tag.c_str());
                if (onDisk != entry.value)
                    lab.Difference("Journal.dat on the disk: \"" + element.name + "\" " + entry.tag + " is " +
                                   std::to_string(onDisk) + ", the game holds " +
                                   std::to_string(entry.value));
            }
    }

    float settings[kMeterValueCount];
    error.clear();
    if (!ReadWholeFile(folder + "/GameSettings.dat", bytes) ||
        ParseGameSettings(bytes.data(), bytes.size(), settings, error) != SETTINGS_ACCEPTED)
        lab.Difference("GameSettings.dat on the disk cannot be read" + (error.empty() ? "" : ": " + error));
    else
    {
        int differing = 0;
        for (int i = 0; i < kMeterValueCount; ++i)
            differing += settings[i] != payoutMeters.values[i];
        if (differing)
            lab.Difference("GameSettings.dat on the disk: " + std::to_string(differing) +
                           " payout meter values differ from the game's");
    }

    std::vector<SHighScoreEntry> entries;
    error.clear();
    if (!ReadWholeFile(folder + "/HighScores.dat", bytes) ||
        !ParseHighScores(bytes.data(), bytes.size(), entries, error))
        lab.Difference("HighScores.dat on the disk cannot be read" + (error.empty() ? "" : ": " + error));
    else
    {
        bool same = entries.size() == highScoreTable.Count();
        for (size_t i = 0; same && i < entries.size(); ++i)
        {
            const SHighScoreEntry* held = highScoreTable.EntryAt(int(i));
            same = held && held->name == entries[i].name && held->score == entries[i].score;
        }
        if (!same)
            lab.Difference("HighScores.dat on the disk differs from the hall of fame the game shows");
    }

    // every game of the run that was played has exactly one closing line, older file first; the
    // history keeps one older file, so once it has rolled over, games before the first one the
    // older file holds are gone by design (that first game's closing line, its last, is kept)
    std::map<int64_t, int32_t> gameLines;
    int64_t firstKept = 0;
    for (const std::string& path : {OlderHandHistoryPath(), HandHistoryPath()})
    {
        std::vector<SHistoryLine> lines;
        if (!ReadHandHistory(path, lines))
            continue;
        if (path == OlderHandHistoryPath() && !lines.empty())
            firstKept = lines.front().isGame ? lines.front().game.game : lines.front().hand.game;
        for (const SHistoryLine& line : lines)
            if (line.isGame && line.game.game > playsAtStart)
                ++gameLines[line.game.game];
    }
    for (int32_t number : played)
    {
        if (number < firstKept)
            continue;
        auto found = gameLines.find(number);
        const int32_t count = found == gameLines.end() ? 0 : found->second;
        if (count != 1)
            lab.Difference("HandHistory.jsonl on the disk: game " + std::to_string(number) + " has " +
                           std::to_string(count) + " closing lines");
        if (found != gameLines.end())
            gameLines.erase(found);
    }
    for (const auto& [number, count] : gameLines)
        lab.Difference("HandHistory.jsonl on the disk: a closing line for game " + std::to_string(number) +
                       ", which the run did not play");
}

} // namespace

// Durability of the game's files: the cabinet flushes every write to the disk; the lab, which
// measures money and not power cuts, skips the flush unless --durable is given. The files and
// their format are the same; the lab syncs once at the end.
static bool durableWrites = false;
extern "C" int fsync(int fd)
{
    if (!durableWrites)
        return 0;
    // the next definition: the C library's, or that of a library preloaded to make the disk fail
    static int (*next)(int) = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return next ? next(fd) : int(syscall(SYS_fsync, fd));
}

// Expects the simulator beside the lab's own program, whatever the working folder is. If the link
// cannot be read, the path is empty and the bare name "tidewick-shell" remains.
std::string ShellProgramPath()
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / "tidewick-shell").string();
}

namespace
{

// The platform protocol of --platform: 0 stand-alone, 1 pipe, 3 comma, 5 line.
uint32_t ProtocolOf(const std::string& platform)
{
    return platform == "local" ? 0 : platform == "comma" ? 3 : platform == "line" ? 5 : 1;
}

// The platform simulator as a child in the cabinet's folder, on free ports, the link pointed at
// them. Null, with a message, when it does not start.
std::unique_ptr<CShellProcess> StartSimulator(const SOptions& o)
{
    std::vector<std::string> arguments = {"--dialect",      o.platform == "comma" ? "comma" : "pipe",
                                          "--port",         "0",
                                          "--line-port",    "0",
                                          "--ledger",       "shell.ledger",
                                          "--audit",        "shell.audit",
                                          "--endpoint-dir", std::filesystem::absolute("endpoints").string(),
                                          "--no-cursor"};
    if (!o.faults.empty())
        arguments.insert(arguments.end(),
                         {"--faults", o.faults, "--fault-delay", std::to_string(2 * o.replyTimeoutMs)});
    if (!o.faultKinds.empty())
        arguments.insert(arguments.end(), {"--fault-kinds", o.faultKinds});
    std::error_code error;
    std::filesystem::remove("shell.ledger", error);
    auto shell = std::make_unique<CShellProcess>(ShellProgramPath(), arguments);
    if (!shell->WaitReady())
    {
        std::fprintf(stderr, "tidewick-sim: the platform simulator %s did not start\n",
                     ShellProgramPath().c_str());
        return nullptr;
    }
    CPlatformCommunicationProtocols::SetPortsForTests(shell->port, shell->linePort);
    CPlatformCommunicationProtocols::SetReplyTimeoutForTests(o.replyTimeoutMs);
    return shell;
}

} // namespace

// Plays one cabinet's games in o.out: the lab's whole run for one cabinet. With a tag it also
// leaves cabinet.txt there for the combined report.
int PlayCabinet(const SOptions& o, const SCabinetTag* tag)
{
    std::error_code error;
    std::filesystem::create_directories(o.out + "/variable", error);
    std::string settingsSource = o.settings.empty() ? "" : std::filesystem::absolute(o.settings).string();
    if (error || chdir(o.out.c_str()) != 0)
    {
        std::fprintf(stderr, "tidewick-sim: cannot use the output folder %s\n", o.out.c_str());
        return 2;
    }
    // the game's services wired as the engine run wires them; the variable folder is the one the
    // platform gives, "variable" in DIR
    ConnectEngineServices();
    if (!settingsSource.empty())
        std::filesystem::copy_file(settingsSource, "variable/GameSettings.dat",
                                   std::filesystem::copy_options::overwrite_existing, error);

    // The platform: the stand-alone arithmetic, or the simulator as a child on free ports.
    uint32_t protocol = ProtocolOf(o.platform);
    std::unique_ptr<CShellProcess> shell;
    if (protocol != 0 && !(shell = StartSimulator(o)))
        return 1;
    // The engine run's and the game start's steps, headless: no devices, media or scene, the
    // virtual clock, the seed given; the price and payout as the user file sets them.
    if (!ConnectPlatform(protocol))
    {
        std::fprintf(stderr, "tidewick-sim: cannot attach to the platform (%s)\n", o.platform.c_str());
        return 1;
    }
    Clock::UseVirtualClock(true);
    engineCore.SetRandomSeed(o.seed);
    LoadKeptFiles();
    LoadHallOfFame();
    ApplyPriceList(o.price.empty() ? nullptr : o.price.c_str(), payoutMeters.PriceGroupCount(),
                   ApplyPriceOfPlayToken);
    ApplyPriceList(o.payout.empty() ? nullptr : o.payout.c_str(), payoutMeters.PriceGroupCount(),
                   ApplyPayoutPercentageToken);
    // Stand-alone: the link holds no coins, so the lab holds the credit and bank and applies the
    // link's own stake arithmetic to them.
    int32_t localCredit = 0, localBank = 0;
    if (protocol == 0)
        payoutMeters.payIntoBank = [&localBank](int32_t pence)
        {
            localBank += pence;
            return MoneyOutcome::Confirmed;
        };

    videoDevice.AbandonFrame();
    videoDevice.SetFrameRate(25);
    inputs.Flush();
    ClearGameState();

    SSimRun run;
    run.player = PlayerKindName(o.player);
    run.platform = o.platform;
    run.price = payoutMeters.PriceOfPlay(0);
    run.payoutPercent = payoutMeters.PayoutPercentage(0);
    run.seed = o.seed;
    run.mainAtStart = payoutMeters.MeterValue("Main");
    seat.kind = o.player;
    seat.random.seed(o.seed);
    seat.bandSeconds = run.bandSeconds;
    tableHooks.enterName = EnterLabName;
    tableHooks.beforeStep = BeforeStep;
    tableHooks.afterFrame = AfterFrame;

    const int32_t price = run.price;
    const float kMainFloor = payoutMeters.groups[0].meters[0].minimum;
    run.mainFloor = kMainFloor;
    const float charge = std::fabs((float(price) / 100.0f) * ((run.payoutPercent / 100.0f) * 100.0f));
    int64_t coins = 0;
    int32_t playsAtStart = journal.Total("Total Game Plays");
    int32_t unpaidAtStart = journal.TagValue("Cash", "Unpaid Prizes");
    int32_t restarts = 0;
    SLedgerWatch watch;
    watch.shell = shell.get();
    auto started = std::chrono::steady_clock::now();

    SMoneyLab lab;
    lab.run = &run;
    lab.watch = &watch;
    lab.protocol = protocol;
    lab.restarts = &restarts;
    lab.graceMs = 8 * o.replyTimeoutMs;
    if (shell)
        lab.CheckLedger("start"); // the expectation starts from the ledger as it is
    // a prize told later: the meters learn it as the game wired them to, and so does the lab (-1
    // while none was told)
    static int prizeTold = -1;
    static std::function<void(int32_t, bool)> gameResolved;
    gameResolved = moneyRecord.onPrizeResolved;
    moneyRecord.onPrizeResolved = [](int32_t pence, bool paid)
    {
        gameResolved(pence, paid);
        prizeTold = paid ? 1 : 0;
    };
    int64_t unpaid = 0;               // prizes finally not paid, pence
    std::vector<int32_t> playedGames; // the games that reached the table, by number

    RunCountedLoop(
        [&]()
        {
            for (int32_t g = 0; g < o.games; ++g)
            {
                // PLAY on the menu: a game owed is played at once; otherwise credit plus bank must cover
                // the price and the platform take the stake.
                bool staked = false;
                bool owed = false;
                for (int attempt = 0; attempt < 5 && !staked; ++attempt)
                {
                    // as on the menu: no stake while a kept file holds what the disk has not taken
                    unsavedFiles.Retry(true);
                    if (unsavedFiles.Any())
                    {
                        run.differences.push_back("stake " + std::to_string(g + 1) +
                                                  " refused: not saved: " + unsavedFiles.Names());
                        break;
                    }
                    if (protocol == 0)
                    {
                        if (localCredit + localBank < price)
                            localCredit += price, coins += price;
                        CPlatformCommunicationProtocols::ApplyLocalStake(localCredit, localBank, price);
                        staked = true;
                        break;
                    }
                    if (engineCore.quitRequested)
                    {
                        // the platform asked the game to end: the cabinet starts it again (a dropped
                        // connection needs no restart: the link opens it again itself)
                        engineCore.quitRequested = false;
                        ++restarts;
                        platformLink.Attach(protocol);
                    }
                    if (moneyRecord.OwedGames() > 0)
                    {
                        moneyRecord.PlayOwedGame();
                        staked = owed = true;
                        break;
                    }
                    if (moneyRecord.HasOpenItem())
                        lab.WaitForOpenItems("before stake " + std::to_string(g + 1));
                    int32_t credit = platformLink.GetCredit(true);
                    int32_t bank = platformLink.GetBank(true);
                    if (int64_t(credit) + bank < price)
                    {
                        shell->Command("coin " + std::to_string(price));
                        shell->ReadLine();
                        coins += price;
                        lab.expectedHeld += price;
                        platformLink.GetCredit(true);
                    }
                    if (engineCore.quitRequested)
                        continue; // a kill came with the reads: the next attempt starts the link again
                    staked = platformLink.UseCredit(price);
                    MoneyOutcome outcome = platformLink.LastOutcome();
                    if (outcome == MoneyOutcome::NotAsked)
                    {
                        ++run.stakesRefused;
                        lab.CheckLedger("stake " + std::to_string(g + 1) + "." + std::to_string(attempt + 1) +
                                        " (not asked)");
                        continue;
                    }
                    if (!staked)
                        ++run.stakesRefused;
                    lab.Outcome(true, price, outcome,
                                "stake " + std::to_string(g + 1) + "." + std::to_string(attempt + 1));
                    if (outcome == MoneyOutcome::Unresolved && moneyRecord.OwedGames() > 0)
                    {
                        moneyRecord.PlayOwedGame();
                        staked = owed = true;
                    }
                }
                if (!staked)
                    continue;

                SSimGame game;
                game.stake = price; // an owed game's stake was taken, only told later
                float mainBefore = payoutMeters.MeterValue("Main");
                seat.frames = 0;
                seat.stuck = false;
                seat.chosen = -2;
                tableState.prizeWon = tableState.prizePaid = 0;
                tableState.prizeConfirmed = false;
                tableState.handNumber = 0;
                PlayOnePaidGame();
                const STableState& t = tableState;
                game.number = journal.Total("Total Game Plays");
                std::string where = "game " + std::to_string(game.number) + ": ";
                bool played = !engineCore.quitRequested || t.prizePaid > 0 || t.handNumber > 0;
                if (played)
                    playedGames.push_back(game.number);
                MoneyOutcome prizeOutcome = MoneyOutcome::NotAsked;
                prizeTold = -1;
                if (t.prizePaid > 0)
                {
                    prizeOutcome = protocol == 0 ? (t.prizeConfirmed ? MoneyOutcome::Confirmed
                                                                     : MoneyOutcome::SettledNotTaken)
                                                 : platformLink.LastOutcome();
                    if (shell)
                        lab.Outcome(false, t.prizePaid, prizeOutcome, where + "prize");
                }
                else if (shell)
                    lab.CheckLedger(where + "no prize");
                // a prize whose outcome was open counts as paid once it was told paid
                bool prizePaid = MoneyMoved(prizeOutcome);
                if (prizeOutcome == MoneyOutcome::Unresolved)
                    prizePaid = prizeTold == 1;

                game.bandAtStart = gameState.payoutBand;
                game.prize = t.prizePaid;
                game.prizeConfirmed = prizePaid;
                game.rungReached = t.ladderIndex;
                game.hands = t.handNumber;
                game.seconds = double(seat.frames) / 25.0;
                game.mainAfter = payoutMeters.MeterValue("Main");
                game.endedBy = t.endedBy;
                if (seat.stuck)
                    ++run.stuckGames;
                if (game.prize > 0 && !prizePaid)
                    unpaid += game.prize;

                // This game's money, three ways: the hand history's game line, the meter, the record.
                SGameRecord line;
                if (!played)
                    run.differences.push_back(
                        where + "paid and counted, not played: the platform asked the game to end");
                else if (!LastGameLine(line) || line.game != game.number)
                    lab.Difference(where + "no game line in the hand history");
                else if (line.prize != game.prize || line.paid != MoneyMoved(prizeOutcome))
                    lab.Difference(where + "the hand history's prize differs from the table's");
                float charged = mainBefore - charge;
                run.clampLift += std::max(charged, kMainFloor) - charged;
                float expected = std::max(charged, kMainFloor) + (prizePaid ? float(game.prize) : 0.0f);
                if (std::fabs(expected - game.mainAfter) > 0.01f)
                    lab.Difference(where + "meter Main " + std::to_string(game.mainAfter) + ", expected " +
                                   std::to_string(expected));
                run.games.push_back(game);
            }
        });
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (shell && moneyRecord.HasOpenItem())
        lab.WaitForOpenItems("end of the run");

    // The run against the journal, the money record and, with a platform, its ledger.
    int64_t stakes = 0, paid = 0;
    for (const SSimGame& game : run.games)
    {
        stakes += game.stake;
        if (game.prizeConfirmed)
            paid += game.prize;
    }
    int32_t plays = journal.Total("Total Game Plays") - playsAtStart;
    if (plays != int32_t(run.games.size()))
        lab.Difference("journal: " + std::to_string(plays) + " games counted, " +
                       std::to_string(run.games.size()) + " paid for");
    if (journal.TagValue("Cash", "Unpaid Prizes") - unpaidAtStart != unpaid)
        lab.Difference("journal: \"Unpaid Prizes\" grew by " +
                       std::to_string(journal.TagValue("Cash", "Unpaid Prizes") - unpaidAtStart) +
                       ", the prizes not paid come to " + std::to_string(unpaid));
    // the shut-down saves the meters and gives any file left unsaved its last try; what the disk
    // holds after it is what the cabinet would start from
    ShutDownEngine();
    ReconcileKeptFiles(lab, playsAtStart, run.games, playedGames);
    // the record, read back from the disk, against the ledger: every stake and prize that moved
    int64_t recordStakes = 0, recordPrizes = 0;
    if (shell)
    {
        std::ifstream recordFile(moneyRecord.Path());
        std::string text;
        while (std::getline(recordFile, text))
        {
            SMoneyLine entry;
            if (!ParseMoneyLine(text, entry))
                continue;
            const bool movedNow =
                entry.resolves == 0 && (entry.outcome == "confirmed" || entry.outcome == "settled taken");
            const bool movedLater = entry.outcome == "resolved taken" || entry.outcome == "resolved paid";
            if (movedNow || movedLater)
                (entry.item == "stake" ? recordStakes : recordPrizes) += entry.pence;
        }
        if (recordStakes != stakes || recordPrizes != paid)
            lab.Difference("money record: stakes " + std::to_string(recordStakes) + " and prizes " +
                           std::to_string(recordPrizes) + " pence moved, the games give " +
                           std::to_string(stakes) + " and " + std::to_string(paid));
    }
    if (shell)
    {
        int64_t held = 0;
        if (!watch.Held(held))
            lab.Difference("platform: no ledger status");
        else if (held != coins + lab.faultCoins - recordStakes + recordPrizes)
            lab.Difference("platform: the ledger holds " + std::to_string(held) + " pence; the coins (" +
                           std::to_string(coins + lab.faultCoins) +
                           ") less the stakes plus the prizes of the money "
                           "record give " +
                           std::to_string(coins + lab.faultCoins - recordStakes + recordPrizes));
        shell->Stop();
        // the outcome of every stake and prize under the faults met on its way
        FILE* outcomes = std::fopen("money-outcomes.txt", "w");
        for (const auto& [kind, byOutcome] : lab.counts)
            for (const auto& [outcome, count] : byOutcome)
            {
                std::printf("fault %-18s %-45s %d\n", kind.c_str(), outcome.c_str(), count);
                if (outcomes)
                    std::fprintf(outcomes, "%s\t%s\t%d\n", kind.c_str(), outcome.c_str(), count);
            }
        if (outcomes)
            std::fclose(outcomes);
    }
    if (restarts)
        run.differences.push_back("the link was started again " + std::to_string(restarts) +
                                  " times (after a kill request)");
    sync();
    tableHooks = STableHooks();
    Clock::UseVirtualClock(false);

    if (!WriteSimReport(run, ".") || (tag && !WriteCabinetRun(run, *tag, ".")))
    {
        std::fprintf(stderr, "tidewick-sim: cannot write the report in %s\n", o.out.c_str());
        return 1;
    }
    std::printf(
        "%zu games, %.1f games/s, payout %.2f%% (configured %.2f%%), %zu differences, %d unexplained, "
        "%d stuck\n",
        run.games.size(), run.wallSeconds > 0 ? run.games.size() / run.wallSeconds : 0.0,
        stakes ? 100.0 * double(paid + unpaid) / double(stakes) : 0.0, run.payoutPercent,
        run.differences.size(), run.unexplained, run.stuckGames);
    return run.unexplained == 0 && run.stuckGames == 0 ? 0 : 1;
}

namespace
{

// A cabinet of a run of several, in the child process made for it: its folder, its seed, its
// standard output in DIR/cabinet-K/sim.txt.
int PlayOneOfTheCabinets(int32_t index, void* context)
{
    const SOptions& run = *static_cast<const SOptions*>(context);
    SOptions o = run;
    o.seed = CabinetSeed(run.seed, index);
    o.out = CabinetFolder(run.out, index);
    // the simulator of each cabinet draws its own faults
    if (unsigned faultSeed = 0; std::sscanf(run.faults.c_str(), "%u:", &faultSeed) == 1)
        o.faults = std::to_string(CabinetSeed(faultSeed, index)) + run.faults.substr(run.faults.find(':'));
    SCabinetTag tag;
    tag.index = index;
    tag.cabinets = run.cabinets;
    tag.runSeed = run.seed;
    tag.gamesAsked = run.games;
    std::error_code error;
    std::filesystem::create_directories(o.out, error);
    if (error || !std::freopen((o.out + "/sim.txt").c_str(), "w", stdout))
    {
        std::fprintf(stderr, "tidewick-sim: cannot use the output folder %s\n", o.out.c_str());
        return 2;
    }
    int status = PlayCabinet(o, &tag);
    std::fflush(stdout);
    return status;
}

// The first variable folder of this run's cabinets that already holds files, or "".
std::string EarlierRunIn(const SOptions& o)
{
    std::vector<std::string> folders;
    if (o.cabinets == 1 && o.shards == 0)
        folders.push_back(o.out + "/variable");
    else
        for (int32_t i = 0; i < o.cabinets; ++i)
            folders.push_back(CabinetFolder(o.out, i) + "/variable");
    for (const std::string& folder : folders)
    {
        std::error_code error;
        if (std::filesystem::is_directory(folder, error) && !std::filesystem::is_empty(folder, error))
            return folder;
    }
    return "";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "merge") == 0)
        return MergeShardFolders(argc - 2, argv + 2);
    SOptions o;
    int parsed = ParseArguments(argc, argv, o);
    if (parsed == 1)
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (parsed)
        return 2;
    durableWrites = o.durable;
    std::signal(SIGPIPE, SIG_IGN);
    // a cabinet's kept files left by an earlier run would carry its money into this one's and make
    // every figure of the reconciliation wrong: the lab asks for a folder of its own
    if (std::string held = EarlierRunIn(o); !held.empty())
    {
        std::fprintf(
            stderr,
            "tidewick-sim: %s already holds the kept files of an earlier run: give a new or empty folder "
            "with --out\n",
            held.c_str());
        return 2;
    }
    // one cabinet plays in DIR itself, as it always has
    if (o.cabinets == 1 && o.shards == 0)
        return PlayCabinet(o, nullptr);

    int32_t first = 0, last = o.cabinets;
    if (o.shards)
    {
        first = int32_t(int64_t(o.cabinets) * (o.shardPart - 1) / o.shards);
        last = int32_t(int64_t(o.cabinets) * o.shardPart / o.shards);
    }
    int32_t jobs = o.jobs;
    if (jobs == 0)
        jobs = std::max<int32_t>(1, int32_t(std::thread::hardware_concurrency()));
    return PlayCabinets(o.out, first, last, jobs, o.shards == 0, PlayOneOfTheCabinets, &o);
}
