// The simulator's command lines: the operator's (standard input or a script) and the game's on the
// three TCP dialects. Each input line goes to the channel its first byte chooses. Whatever comes,
// the money is never negative and the ledger on disk always holds what the simulator answers with.
#include "fuzz/FuzzSupport.h"
#include "fuzz/ShellHarness.h"
#include "tools/shell/ShellCommands.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// Runs one operator command with its answers (standard output and error) sent nowhere: millions of
// them would bury the fuzzer's own report.
void RunQuietly(CShellCommands& commands, const std::string& line)
{
    static int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::fflush(stdout);
    std::fflush(stderr);
    int out = dup(1), err = dup(2);
    dup2(nowhere, 1);
    dup2(nowhere, 2);
    commands.Run(line);
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string ledgerPath = ScratchFolder() + "/commands.ledger";
    std::unique_ptr<CShellPlatform> shell = FreshShellPlatform(ledgerPath);
    CShellPlatform& platform = *shell;
    CShellCommands commands(platform);

    CFuzzInput input(data, size);
    while (!input.Empty())
    {
        uint8_t channel = input.Byte();
        std::vector<uint8_t> bytes = input.Until('\n');
        std::string line(bytes.begin(), bytes.end());
        bool closeAfter = false;
        switch (channel % 4)
        {
            case 0:
                RunQuietly(commands, line);
                break;
            case 1:
                platform.AnswerPipe(line, closeAfter);
                break;
            case 2:
                platform.AnswerComma(line, closeAfter);
                break;
            default:
                platform.AnswerLine(line, closeAfter);
                break;
        }
        FUZZ_CHECK(platform.Ledger().credit >= 0 && platform.Ledger().bank >= 0);
        SLedger onDisk;
        bool existed = false;
        std::string error;
        FUZZ_CHECK(ReadLedger(ledgerPath, onDisk, existed, error));
        FUZZ_CHECK(onDisk.credit == platform.Ledger().credit && onDisk.bank == platform.Ledger().bank);
    }
    return 0;
}
