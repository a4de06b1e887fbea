// tidewick-shell: serves the game's platform channels on the loopback address and the operator's
// commands on standard input until "quit", end of input or a termination signal, and injects the
// platform faults of --faults (what a fault does later waits in a queue the serve loop runs).
#include "tools/shell/Shell.h"
#include "tools/shell/ShellCommands.h"

#include "platform/Socket.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const char* kUsage =
    "usage: tidewick-shell --dialect pipe|comma [options]\n"
    "\n"
    "The Tidewick platform simulator. It holds a cabinet's credit and bank in pence and answers\n"
    "the game on the loopback address only, one game at a time per channel:\n"
    "  TCP 127.0.0.1:6667  the pipe (\"itbox\", protocol 1) or comma (\"open\", protocol 3) dialect\n"
    "  TCP 127.0.0.1:7475  the line dialect (protocol 5)\n"
    "  DIR/ClientShell.ClientShellInterface3  the automation object (protocol 2)\n"
    "  DIR/wgpcomm         the back end of libwgpcomm.so (protocol 4)\n"
    "DIR is $TIDEWICK_AUTOMATION_DIR, or /tmp/tidewick-automation-<uid>; the game and the library\n"
    "look there too.\n"
    "\n"
    "Options:\n"
    "  --dialect pipe|comma   dialect of port 6667 (required)\n"
    "  --ledger FILE          ledger file (default tidewick-shell.ledger)\n"
    "  --audit FILE           audit log, appended (default tidewick-shell.audit)\n"
    "  --port N               port of the pipe/comma dialect (default 6667; 0 picks a free one)\n"
    "  --line-port N          port of the line dialect (default 7475; 0 picks a free one)\n"
    "  --endpoint-dir DIR     folder of the automation and library endpoints\n"
    "  --stakes A,B,...       the automation object's ten stakes in pence\n"
    "                         (default 25,50,100,150,200,250,300,500,1000,2000)\n"
    "  --variable-path TEXT   variable path the library reports (default \"variable\")\n"
    "  --no-cursor            answer \"NO\" to the line dialect's SHOW_CURSOR (default \"YES\")\n"
    "  --script FILE          run the operator commands of FILE before serving\n"
    "  --no-stdin             ignore standard input (run in the background; stop with SIGTERM)\n"
    "  --faults SEED:RATE     inject a platform fault into that share (0 to 1) of the exchanges, drawn\n"
    "                         from SEED: the same seed, kinds and exchanges give the same faults.\n"
    "                         Each is written to the audit log as \"fault NAME\"; meanwhile every\n"
    "                         other connection and command is served\n"
    "  --fault-kinds LIST     the kinds drawn from, comma-separated (default all of them):\n"
    "                           drop-before  the connection drops; the command is not carried out\n"
    "                           drop-after   the command is carried out, then the connection drops\n"
    "                           delay        carried out at once, answered --fault-delay later\n"
    "                           garbage      carried out, answered with garbage\n"
    "                           kill         the game is asked to end just before the command\n"
    "                           refuse       a stake is refused\n"
    "                           repeat       the answer is sent again 30 ms later\n"
    "                           split        the answer is sent in two writes 50 ms apart, cut after\n"
    "                                        its first ',' '|' or ' ' (else in the middle)\n"
    "                           late         not carried out now: carried out --fault-delay later\n"
    "                                        and answered then\n"
    "                           coin         100 pence are inserted, then as delay\n"
    "                           kill-after-stake  a stake is taken and answered, then the game is\n"
    "                                        asked to end (the next read carries the kill)\n"
    "                         refuse and kill-after-stake go with stakes only (kill-after-stake not\n"
    "                         on the line dialect); the automation object and the library get\n"
    "                         drop-before, drop-after, delay and late, on their money calls and\n"
    "                         reads. A kind that does not fit the exchange means no fault there.\n"
    "                         Goodbyes and SHOW_CURSOR never get a fault\n"
    "  --fault-delay MS       how late a delay, late or coin answer comes (default 1000)\n"
    "  --help                 this text\n"
    "\n"
    "Operator commands on standard input, one a line:\n"
    "  coin PENCE   insert coins: the credit grows by PENCE\n"
    "  collect      pay the bank out: the bank becomes 0\n"
    "  kill         ask the game to end (delivered once, with the next pipe/comma answer or\n"
    "               library event that moves no money; the line dialect and the automation\n"
    "               object cannot carry it). A prize is always paid; while a kill waits, a stake\n"
    "               on the pipe, comma or library channel is refused, never taken\n"
    "  status       print \"credit C bank B\" (printed by itself whenever a game changes them)\n"
    "  quit         stop (so does the end of standard input)\n"
    "When every channel listens, \"ready port=P line-port=L\" is printed.\n"
    "\n"
    "Ledger file (rewritten safely after every change, so a power cut keeps the old or the new):\n"
    "  tidewick-shell ledger 1\n"
    "  credit <pence>\n"
    "  bank <pence>\n"
    "Audit log: one line per exchange, \"YYYY-MM-DD hh:mm:ss.mmm CHANNEL DIR TEXT credit=C bank=B\",\n"
    "DIR \"<\" for what came in, \">\" for the answer, \"--\" for events; control bytes as escapes.\n"
    "Faults write \"-- fault drop before\", \"drop after\", \"delay\", \"garbage\", \"kill\",\n"
    "\"refuse stake\", \"repeat\", \"split after N bytes\", \"late\", \"coin 100\" and\n"
    "\"kill-after-stake\"; then \"-- late COMMAND carried out\" when a late command is, \"> (repeated)\n"
    "ANSWER\" for a repeat, \"> (not sent) ANSWER\" for an answer dropped with its connection,\n"
    "\"> (not sent, disconnected) ANSWER\" for one due on a connection that has closed (a kill it\n"
    "carried waits for the next answer: \"-- kill kept for the next answer\"), and at the stop\n"
    "\"> (not sent, stopped) ANSWER\" and \"-- late COMMAND not carried out, stopped\".\n";

