// The automation and library wire format as the simulator reads it: a byte stream cut into
// request frames (magic, dispatch identifier, argument count, arguments) and answered by the
// automation object and the library back end. The first byte chooses the endpoint. Framing never
// reads past the bytes, and a frame is answered only when whole.
#include "fuzz/FuzzSupport.h"
#include "platform/Automation.h"
#include "fuzz/ShellHarness.h"

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string ledgerPath = ScratchFolder() + "/wire.ledger";
    if (size == 0)
        return 0;
    std::unique_ptr<CShellPlatform> shell = FreshShellPlatform(ledgerPath);
    CShellPlatform& platform = *shell;
    bool library = data[0] & 1;
    // the bytes arrive in pieces, as they do from a socket: the frames are cut from what is pending
    std::vector<uint8_t> pending;
    size_t at = 1;
    while (at < size)
    {
        size_t piece = std::min<size_t>(size - at, 1 + data[at] % 64);
        pending.insert(pending.end(), data + at, data + at + piece);
        at += piece;
        for (;;)
        {
            SAutomationRequest request{};
            long frame = DecodeAutomationRequest(pending.data(), pending.size(), request);
            if (frame <= 0)
            {
                if (frame < 0)
                    return 0; // framing lost: the simulator drops the connection
                break;
            }
            FUZZ_CHECK(size_t(frame) <= pending.size());
            FUZZ_CHECK(request.argumentCount >= 0 && request.argumentCount <= kAutomationMaxArguments);
            FUZZ_CHECK(size_t(frame) == 12 + 4 * size_t(request.argumentCount));
            pending.erase(pending.begin(), pending.begin() + frame);
            int32_t result = 0;
            std::string extra;
            int32_t status = library ? platform.AnswerLibrary(request, result, extra)
                                     : platform.AnswerAutomation(request, result);
            FUZZ_CHECK(status >= AUTOMATION_DONE && status <= AUTOMATION_BAD_ARGS);
            if (!extra.empty())
                FUZZ_CHECK(result == int32_t(extra.size()) && extra.size() < 260);
            uint8_t reply[8];
            EncodeAutomationReply(status, result, reply);
            FUZZ_CHECK(platform.Ledger().credit >= 0 && platform.Ledger().bank >= 0);
        }
    }
    return 0;
}
