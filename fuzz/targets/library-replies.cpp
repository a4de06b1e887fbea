// Replies of the automation object and of the platform library's back end as the game's side reads
// them: the link attached to the automation object (interface query, stake table, money calls,
// detach) and the library's six functions, every reply frame taken from the input. The input's
// first byte splits it between the two; each reply is 8 bytes (status, result), and the variable
// path reply is followed by as many path bytes as its result announces.
#include "app/EngineCore.h"
#include "cabinet/PlatformLink.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ReplyPeer.h"
#include "platform/Automation.h"

#include <cstdlib>
#include <cstring>

extern "C"
{
    void WGPGetVariablePath(char* buffer);
    int32_t WGPGetEvent();
    int32_t WGPGetCredit();
    int32_t WGPGetBank();
    int32_t WGPUseCredit(int32_t stake);
    int32_t WGPAddBank(int32_t amount);
}

namespace
{

std::string Frame(CFuzzInput& input)
{
    std::vector<uint8_t> bytes = input.Bytes(8);
    bytes.resize(8, 0);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    EnterScratchFolder();
    setenv("TIDEWICK_AUTOMATION_DIR", ScratchFolder().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CReplyPeer* automation = nullptr;
    static CReplyPeer* library = nullptr;
    if (!automation)
    {
        automation = new CReplyPeer(AutomationEndpoint("ClientShell.ClientShellInterface3"));
        automation->Serve(true);
        library = new CReplyPeer(AutomationFolder() + "/wgpcomm");
        library->Serve(true);
        CPlatformCommunicationProtocols::SetReplyTimeoutForTests(5000);
    }
    if (size == 0)
        return 0;
    size_t split = 1 + std::min<size_t>(size - 1, size_t(data[0]) * 8);
    CFuzzInput automationReplies(data + 1, split - 1);
    CFuzzInput libraryReplies(data + split, size - split);

    automation->Clear();
    library->Clear();
    // The link: every call it makes is answered by the next 8 bytes (a refusal once they run out).
    while (!automationReplies.Empty())
        automation->Queue(Frame(automationReplies));
    {
        CPlatformCommunicationProtocols link;
        if (link.Attach(2))
        {
            link.GetCredit(true);
            link.GetBank(true);
            link.UseCredit(100);
            link.AddToBank(50);
            FUZZ_CHECK(link.GetStakeIndex() >= 0 &&
                       link.GetStakeIndex() < CPlatformCommunicationProtocols::kStakeCount);
            link.Detach();
        }
    }

    // The library: the path reply carries its bytes after the frame.
    std::string pathReply = Frame(libraryReplies);
    int32_t announced = 0;
    std::memcpy(&announced, pathReply.data() + 4, 4);
    if (announced >= 0 && announced < 260)
    {
        std::vector<uint8_t> path = libraryReplies.Bytes(size_t(announced));
        path.resize(size_t(announced), 'v');
        pathReply.append(path.begin(), path.end());
    }
    library->Queue(pathReply);
    while (!libraryReplies.Empty())
        library->Queue(Frame(libraryReplies));
    char variablePath[260];
    std::memset(variablePath, 'x', sizeof variablePath);
    variablePath[0] = '\0';
    WGPGetVariablePath(variablePath);
    FUZZ_CHECK(std::memchr(variablePath, 0, sizeof variablePath) != nullptr);
    WGPGetEvent();
    WGPGetCredit();
    WGPGetBank();
    WGPUseCredit(100);
    WGPAddBank(50);
    engineCore.quitRequested = false;
    return 0;
}