// A signal handler may portably write little more than a volatile sig_atomic_t, so it only sets
// this flag; Serve tests it at the start of each round and main then closes down in the normal
// way.
volatile std::sig_atomic_t stopSignal = 0;
void OnStopSignal(int)
{
    stopSignal = 1;
}

enum EChannelType
{
    CHANNEL_PIPE,
    CHANNEL_COMMA,
    CHANNEL_LINE,
    CHANNEL_AUTOMATION,
    CHANNEL_LIBRARY,
};

struct SChannel
{
    const char* name; // name in the audit log
    EChannelType type;
    bool unixSocket; // the automation and library endpoints
    int listener = -1;
    int client = -1;         // the one game served; the listener waits meanwhile
    std::string pending;     // bytes received and not yet answered
    uint64_t connection = 0; // which connection the client is (counts up with every accept)
    bool holding = false;    // a split answer is half sent: the next command waits for the rest
};

const size_t kMaxLineBytes = 256; // longer lines without a line end are dropped

struct SOptions
{
    SShellSettings settings;
    bool haveDialect = false;
    uint16_t port = 6667;
    uint16_t linePort = 7475;
    std::string endpointFolder;
    std::string scriptPath;
    bool useStdin = true;
    bool faults = false;
    uint32_t faultSeed = 0;
    double faultRate = 0;
    int32_t faultDelayMs = 1000;
    std::vector<int> faultKinds; // the kinds drawn from (EFault), in the order of the table
};

// The platform faults --faults injects.
enum EFault
{
    FAULT_NONE,
    FAULT_DROP_BEFORE,      // the connection drops before the command is carried out
    FAULT_DROP_AFTER,       // the command is carried out (money moves), then the connection drops
    FAULT_DELAY,            // the command is carried out at once, its answer comes late
    FAULT_GARBAGE,          // the command is carried out, the answer is garbage
    FAULT_KILL,             // the operator asks the game to end just before the command
    FAULT_REFUSE,           // a stake is refused (other commands: no fault)
    FAULT_REPEAT,           // the answer is sent, and the same bytes again a little later
    FAULT_SPLIT,            // the answer goes out in two writes
    FAULT_LATE,             // the command is carried out late, and answered then
    FAULT_COIN,             // a coin is inserted, the command carried out, the answer comes late
    FAULT_KILL_AFTER_STAKE, // a stake taken and answered, then the game is asked to end
    FAULT_COUNT
};
struct SFaultKind
{
    const char* option; // name in --fault-kinds
    const char* audit;  // name in the audit log, after "fault "
};
const SFaultKind kFaults[FAULT_COUNT] = {
    {"", "none"},
    {"drop-before", "drop before"},
    {"drop-after", "drop after"},
    {"delay", "delay"},
    {"garbage", "garbage"},
    {"kill", "kill"},
    {"refuse", "refuse stake"},
    {"repeat", "repeat"},
    {"split", "split"},
    {"late", "late"},
    {"coin", "coin 100"},
    {"kill-after-stake", "kill-after-stake"},
};
const int32_t kCoinFaultPence = 100;
const int kRepeatAfterMs = 30;
const int kSplitGapMs = 50;
const size_t kMaxTimedActions = 1024; // beyond this, faults that act later are not drawn

