// tidewick-sim: plays N whole paid games with the game's own code — the paid-game steps of the game
// loop (journal, charge, the match, the saves), the table with its opponent, ladder, prize and hall
// of fame — headless on the virtual clock, against the stand-alone arithmetic or the platform
// simulator, with bots pressing the table's buttons. Then it reconciles the money and writes the
// report.
#include "tools/sim/Sim.h"

#include "app/EngineCore.h"
#include "app/Inputs.h"
#include "app/SavedVariables.h"
#include "app/VideoDevice.h"
#include "cabinet/GameSettings.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/Journal.h"
#include "cabinet/MoneyRecord.h"
#include "cabinet/PayoutMeters.h"
#include "cabinet/PlatformLink.h"
#include "game/GameLoop.h"
#include "game/RulesWiring.h"
#include "platform/Clock.h"
#include "poker/GameState.h"
#include "poker/HandHistory.h"
#include "poker/TableState.h"
#include "tests/poker/TableDriver.h"

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

std::string ShellProgramPath();
#define TIDEWICK_SHELL_PROGRAM ShellProgramPath()
#include "tests/tools/ShellProcess.h"

namespace
{

const char* kUsage =
    "usage: tidewick-sim --games N --seed S --player KIND --out DIR [options]\n"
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
    "  --out DIR            output folder (created)\n"
    "  --platform DIALECT   local (stand-alone arithmetic, the default), pipe, comma or line: the\n"
    "                       platform simulator tidewick-shell, started as a child on free ports\n"
    "  --price PENCE        price of play, as the user option PRICEOFPLAY sets it\n"
    "  --payout PERCENT     payout percentage, as the user option PAYOUTPERCENTAGE sets it\n"
    "  --settings FILE      start from this GameSettings.dat (fresh meters otherwise)\n"
    "  --faults SEED:RATE   passed to tidewick-shell: platform faults at that share of exchanges\n"
    "  --fault-kinds LIST   passed to tidewick-shell: the fault kinds drawn (default all)\n"
    "  --reply-timeout MS   the link's reply time-out (20000 in the product; default here 400)\n"
    "  --durable            flush every file to the disk as the cabinet does (slower)\n"
    "  --help               this text\n"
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
};

bool ParseWhole(const char* text, int64_t low, int64_t high, int64_t& value)
{
    char* end = nullptr;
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
const int64_t kFrameLimit = 25 * 60 * 60 * 4; // four game hours: a game this long is stuck

struct SSeatTable
{
    CTableDriver driver; // presses buttons by name through CInputs
    EPlayerKind kind = PLAYER_IDLE;
    std::mt19937 random;
    int32_t chosen = -2; // the button chosen this turn; -2 none yet
    int64_t frames = 0;
    bool stuck = false;
    double* bandSeconds = nullptr;
} seat;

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
    for (int32_t i = 0; i < 6; ++i)
        view.offered[i] = t.buttons[i].shown;
    return view;
}

void EnterLabName()
{
    std::snprintf(gameState.playerName, sizeof gameState.playerName, "LAB%s", PlayerKindName(seat.kind));
    for (char* c = gameState.playerName; *c; ++c)
        *c = char(std::toupper(static_cast<unsigned char>(*c)));
}

void BeforeStep()
{
    if (++seat.frames > kFrameLimit)
    {
        seat.stuck = true;
        engineCore.quitRequested = true;
        return;
    }
    if (seat.kind == PLAYER_IDLE)
        return;
    const STableState& t = tableState;
    if (t.state == TABLE_CUT && t.cutStep == 0)
    {
        seat.driver.PressAnywhere();
        return;
    }
    SPlayerView view = ViewOfTable();
    bool anyShown = false;
    for (bool shown : view.offered)
        anyShown = anyShown || shown;
    if (t.state != TABLE_PLAYER_TURN || !anyShown || t.seats[SEAT_PLAYER].count < 2)
    {
        seat.chosen = -2;
        return;
    }
    if (seat.chosen == -2)
        seat.chosen = ChoosePlayerButton(seat.kind, view, seat.random);
    if (seat.chosen >= 0)
        seat.driver.Press(kButtonNames[seat.chosen]);
}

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
    long start = size > 8192 ? size - 8192 : 0;
    std::fseek(file, start, SEEK_SET);
    std::string tail(size_t(size - start), '\0');
    size_t got = std::fread(tail.data(), 1, tail.size(), file);
    std::fclose(file);
    tail.resize(got);
    while (!tail.empty() && tail.back() == '\n')
        tail.pop_back();
    size_t from = tail.rfind('\n');
    SHistoryLine line;
    if (!ParseHistoryLine(tail.substr(from == std::string::npos ? 0 : from + 1), line) || !line.isGame)
        return false;
    game = line.game;
    return true;
}

// The simulator's side of the money: its ledger (asked for with "status") and the faults it wrote
// to its audit log since the last look (among them the coins a "coin" fault inserted).
struct SLedgerWatch
{
    CShellProcess* shell = nullptr;
    long auditOffset = 0;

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

} // namespace

