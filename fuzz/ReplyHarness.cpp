#include "fuzz/ReplyHarness.h"

#include "app/EngineCore.h"
#include "cabinet/MoneyRecord.h"
#include "cabinet/PlatformLink.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ReplyPeer.h"

#include <cstring>

void RunTcpReplies(uint32_t kind, const uint8_t* data, size_t size)
{
    static CReplyPeer* peer = nullptr;
    static CPlatformCommunicationProtocols* link = nullptr;
    if (!peer)
    {
        EnterScratchFolder();
        peer = new CReplyPeer();
        peer->Serve(false);
        CPlatformCommunicationProtocols::SetPortsForTests(peer->Port(), peer->Port());
        // the peer answers at once; a reply that never ends its line costs the whole wait
        CPlatformCommunicationProtocols::SetReplyTimeoutForTests(50);
        link = new CPlatformCommunicationProtocols;
        peer->Queue("YES\r\n"); // the line dialect's cursor question at attach
        FUZZ_CHECK(link->Attach(kind));
    }
    CFuzzInput input(data, size);
    while (!input.Empty())
    {
        // each operation starts with nothing open: an unresolved item would stop every later stake
        moneyRecord.ForgetForTests();
        uint8_t operation = input.Byte();
        std::vector<uint8_t> reply = input.Bytes(input.Byte());
        if (reply.empty())
            reply.push_back('\n');
        // a stake the known money does not cover asks nothing: its reply must not answer the next
        peer->Clear();
        peer->Queue(std::string(reply.begin(), reply.end()));
        int32_t amount = int32_t(operation >> 2) * 25 - 100;
        switch (operation % 4)
        {
            case 0:
                link->GetCredit(true);
                break;
            case 1:
                link->GetBank(true);
                break;
            case 2:
                link->UseCredit(amount);
                break;
            default:
                link->AddToBank(amount);
                break;
        }
        FUZZ_CHECK(std::strlen(link->LastReply()) < size_t(CPlatformCommunicationProtocols::kReceiveSize));
    }
    const char* goodCredit = kind == 1   ? "TELC|0|4242|0|0|\r\n"
                             : kind == 3 ? "CTEL,4242\r\n"
                                         : "CREDIT 4242\r\n";
    engineCore.quitRequested = false;
    peer->Clear();
    peer->Queue(goodCredit);
    FUZZ_CHECK(link->GetCredit(true) == 4242);
    engineCore.quitRequested = false;
}