// "a,b,c" into the kinds, kept in the table's order so that the draw depends only on the set.
// False with the offending name.
bool ParseFaultKinds(const std::string& text, std::vector<int>& kinds, std::string& bad)
{
    bool chosen[FAULT_COUNT] = {};
    size_t start = 0;
    for (;;)
    {
        size_t comma = text.find(',', start);
        std::string name = text.substr(start, comma - start);
        int found = FAULT_NONE;
        for (int kind = FAULT_NONE + 1; kind < FAULT_COUNT; ++kind)
            if (name == kFaults[kind].option)
                found = kind;
        if (found == FAULT_NONE)
        {
            bad = name;
            return false;
        }
        chosen[found] = true;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    kinds.clear();
    for (int kind = FAULT_NONE + 1; kind < FAULT_COUNT; ++kind)
        if (chosen[kind])
            kinds.push_back(kind);
    return true;
}

bool ParsePort(const char* text, uint16_t& port)
{
    // The wider type lets 65536 be refused; converted straight to uint16_t it would become 0,
    // which asks for a free port.
    int32_t value = 0;
    if (!ParseStrictNumber(text, value) || value < 0 || value > 65535)
        return false;
    port = uint16_t(value);
    return true;
}

bool ParseStakes(const std::string& text, std::vector<int32_t>& stakes)
{
    stakes.clear();
    size_t start = 0;
    for (;;)
    {
        size_t comma = text.find(',', start);
        int32_t value = 0;
        // Without a further comma the count passed to substr is very large and is cut at the end
        // of the text. An empty item, as in "25,,50" or after a trailing comma, is not a number
        // and fails.
        if (!ParseStrictNumber(text.substr(start, comma - start), value) || value < 0)
            return false;
        stakes.push_back(value);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return stakes.size() == 10;
}

// 0: go on; 1: print help and stop; 2: error.
int ParseArguments(int argc, char** argv, SOptions& options)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string option = argv[i];
        auto value = [&](const char*& out)
        {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        const char* text = nullptr;
        if (option == "--help" || option == "-h")
            return 1;
        if (option == "--no-cursor")
            options.settings.showCursor = false;
        else if (option == "--no-stdin")
            options.useStdin = false;
        else if (option == "--dialect" && value(text) &&
                 (!std::strcmp(text, "pipe") || !std::strcmp(text, "comma")))
        {
            options.settings.commaDialect = !std::strcmp(text, "comma");
            options.haveDialect = true;
        }
        else if (option == "--ledger" && value(text) && *text)
            options.settings.ledgerPath = text;
        else if (option == "--audit" && value(text) && *text)
            options.settings.auditPath = text;
        else if (option == "--port" && value(text) && ParsePort(text, options.port))
            ;
        else if (option == "--line-port" && value(text) && ParsePort(text, options.linePort))
            ;
        else if (option == "--endpoint-dir" && value(text) && *text)
            options.endpointFolder = text;
        else if (option == "--stakes" && value(text) && ParseStakes(text, options.settings.stakes))
            ;
        else if (option == "--variable-path" && value(text) && std::strlen(text) > 0 &&
                 std::strlen(text) < 260)
            options.settings.variablePath = text;
        else if (option == "--faults" && value(text) &&
                 std::sscanf(text, "%u:%lf", &options.faultSeed, &options.faultRate) == 2 &&
                 options.faultRate >= 0 && options.faultRate <= 1)
            options.faults = true;
        else if (option == "--fault-kinds" && value(text))
        {
            std::string bad;
            if (!ParseFaultKinds(text, options.faultKinds, bad))
            {
                std::string known;
                for (int kind = FAULT_NONE + 1; kind < FAULT_COUNT; ++kind)
                    known += std::string(kind > 1 ? ", " : "") + kFaults[kind].option;
                std::fprintf(stderr,
                             "tidewick-shell: unknown fault kind \"%s\" in --fault-kinds (known: %s)\n",
                             bad.c_str(), known.c_str());
                return 2;
            }
        }
        else if (option == "--fault-delay" && value(text) && ParseStrictNumber(text, options.faultDelayMs) &&
                 options.faultDelayMs >= 0)
            ;
        else if (option == "--script" && value(text) && *text)
            options.scriptPath = text;
        else
        {
            std::fprintf(stderr, "tidewick-shell: bad option or value \"%s\" (try --help)\n", argv[i]);
            return 2;
        }
    }
    if (options.faultKinds.empty())
        for (int kind = FAULT_NONE + 1; kind < FAULT_COUNT; ++kind)
            options.faultKinds.push_back(kind);
    if (!options.haveDialect)
    {
        std::fprintf(stderr, "tidewick-shell: --dialect pipe|comma is required (try --help)\n");
        return 2;
    }
    return 0;
}

// The endpoint folder is ours alone: created private, and refused when another user owns it or
// others may write into it.
bool PrepareEndpointFolder(const std::string& folder)
{
    // The result is not used, since a folder left from an earlier run is normal; the checks below
    // decide. Only the last folder of the path is made, with access for the owner alone.
    mkdir(folder.c_str(), 0700);
    struct stat info;
    // lstat does not follow a symbolic link, so a link in place of the folder fails the directory
    // test even when it points to a good one.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    {
        std::fprintf(stderr, "tidewick-shell: cannot create the endpoint folder %s\n", folder.c_str());
        return false;
    }
    // The mask 022 holds the write bits of group and others: 0755 & 022 is 0 and passes, 0775 &
    // 022 is 020 and is refused.
    if (info.st_uid != getuid() || (info.st_mode & 022) != 0)
    {
        std::fprintf(
            stderr,
            "tidewick-shell: the endpoint folder %s belongs to another user or is writable by others\n",
            folder.c_str());
        return false;
    }
    return true;
}