// Durability of the game's files: the cabinet flushes every write to the disk; the lab, which
// measures money and not power cuts, skips the flush unless --durable is given. The files and
// their format are the same; the lab syncs once at the end.
static bool durableWrites = false;
extern "C" int fsync(int fd)
{
    return durableWrites ? int(syscall(SYS_fsync, fd)) : 0;
}

std::string ShellProgramPath()
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / "tidewick-shell").string();
}

int main(int argc, char** argv)
{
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

    std::error_code error;
    std::filesystem::create_directories(o.out + "/variable", error);
    std::string settingsSource = o.settings.empty() ? "" : std::filesystem::absolute(o.settings).string();
    if (error || chdir(o.out.c_str()) != 0)
    {
        std::fprintf(stderr, "tidewick-sim: cannot use the output folder %s\n", o.out.c_str());
        return 2;
    }
    // the game's files go to DIR/variable wherever the lab was started from
    engineCore.SetVariableFolder(std::filesystem::absolute("variable").string().c_str());
    if (!settingsSource.empty())
        std::filesystem::copy_file(settingsSource, "variable/GameSettings.dat",
                                   std::filesystem::copy_options::overwrite_existing, error);

    // The platform: the stand-alone arithmetic, or the simulator as a child on free ports.
    std::unique_ptr<CShellProcess> shell;
    uint32_t protocol = 0;
    if (o.platform != "local")
    {
        protocol = o.platform == "comma" ? 3 : o.platform == "line" ? 5 : 1;
        std::vector<std::string> arguments = {
            "--dialect",      o.platform == "comma" ? "comma" : "pipe",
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
        std::filesystem::remove("shell.ledger", error);
        shell = std::make_unique<CShellProcess>(arguments);
        if (!shell->WaitReady())
        {
            std::fprintf(stderr, "tidewick-sim: the platform simulator %s did not start\n",
                         ShellProgramPath().c_str());
            return 1;
        }
        CPlatformCommunicationProtocols::SetPortsForTests(shell->port, shell->linePort);
        CPlatformCommunicationProtocols::SetReplyTimeoutForTests(o.replyTimeoutMs);
    }
    if (!platformLink.Attach(protocol))
    {
        std::fprintf(stderr, "tidewick-sim: cannot attach to the platform (%s)\n", o.platform.c_str());
        return 1;
    }

    // What the engine run and the game start do before the game loop, minus the devices: the
    // files, the price overrides, where prizes go.
    Clock::UseVirtualClock(true);
    engineCore.SetRandomSeed(o.seed);
    journal.Load();
    LoadSavedVariables();
    LoadGameSettings();
    highScoreTable.Load();
    if (!o.price.empty())
        ApplyPriceOfPlayToken(0, o.price.c_str());
    if (!o.payout.empty())
        ApplyPayoutPercentageToken(0, o.payout.c_str());
    // Stand-alone: the link holds no coins, so the lab holds the credit and bank and applies the
    // link's own stake arithmetic to them.
    int32_t localCredit = 0, localBank = 0;
    if (protocol == 0)
        payoutMeters.payIntoBank = [&localBank](int32_t pence)
        {
            localBank += pence;
            return MoneyOutcome::Confirmed;
        };
    else
        payoutMeters.payIntoBank = [](int32_t pence)
        {
            platformLink.AddToBank(pence);
            return platformLink.LastOutcome();
        };

    videoDevice.frameOpen = videoDevice.frameClosing = false;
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
    ConnectRulesServices();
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
    // a run goes on from the record the variable folder already holds
    moneyRecord.Load();
    moneyRecord.gamesCounted = []() { return int64_t(journal.Total("Total Game Plays")); };
    // a prize told later: the meters learn it, and so does the lab (-1 while none was told)
    static int prizeTold = -1;
    moneyRecord.onPrizeResolved = [](int32_t pence, bool paid)
    {
        payoutMeters.PrizeResolved(pence, paid);
        prizeTold = paid ? 1 : 0;
    };
    int64_t unpaid = 0; // prizes finally not paid, pence

    for (int32_t g = 0; g < o.games; ++g)
    {
        // PLAY on the menu: a game owed is played at once; otherwise credit plus bank must cover
        // the price and the platform take the stake.
        bool staked = false;
        bool owed = false;
        for (int attempt = 0; attempt < 5 && !staked; ++attempt)
        {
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
        MoneyOutcome prizeOutcome = MoneyOutcome::NotAsked;
        prizeTold = -1;
        if (t.prizePaid > 0)
        {
            prizeOutcome = protocol == 0
                               ? (t.prizeConfirmed ? MoneyOutcome::Confirmed : MoneyOutcome::SettledNotTaken)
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
            run.differences.push_back(where +
                                      "paid and counted, not played: the platform asked the game to end");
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
    if (shell)
    {
        // the record, read back from the disk, against the ledger: every stake and prize that moved
        int64_t recordStakes = 0, recordPrizes = 0;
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
        platformLink.Detach();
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

    if (!WriteSimReport(run, "."))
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
