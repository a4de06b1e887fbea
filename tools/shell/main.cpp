// tidewick-shell: serves the game's platform channels on the loopback address and the operator's
// commands on standard input until "quit", end of input or a termination signal.
#include "tools/shell/Shell.h"

#include "platform/Socket.h"

#include <chrono>
#include <csignal>
#include <random>
#include <thread>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Runs the simulator in one thread: a wait loop that serves two TCP text channels and two Unix
// socket endpoints, each with at most one game, together with operator commands from standard
// input. Channels and commands work on the same CShellPlatform, so no locks are needed and
// requests change the money one after another. Received bytes gather in the channel until a whole
// line or frame is there, go to the platform's answer method, and the reply is audited and sent.
// main loads the ledger and checks the endpoint folder before it opens the listeners, then runs
// the script and starts Serve.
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
    "  --faults SEED:RATE     inject a platform fault into that share (0 to 1) of the pipe, comma\n"
    "                         and line exchanges, drawn from SEED: the connection dropped before or\n"
    "                         after the money moved, the reply delayed, a garbage reply, a kill\n"
    "                         request, a refused stake; each is written to the audit log as \"fault\"\n"
    "  --fault-delay MS       how late a delayed reply comes (default 1000)\n"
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
    "DIR \"<\" for what came in, \">\" for the answer, \"--\" for events; control bytes as escapes.\n";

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
    int client = -1;     // the one game served; the listener waits meanwhile
    std::string pending; // bytes received and not yet answered
};

const size_t kMaxLineBytes = 256; // longer lines without a line end are dropped

// Filled by ParseArguments and then held by reference in CServer, so it has to outlive the server.
// Zero is a valid port and asks for a free one.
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
};

// The platform faults --faults injects into the text dialects.
enum EFault
{
    // The values index kFaultNames, and DrawFault picks from 1 to 6; a new fault needs a name at
    // the same position and a larger range there.
    FAULT_NONE,
    FAULT_DROP_BEFORE, // the connection drops before the command is carried out
    FAULT_DROP_AFTER,  // the command is carried out (money moves), then the connection drops
    FAULT_DELAY,       // the answer comes late
    FAULT_GARBAGE,     // the command is carried out, the answer is garbage
    FAULT_KILL,        // the operator asks the game to end just before the command
    FAULT_REFUSE,      // a stake is refused (other commands: no fault)
};
const char* const kFaultNames[] = {"none",    "drop before", "drop after",  "delay",
                                   "garbage", "kill",        "refuse stake"};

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
        // Moves i on to the value it returns, so the loop does not read it again as an option. The
        // error message below prints argv[i], so it shows a bad value itself, or the option when
        // its value is missing.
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
        // Where an option has a value, its condition compares the name first, then takes and
        // checks the value and, if the branch is empty, has stored it as well. A known option with
        // a bad value makes its condition false and ends at the last else like an unknown one.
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

enum ECommandResult
{
    COMMAND_GO_ON,
    COMMAND_QUIT,
    COMMAND_BAD, // not understood or refused; the reason is on stderr
};

// Holds references to the platform, channels and options, which must outlive it. Create it after
// the ledger is open: the constructor copies the amounts as those last shown, and Serve prints a
// status line when the ledger differs from them.
class CServer
{
public:
    CServer(CShellPlatform& platform, std::vector<SChannel>& channels, const SOptions& options)
        : platform(platform), channels(channels), options(options), faultRandom(options.faultSeed),
          shownCredit(platform.Ledger().credit), shownBank(platform.Ledger().bank)
    {
    }

    // Runs one operator command: COMMAND_GO_ON, COMMAND_QUIT or COMMAND_BAD.
    int RunCommand(const std::string& line);
    // Serves until quit, end of input or a signal.
    void Serve(bool useStdin);

private:
    void Accept(SChannel& channel);
    void Drop(SChannel& channel, const char* why);
    void Receive(SChannel& channel);
    void AnswerText(SChannel& channel);
    void AnswerFrames(SChannel& channel);
    bool Reply(SChannel& channel, const std::string& bytes);
    void PrintStatus();
    EFault DrawFault(const std::string& line, bool& isStake);

    CShellPlatform& platform;
    std::vector<SChannel>& channels;
    const SOptions& options;
    // One generator serves both text channels, so the faults depend on the seed and on the order
    // in which lines arrive over the two of them.
    std::mt19937 faultRandom;
    int32_t shownCredit; // the money last printed (or found in the ledger at start)
    int32_t shownBank;
};