// Something the serve loop does later on one connection: send an answer (a delayed one, the rest
// of a split one, a repeat), or carry out a command that a "late" fault held back and answer it.
enum ETimedKind
{
    TIMED_SEND,
    TIMED_LATE_LINE, // a text command
    TIMED_LATE_CALL, // an automation or library call
};
struct STimedAction
{
    size_t channel;      // index into the channels
    uint64_t connection; // the connection it belongs to; another one never gets it
    ETimedKind kind;
    std::string bytes;            // TIMED_SEND: what goes out; TIMED_LATE_LINE: the command line
    std::string shown;            // TIMED_SEND: the audit text; late: the command as audited
    SAutomationRequest request{}; // TIMED_LATE_CALL
    bool releases = false;        // the rest of a split answer: the channel reads on once it is sent
};
using SteadyClock = std::chrono::steady_clock;

class CServer
{
public:
    CServer(CShellPlatform& platform, std::vector<SChannel>& channels, const SOptions& options)
        : platform(platform), channels(channels), options(options), faultRandom(options.faultSeed),
          commands(platform)
    {
    }

    // Runs one operator command: COMMAND_GO_ON, COMMAND_QUIT or COMMAND_BAD.
    int RunCommand(const std::string& line) { return commands.Run(line); }
    // Serves until quit, end of input or a signal.
    void Serve(bool useStdin);

private:
    void Accept(SChannel& channel);
    void Drop(SChannel& channel, const char* why);
    void Receive(SChannel& channel);
    void AnswerText(SChannel& channel);
    void AnswerFrames(SChannel& channel);
    bool Reply(SChannel& channel, const std::string& bytes);
    EFault DrawFault(const SChannel& channel, bool mayFault, bool isStake);
    std::string CarryOutLine(SChannel& channel, const std::string& line, bool& closeAfter);
    void CarryOutCall(SChannel& channel, const SAutomationRequest& request, std::string& bytes,
                      std::string& shown);
    void Later(SChannel& channel, int delayMs, STimedAction action);
    void SendLater(SChannel& channel, int delayMs, const std::string& bytes, const std::string& shown,
                   bool releases = false);
    void RunDueActions();
    void AbandonTimedActions();
    int MillisecondsToNextAction(int longest) const;

    CShellPlatform& platform;
    std::vector<SChannel>& channels;
    const SOptions& options;
    std::mt19937 faultRandom;
    CShellCommands commands;                                    // the operator's
    uint64_t connections = 0;                                   // connections accepted so far
    std::multimap<SteadyClock::time_point, STimedAction> timed; // by due time, then in order made
};

// Whether this exchange gets a fault, and which: a share RATE of the exchanges that may get one,
// the kind drawn evenly from the chosen ones. A kind that does not fit the exchange means no
// fault, so the draws that follow do not depend on what the exchanges were.
EFault CServer::DrawFault(const SChannel& channel, bool mayFault, bool isStake)
{
    if (!options.faults || !mayFault)
        return FAULT_NONE;
    if (std::uniform_real_distribution<double>(0.0, 1.0)(faultRandom) >= options.faultRate)
        return FAULT_NONE;
    EFault fault = EFault(options.faultKinds[faultRandom() % options.faultKinds.size()]);
    bool frames = channel.type == CHANNEL_AUTOMATION || channel.type == CHANNEL_LIBRARY;
    bool fits = true;
    switch (fault)
    {
        case FAULT_DROP_BEFORE:
        case FAULT_DROP_AFTER:
        case FAULT_DELAY:
        case FAULT_LATE:
            break;
        case FAULT_REFUSE:
            fits = !frames && isStake;
            break;
        case FAULT_KILL_AFTER_STAKE:
            // the line dialect has no terminate request
            fits = isStake && (channel.type == CHANNEL_PIPE || channel.type == CHANNEL_COMMA);
            break;
        default:
            fits = !frames;
            break;
    }
    bool actsLater = fault == FAULT_DELAY || fault == FAULT_REPEAT || fault == FAULT_SPLIT ||
                     fault == FAULT_LATE || fault == FAULT_COIN;
    if (actsLater && timed.size() >= kMaxTimedActions)
        fits = false;
    return fits ? fault : FAULT_NONE;
}

void CServer::Accept(SChannel& channel)
{
    int client = Socket::Accept(channel.listener);
    if (client < 0)
        return;
    if (channel.unixSocket && !Socket::PeerIsSameUser(client))
    {
        platform.Audit(channel.name, "--", "refused a client of another user");
        Socket::Close(client);
        return;
    }
    if (!channel.unixSocket)
    {
        // every write leaves at once, so the two writes of a split answer arrive apart
        int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }
    channel.client = client;
    channel.connection = ++connections;
    channel.pending.clear();
    channel.holding = false;
    platform.Audit(channel.name, "--", "connected");
}

void CServer::Drop(SChannel& channel, const char* why)
{
    Socket::Close(channel.client);
    channel.client = -1;
    channel.pending.clear();
    channel.holding = false;
    platform.Audit(channel.name, "--", why);
}

bool CServer::Reply(SChannel& channel, const std::string& bytes)
{
    // One send call per answer: the game reads each reply in one receive.
    if (!Socket::SendAll(channel.client, bytes.data(), bytes.size()))
    {
        Drop(channel, "send failed, disconnected");
        return false;
    }
    return true;
}

void CServer::Receive(SChannel& channel)
{
    char buffer[4096];
    int received = Socket::Receive(channel.client, buffer, sizeof(buffer));
    if (received <= 0)
    {
        Drop(channel, "disconnected");
        return;
    }
    channel.pending.append(buffer, size_t(received));
    if (channel.type == CHANNEL_AUTOMATION || channel.type == CHANNEL_LIBRARY)
        AnswerFrames(channel);
    else
        AnswerText(channel);
}

// ---------------------------------------------------------------------------------------------
// Timed actions: what a fault does later. The serve loop waits no longer than until the first is
// due, and meanwhile serves every connection and the operator.
// ---------------------------------------------------------------------------------------------
void CServer::Later(SChannel& channel, int delayMs, STimedAction action)
{
    action.channel = size_t(&channel - channels.data());
    action.connection = channel.connection;
    timed.emplace(SteadyClock::now() + std::chrono::milliseconds(delayMs), std::move(action));
}

void CServer::SendLater(SChannel& channel, int delayMs, const std::string& bytes, const std::string& shown,
                        bool releases)
{
    STimedAction action{};
    action.kind = TIMED_SEND;
    action.bytes = bytes;
    action.shown = shown;
    action.releases = releases;
    Later(channel, delayMs, std::move(action));
}

int CServer::MillisecondsToNextAction(int longest) const
{
    if (timed.empty())
        return longest;
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(timed.begin()->first - SteadyClock::now());
    return int(std::clamp<int64_t>(wait.count(), 0, longest));
}

void CServer::RunDueActions()
{
    SteadyClock::time_point now = SteadyClock::now();
    while (!timed.empty() && timed.begin()->first <= now)
    {
        STimedAction action = std::move(timed.begin()->second);
        timed.erase(timed.begin());
        SChannel& channel = channels[action.channel];
        if (action.kind == TIMED_LATE_LINE)
        {
            bool closeAfter = false; // never set: goodbyes get no fault
            action.bytes = CarryOutLine(channel, action.bytes, closeAfter);
            platform.Audit(channel.name, "--", "late " + action.shown + " carried out");
            action.shown = action.bytes;
        }
        else if (action.kind == TIMED_LATE_CALL)
        {
            std::string call = action.shown;
            CarryOutCall(channel, action.request, action.bytes, action.shown);
            platform.Audit(channel.name, "--", "late " + call + " carried out");
        }
        if (channel.client < 0 || channel.connection != action.connection)
        {
            platform.Audit(channel.name, ">", "(not sent, disconnected) " + action.shown);
            // a terminate request that could not be delivered goes with the next answer instead
            if (action.bytes.rfind("KILL", 0) == 0)
            {
                platform.RequestKill();
                platform.Audit(channel.name, "--", "kill kept for the next answer");
            }
            continue;
        }
        if (channel.holding && !action.releases)
        {
            // nothing lands inside a split answer: this goes right after its rest
            auto rest =
                std::find_if(timed.begin(), timed.end(),
                             [&](const auto& entry)
                             { return entry.second.releases && entry.second.channel == action.channel; });
            if (rest != timed.end())
            {
                action.kind = TIMED_SEND;
                timed.emplace(rest->first, std::move(action));
                continue;
            }
        }
        platform.Audit(channel.name, ">", action.shown);
        if (!Reply(channel, action.bytes))
            continue;
        if (action.releases)
        {
            channel.holding = false;
            AnswerText(channel); // the commands that came meanwhile
        }
    }
}