// Whether this exchange gets a fault, and which. Goodbyes and the cursor question never do.
EFault CServer::DrawFault(const std::string& line, bool& isStake)
{
    isStake = line.rfind("USEC|", 0) == 0 || line.rfind("CUSE,", 0) == 0 || line.rfind("USE_CREDIT ", 0) == 0;
    if (!options.faults || line.rfind("TERM", 0) == 0 || line.rfind("GAME_EXIT", 0) == 0 ||
        line.rfind("SHOW_CURSOR", 0) == 0)
        return FAULT_NONE;
    // The draw lies from 0 up to but not including 1, so a rate of 0 gives no faults and a rate of
    // 1 tries one on each exchange left by the test above.
    if (std::uniform_real_distribution<double>(0.0, 1.0)(faultRandom) >= options.faultRate)
        return FAULT_NONE;
    // Gives 1 to 6, so FAULT_NONE is not drawn: 11 % 6 is 5, which becomes 6, FAULT_REFUSE. On a
    // command that is no stake that one turns into no fault, so at a rate of 0.6 about 0.5 of such
    // commands get a fault.
    EFault fault = EFault(1 + faultRandom() % 6);
    return fault == FAULT_REFUSE && !isStake ? FAULT_NONE : fault;
}

void CServer::PrintStatus()
{
    // Remembering what is printed keeps Serve from printing the same amounts again after an
    // operator command.
    shownCredit = platform.Ledger().credit;
    shownBank = platform.Ledger().bank;
    std::printf("credit %d bank %d\n", shownCredit, shownBank);
    std::fflush(stdout);
}

int CServer::RunCommand(const std::string& raw)
{
    int outcome = COMMAND_GO_ON;
    std::string line = raw;
    // Removes the "\r" of a script written with "\r\n" line ends, which would otherwise become
    // part of the last word.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    size_t space = line.find(' ');
    std::string word = line.substr(0, space);
    std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
    int32_t pence = 0;
    if (word.empty())
        return COMMAND_GO_ON;
    if (word == "quit" && argument.empty())
        return COMMAND_QUIT;
    if (word == "status" && argument.empty())
        PrintStatus();
    else if (word == "coin" && ParseStrictNumber(argument, pence) && pence > 0)
    {
        if (platform.InsertCoin(pence))
        {
            platform.Audit("operator", "--", "coin " + argument);
            PrintStatus();
        }
        else
        {
            std::fprintf(
                stderr,
                "tidewick-shell: coin %d refused (credit would overflow or the ledger cannot be saved)\n",
                pence);
            outcome = COMMAND_BAD;
        }
    }
    else if (word == "collect" && argument.empty())
    {
        int32_t paid = platform.CollectBank();
        // Zero is a valid payment from an empty bank; -1 means the save failed and Commit has
        // already reported it.
        if (paid >= 0)
        {
            platform.Audit("operator", "--", "collect " + std::to_string(paid));
            std::printf("paid out %d\n", paid);
            PrintStatus();
        }
        else
            outcome = COMMAND_BAD;
    }
    else if (word == "kill" && argument.empty())
    {
        // A flag, not a count: a second "kill" before the first is delivered adds nothing.
        platform.RequestKill();
        platform.Audit("operator", "--", "kill");
        std::printf("kill requested\n");
        std::fflush(stdout);
    }
    else
    {
        std::fprintf(
            stderr,
            "tidewick-shell: unknown operator command \"%s\" (coin PENCE, collect, kill, status, quit)\n",
            line.c_str());
        outcome = COMMAND_BAD;
    }
    std::fflush(stderr);
    return outcome;
}

void CServer::Accept(SChannel& channel)
{
    int client = Socket::Accept(channel.listener);
    if (client < 0)
        return;
    // The two endpoints admit only processes of the user who runs the simulator; the TCP channels
    // have no such test.
    if (channel.unixSocket && !Socket::PeerIsSameUser(client))
    {
        platform.Audit(channel.name, "--", "refused a client of another user");
        Socket::Close(client);
        return;
    }
    channel.client = client;
    channel.pending.clear();
    platform.Audit(channel.name, "--", "connected");
}