// At the stop, what is still due is written down: it never happened.
void CServer::AbandonTimedActions()
{
    for (auto& [due, action] : timed)
    {
        const char* name = channels[action.channel].name;
        if (action.kind == TIMED_SEND)
            platform.Audit(name, ">", "(not sent, stopped) " + action.shown);
        else
            platform.Audit(name, "--", "late " + action.shown + " not carried out, stopped");
    }
    timed.clear();
}

// ---------------------------------------------------------------------------------------------
// The text dialects.
// ---------------------------------------------------------------------------------------------
std::string CServer::CarryOutLine(SChannel& channel, const std::string& line, bool& closeAfter)
{
    return channel.type == CHANNEL_PIPE    ? platform.AnswerPipe(line, closeAfter)
           : channel.type == CHANNEL_COMMA ? platform.AnswerComma(line, closeAfter)
                                           : platform.AnswerLine(line, closeAfter);
}

void CServer::AnswerText(SChannel& channel)
{
    while (channel.client >= 0 && !channel.holding)
    {
        size_t end = channel.pending.find('\n');
        std::string line;
        bool overlong = false;
        if (end == std::string::npos)
        {
            if (channel.pending.size() <= kMaxLineBytes)
                return;
            overlong = true;
            channel.pending.clear();
        }
        else
        {
            line = channel.pending.substr(0, end);
            channel.pending.erase(0, end + 1);
            overlong = line.size() > kMaxLineBytes;
        }
        if (overlong)
        {
            platform.Audit(channel.name, "--", "overlong line dropped");
            line = "\x01";
        }
        else
            platform.Audit(channel.name, "<", line + "\n");
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        bool isStake =
            line.rfind("USEC|", 0) == 0 || line.rfind("CUSE,", 0) == 0 || line.rfind("USE_CREDIT ", 0) == 0;
        bool mayFault = line.rfind("TERM", 0) != 0 && line.rfind("GAME_EXIT", 0) != 0 &&
                        line.rfind("SHOW_CURSOR", 0) != 0;
        EFault fault = DrawFault(channel, mayFault, isStake);
        // these three write their line once they know its details
        if (fault != FAULT_NONE && fault != FAULT_SPLIT && fault != FAULT_COIN &&
            fault != FAULT_KILL_AFTER_STAKE)
            platform.Audit(channel.name, "--", std::string("fault ") + kFaults[fault].audit);
        if (fault == FAULT_DROP_BEFORE)
        {
            Drop(channel, "disconnected by fault");
            return;
        }
        if (fault == FAULT_LATE)
        {
            STimedAction action{};
            action.kind = TIMED_LATE_LINE;
            action.bytes = line;
            action.shown = line;
            Later(channel, options.faultDelayMs, std::move(action));
            continue;
        }
        if (fault == FAULT_KILL)
            platform.RequestKill();
        if (fault == FAULT_COIN)
        {
            // the operator's "coin 100", as if a player fed the cabinet just then
            bool inserted = platform.InsertCoin(kCoinFaultPence);
            platform.Audit(channel.name, "--",
                           std::string("fault ") + kFaults[fault].audit +
                               (inserted ? "" : " refused (credit overflow or ledger not saved)"));
        }
        bool closeAfter = false;
        std::string answer;
        if (fault == FAULT_REFUSE)
            answer = channel.type == CHANNEL_PIPE ? "NOCR|" + std::to_string(platform.Ledger().bank) + "|" +
                                                        std::to_string(platform.Ledger().credit) + "|0|0|\r\n"
                                                  : "NO\r\n";
        else
            answer = CarryOutLine(channel, line, closeAfter);
        if (closeAfter)
        {
            Drop(channel, "game said goodbye");
            return;
        }
        if (fault == FAULT_DROP_AFTER)
        {
            platform.Audit(channel.name, ">", "(not sent) " + answer);
            Drop(channel, "disconnected by fault");
            return;
        }
        if (fault == FAULT_GARBAGE)
            answer = "#~garbage~#\r\n";
        if (fault == FAULT_DELAY || fault == FAULT_COIN)
        {
            SendLater(channel, options.faultDelayMs, answer, answer);
            continue;
        }
        if (fault == FAULT_SPLIT)
        {
            // cut after the first separator, or in the middle; the commands that come meanwhile
            // wait, so that no other answer lands inside this one
            size_t cut = answer.find_first_of(",| ");
            cut = cut == std::string::npos || cut + 1 >= answer.size() ? answer.size() / 2 : cut + 1;
            platform.Audit(channel.name, "--", "fault split after " + std::to_string(cut) + " bytes");
            platform.Audit(channel.name, ">", answer.substr(0, cut));
            if (!Reply(channel, answer.substr(0, cut)))
                return;
            channel.holding = true;
            SendLater(channel, kSplitGapMs, answer.substr(cut), answer.substr(cut), true);
            return;
        }
        platform.Audit(channel.name, ">", answer);
        bool sent = Reply(channel, answer);
        if (fault == FAULT_REPEAT && sent)
            SendLater(channel, kRepeatAfterMs, answer, "(repeated) " + answer);
        if (fault == FAULT_KILL_AFTER_STAKE &&
            (answer.rfind("TELC|", 0) == 0 || answer.rfind("CTEL,", 0) == 0))
        {
            // the stake was taken and confirmed; the kill goes with the next read that can carry it
            platform.RequestKill();
            platform.Audit(channel.name, "--", std::string("fault ") + kFaults[fault].audit);
        }
        if (!sent)
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// The automation object and the library: binary frames.
// ---------------------------------------------------------------------------------------------

// The calls that move or read money, the only ones that get faults: the automation object's
// prize (1), bank (14) and credit (15) reads, stakes (31, 32) and bank-to-credit transfer (43);
// the library's credit and bank reads, stake and prize.
bool IsMoneyCall(EChannelType type, const SAutomationRequest& request)
{
    int32_t id = request.dispatchId;
    if (type == CHANNEL_AUTOMATION)
        return id == 1 || id == 14 || id == 15 || id == 31 || id == 32 || id == 43;
    return id >= WGP_GET_CREDIT && id <= WGP_ADD_BANK;
}

void CServer::CarryOutCall(SChannel& channel, const SAutomationRequest& request, std::string& bytes,
                           std::string& shown)
{
    int32_t result = 0;
    std::string extra;
    int32_t status = channel.type == CHANNEL_AUTOMATION ? platform.AnswerAutomation(request, result)
                                                        : platform.AnswerLibrary(request, result, extra);
    shown = "status " + std::to_string(status) + " result " + std::to_string(result) +
            (extra.empty() ? "" : " \"" + extra + "\"");
    uint8_t reply[8];
    EncodeAutomationReply(status, result, reply);
    bytes = std::string(reinterpret_cast<char*>(reply), sizeof(reply)) + extra;
}

void CServer::AnswerFrames(SChannel& channel)
{
    while (channel.client >= 0)
    {
        SAutomationRequest request{};
        long frame = DecodeAutomationRequest(reinterpret_cast<const uint8_t*>(channel.pending.data()),
                                             channel.pending.size(), request);
        if (frame == 0)
            return;
        if (frame < 0)
        {
            // Framing is lost: nothing after this can be read in step.
            Drop(channel, "bad frame, disconnected");
            return;
        }
        channel.pending.erase(0, size_t(frame));
        std::string call = "call " + std::to_string(request.dispatchId);
        for (int i = 0; i < request.argumentCount; ++i)
            call += " " + std::to_string(request.arguments[i]);
        platform.Audit(channel.name, "<", call);
        EFault fault = DrawFault(channel, IsMoneyCall(channel.type, request), false);
        if (fault != FAULT_NONE)
            platform.Audit(channel.name, "--", std::string("fault ") + kFaults[fault].audit);
        if (fault == FAULT_DROP_BEFORE)
        {
            Drop(channel, "disconnected by fault");
            return;
        }
        if (fault == FAULT_LATE)
        {
            STimedAction action{};
            action.kind = TIMED_LATE_CALL;
            action.request = request;
            action.shown = call;
            Later(channel, options.faultDelayMs, std::move(action));
            continue;
        }
        std::string bytes, shown;
        CarryOutCall(channel, request, bytes, shown);
        if (fault == FAULT_DROP_AFTER)
        {
            platform.Audit(channel.name, ">", "(not sent) " + shown);
            Drop(channel, "disconnected by fault");
            return;
        }
        if (fault == FAULT_DELAY)
        {
            SendLater(channel, options.faultDelayMs, bytes, shown);
            continue;
        }
        platform.Audit(channel.name, ">", shown);
        if (!Reply(channel, bytes))
            return;
    }
}

void CServer::Serve(bool useStdin)
{
    std::string operatorInput;
    bool stop = false;
    while (!stopSignal && !stop)
    {
        RunDueActions();
        std::vector<Socket::SPollEntry> entries;
        entries.push_back({useStdin ? 0 : -1, false});
        // a channel holding its commands behind a split answer is not read meanwhile
        for (SChannel& channel : channels)
            entries.push_back(
                {channel.client >= 0 ? (channel.holding ? -1 : channel.client) : channel.listener, false});
        int ready = Socket::WaitAny(entries, MillisecondsToNextAction(250));
        // What the games sent is answered before the operator's input, so that a quit never
        // cuts off an exchange that had already arrived.
        for (size_t i = 0; ready > 0 && i < channels.size(); ++i)
        {
            if (!entries[i + 1].readable)
                continue;
            SChannel& channel = channels[i];
            if (channel.client >= 0)
                Receive(channel);
            else
                Accept(channel);
        }
        // Whoever watches the simulator sees every change the games (and the faults) make to the
        // money.
        commands.PrintStatusIfChanged();
        if (ready > 0 && entries[0].readable)
        {
            char buffer[1024];
            ssize_t n = read(0, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            operatorInput.append(buffer, size_t(n));
            size_t end;
            while (!stop && (end = operatorInput.find('\n')) != std::string::npos)
            {
                std::string line = operatorInput.substr(0, end);
                operatorInput.erase(0, end + 1);
                stop = RunCommand(line) == COMMAND_QUIT;
            }
            if (operatorInput.size() > 4096)
                operatorInput.clear();
        }
    }
    AbandonTimedActions();
}

} // namespace

int main(int argc, char** argv)
{
    SOptions options;
    int parsed = ParseArguments(argc, argv, options);
    if (parsed == 1)
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (parsed != 0)
        return 2;

    // Without this, sending to a game that has just closed its end could kill the process; now the
    // send fails and Reply drops the channel.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    CShellPlatform platform(options.settings);
    // Comes before the listeners, so no game is answered from a ledger that could not be loaded.
    if (!platform.Open())
        return 1;

    std::string folder = options.endpointFolder.empty() ? AutomationFolder() : options.endpointFolder;
    if (!PrepareEndpointFolder(folder))
        return 1;

    // The order is fixed: the lines below give listeners to indexes 0 to 3, and what[] names them
    // in the same order.
    std::vector<SChannel> channels = {
        {options.settings.commaDialect ? "comma" : "pipe",
         options.settings.commaDialect ? CHANNEL_COMMA : CHANNEL_PIPE,
         false,
         -1,
         -1,
         {}},
        {"line", CHANNEL_LINE, false, -1, -1, {}},
        {"automation", CHANNEL_AUTOMATION, true, -1, -1, {}},
        {"library", CHANNEL_LIBRARY, true, -1, -1, {}},
    };
    std::string automationPath = folder + "/ClientShell.ClientShellInterface3";
    std::string libraryPath = folder + "/wgpcomm";
    channels[0].listener = Socket::ListenLoopback(options.port);
    channels[1].listener = Socket::ListenLoopback(options.linePort);
    channels[2].listener = Socket::ListenUnix(automationPath);
    channels[3].listener = Socket::ListenUnix(libraryPath);
    const char* what[] = {"the pipe/comma port", "the line port", automationPath.c_str(),
                          libraryPath.c_str()};
    for (size_t i = 0; i < channels.size(); ++i)
    {
        if (channels[i].listener < 0)
        {
            std::fprintf(stderr, "tidewick-shell: cannot listen on %s (in use?)\n", what[i]);
            for (SChannel& channel : channels)
                Socket::Close(channel.listener);
            return 1;
        }
    }

    CServer server(platform, channels, options);
    bool keepGoing = true;
    int exitCode = 0;
    // The listeners are already open, but nobody is accepted until Serve runs, so a game that
    // connects early finds the script's coins in place.
    if (!options.scriptPath.empty())
    {
        // A script that cannot be read or holds a bad command stops the simulator with an error.
        std::ifstream script(options.scriptPath);
        if (!script)
        {
            std::fprintf(stderr, "tidewick-shell: cannot read the script %s\n", options.scriptPath.c_str());
            keepGoing = false;
            exitCode = 2;
        }
        std::string line;
        while (keepGoing && std::getline(script, line))
        {
            int outcome = server.RunCommand(line);
            // A "quit" ends the run before serving, with exit code 0; a bad command ends it with
            // 2.
            keepGoing = outcome == COMMAND_GO_ON;
            if (outcome == COMMAND_BAD)
                exitCode = 2;
        }
    }
    platform.Audit("shell", "--", "started");
    if (keepGoing)
    {
        // LocalPort gives the port really in use, which matters when 0 was asked for.
        std::printf("ready port=%u line-port=%u\n", unsigned(Socket::LocalPort(channels[0].listener)),
                    unsigned(Socket::LocalPort(channels[1].listener)));
        std::fflush(stdout);
        server.Serve(options.useStdin);
    }
    platform.Audit("shell", "--", "stopped");
    for (SChannel& channel : channels)
    {
        Socket::Close(channel.client);
        Socket::Close(channel.listener);
    }
    // Closing a Unix socket leaves its file in the folder, so the names are removed here.
    unlink(automationPath.c_str());
    unlink(libraryPath.c_str());
    return exitCode;
}