// Closes the connection and throws away unanswered bytes, so the next game starts with an empty
// buffer. With client at -1, Serve waits on the listener again. Callers return at once afterwards,
// because their connection is gone.
void CServer::Drop(SChannel& channel, const char* why)
{
    Socket::Close(channel.client);
    channel.client = -1;
    channel.pending.clear();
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

void CServer::AnswerText(SChannel& channel)
{
    for (;;)
    {
        size_t end = channel.pending.find('\n');
        std::string line;
        bool overlong = false;
        if (end == std::string::npos)
        {
            // Up to 256 bytes may wait for their line end; beyond that the channel gives them up,
            // so a sender without line ends cannot make the buffer grow without limit.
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
            // No dialect knows this line, so the game still gets an error answer, "NACK", "ERR" or
            // "ERROR", in place of silence.
            line = "\x01";
        }
        else
            platform.Audit(channel.name, "<", line + "\n");
        // Done after the audit entry, which so shows the line end as it came. A line ended by "\n"
        // alone is accepted too.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        bool isStake = false;
        EFault fault = DrawFault(line, isStake);
        if (fault != FAULT_NONE)
            platform.Audit(channel.name, "--", std::string("fault ") + kFaultNames[fault]);
        if (fault == FAULT_DROP_BEFORE)
        {
            Drop(channel, "disconnected by fault");
            return;
        }
        // Set before the command is answered, so this very exchange can carry it: a pipe "ASKC"
        // gets "KILL", a pipe stake gets "NOCR" and leaves the kill for the next read. The line
        // dialect cannot deliver it, so there it waits for another channel.
        if (fault == FAULT_KILL)
            platform.RequestKill();
        bool closeAfter = false;
        std::string answer;
        if (fault == FAULT_REFUSE)
            answer = channel.type == CHANNEL_PIPE ? "NOCR|" + std::to_string(platform.Ledger().bank) + "|" +
                                                        std::to_string(platform.Ledger().credit) + "|0|0|\r\n"
                                                  : "NO\r\n";
        else
            answer = channel.type == CHANNEL_PIPE    ? platform.AnswerPipe(line, closeAfter)
                     : channel.type == CHANNEL_COMMA ? platform.AnswerComma(line, closeAfter)
                                                     : platform.AnswerLine(line, closeAfter);
        if (closeAfter)
        {
            Drop(channel, "game said goodbye");
            return;
        }
        // The answer is already worked out, so a stake or prize that was accepted is saved in the
        // ledger although the game hears nothing.
        if (fault == FAULT_DROP_AFTER)
        {
            platform.Audit(channel.name, ">", "(not sent) " + answer);
            Drop(channel, "disconnected by fault");
            return;
        }
        if (fault == FAULT_GARBAGE)
            answer = "#~garbage~#\r\n";
        // Sleeps in the only thread, so the other channels and the operator wait as well.
        if (fault == FAULT_DELAY)
            std::this_thread::sleep_for(std::chrono::milliseconds(options.faultDelayMs));
        platform.Audit(channel.name, ">", answer);
        if (!Reply(channel, answer))
            return;
    }
}

void CServer::AnswerFrames(SChannel& channel)
{
    for (;;)
    {
        SAutomationRequest request{};
        // A positive result is the length of one whole frame, 0 means more bytes are needed, and a
        // negative one means the bytes are no frame.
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
        int32_t result = 0;
        std::string extra;
        int32_t status = channel.type == CHANNEL_AUTOMATION ? platform.AnswerAutomation(request, result)
                                                            : platform.AnswerLibrary(request, result, extra);
        platform.Audit(channel.name, ">",
                       "status " + std::to_string(status) + " result " + std::to_string(result) +
                           (extra.empty() ? "" : " \"" + extra + "\""));
        // Header and extra bytes leave in one send. For the default path "variable" that is 8
        // bytes of status and result, then 8 of text, with result 8.
        uint8_t reply[8];
        EncodeAutomationReply(status, result, reply);
        if (!Reply(channel, std::string(reinterpret_cast<char*>(reply), sizeof(reply)) + extra))
            return;
    }
}

void CServer::Serve(bool useStdin)
{
    std::string operatorInput;
    while (!stopSignal)
    {
        std::vector<Socket::SPollEntry> entries;
        // Entry 0 is always standard input and entry i + 1 is channel i; the -1 keeps that place
        // when standard input is ignored.
        entries.push_back({useStdin ? 0 : -1, false});
        // While a game is connected its listener is left out, so a second game waits until the
        // first is dropped.
        for (SChannel& channel : channels)
            entries.push_back({channel.client >= 0 ? channel.client : channel.listener, false});
        // The limited wait makes the loop return to the stopSignal test even when nobody sends
        // anything.
        if (Socket::WaitAny(entries, 250) <= 0)
            continue;
        // What the games sent is answered before the operator's input, so that a quit never
        // cuts off an exchange that had already arrived.
        for (size_t i = 0; i < channels.size(); ++i)
        {
            if (!entries[i + 1].readable)
                continue;
            SChannel& channel = channels[i];
            if (channel.client >= 0)
                Receive(channel);
            else
                Accept(channel);
        }
        // Whoever watches the simulator sees every change the games make to the money.
        if (platform.Ledger().credit != shownCredit || platform.Ledger().bank != shownBank)
            PrintStatus();
        if (entries[0].readable)
        {
            char buffer[1024];
            // Read straight from the descriptor: a buffered stream could take in several lines at
            // once and hold some back where the wait cannot see them.
            ssize_t n = read(0, buffer, sizeof(buffer));
            if (n <= 0)
                return;
            operatorInput.append(buffer, size_t(n));
            size_t end;
            while ((end = operatorInput.find('\n')) != std::string::npos)
            {
                std::string line = operatorInput.substr(0, end);
                operatorInput.erase(0, end + 1);
                if (RunCommand(line) == COMMAND_QUIT)
                    return;
            }
            if (operatorInput.size() > 4096)
                operatorInput.clear();
        }
    }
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
