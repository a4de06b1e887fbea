// Kind 4 of the platform link: the platform library "wgpcomm". Every function is looked up by
// name at each use; a missing one ends the operation quietly. After each call the library's event
// tells whether the platform wants the game to end.
#include "cabinet/PlatformLink.h"

#include "platform/SharedLibrary.h"

#include <cstring>

namespace
{
typedef void (*GetVariablePathFunction)(char* buffer);
typedef int32_t (*NoArgumentFunction)();
typedef int32_t (*OneArgumentFunction)(int32_t value);

const int32_t kTerminateEvent = int32_t(0x80000000u);
// Room after the variable path buffer that a library breaking its contract may write into.
const int kPathGuardSize = 256;
const char kPathGuardByte = '\x5A';
} // namespace

void* CPlatformCommunicationProtocols::LibraryFunction(const char* name) const
{
    return SharedLibrary::Find(library, name);
}

/*
==================
CPlatformCommunicationProtocols::LibraryAttach

The library is not told the size of the buffer it writes the path into: by its contract the
buffer holds 260 bytes, terminator included. It gets a cleared buffer of its own with a guard
after those 260 bytes, so that a library writing too much spoils nothing of the link. A path
without a terminator inside the 260 bytes, or with anything written into the guard, is refused
and the attach fails: the game's files must not go to a cut-off folder.
==================
*/
bool CPlatformCommunicationProtocols::LibraryAttach()
{
    std::memset(variablePath, 0, sizeof(variablePath));
    auto getPath = reinterpret_cast<GetVariablePathFunction>(LibraryFunction("WGPGetVariablePath"));
    auto getEvent = reinterpret_cast<NoArgumentFunction>(LibraryFunction("WGPGetEvent"));
    if (!getPath || !getEvent)
        return false;
    char answer[kVariablePathSize + kPathGuardSize];
    std::memset(answer, 0, kVariablePathSize);
    std::memset(answer + kVariablePathSize, kPathGuardByte, kPathGuardSize);
    getPath(answer);
    bool terminated = std::memchr(answer, '\0', kVariablePathSize) != nullptr;
    bool overran = false;
    for (int i = kVariablePathSize; i < kVariablePathSize + kPathGuardSize; ++i)
        overran = overran || answer[i] != kPathGuardByte;
    if (!terminated || overran)
    {
        Log("The platform library's variable path does not end within its %d bytes", kVariablePathSize);
        return false;
    }
    if (getEvent() == kTerminateEvent || answer[0] == '\0')
        return false;
    SetVariablePath(answer);
    return true;
}

bool CPlatformCommunicationProtocols::LibraryGetCredit()
{
    auto getCredit = reinterpret_cast<NoArgumentFunction>(LibraryFunction("WGPGetCredit"));
    auto getEvent = reinterpret_cast<NoArgumentFunction>(LibraryFunction("WGPGetEvent"));
    if (!getCredit || !getEvent)
        return false;
    int32_t value = getCredit();
    if (getEvent() == kTerminateEvent)
    {
        Terminate();
        return false;
    }
    credit = value;
    return true;
}

bool CPlatformCommunicationProtocols::LibraryGetBank()
{
    auto getBank = reinterpret_cast<NoArgumentFunction>(LibraryFunction("WGPGetBank"));
    auto getEvent = reinterpret_cast<NoArgumentFunction>(LibraryFunction("WGPGetEvent"));
    if (!getBank || !getEvent)
        return false;
    int32_t value = getBank();
    if (getEvent() == kTerminateEvent)
    {
        Terminate();
        return false;
    }
    bank = value;
    return true;
}

// The library answers for itself: 0 is paid, anything else refused. A stake paid is paid even when
// the event after it asks the game to end: the game is then counted and the program winds down.
CPlatformCommunicationProtocols::SMoneyResult
CPlatformCommunicationProtocols::LibraryUseCredit(int32_t amount)
{
    SMoneyResult result;
    auto useCredit = reinterpret_cast<OneArgumentFunction>(LibraryFunction("WGPUseCredit"));
    auto getEvent = reinterpret_cast<NoArgumentFunction>(LibraryFunction("WGPGetEvent"));
    if (!useCredit || !getEvent)
        return result;
    result.before = int64_t(credit) + bank;
    int32_t refused = useCredit(amount);
    bool terminate = getEvent() == kTerminateEvent;
    result.outcome = refused == 0 ? MoneyOutcome::Confirmed : MoneyOutcome::SettledNotTaken;
    result.how = refused == 0 ? "paid, said the library" : "refused, said the library";
    if (terminate)
    {
        if (refused == 0)
        {
            Log("Stake of %d pence paid, then the platform asked the game to end: the game is counted",
                amount);
            result.how += ", and the platform then asked the game to end";
        }
        Terminate();
    }
    return result;
}

// The prize is paid when the library says so, even if the event that follows asks the game to end.
CPlatformCommunicationProtocols::SMoneyResult
CPlatformCommunicationProtocols::LibraryAddToBank(int32_t amount)
{
    SMoneyResult result;
    auto addBank = reinterpret_cast<OneArgumentFunction>(LibraryFunction("WGPAddBank"));
    auto getEvent = reinterpret_cast<NoArgumentFunction>(LibraryFunction("WGPGetEvent"));
    if (!addBank || !getEvent)
    {
        result.how = "not sent: the platform library has no WGPAddBank or WGPGetEvent";
        return result;
    }
    result.before = bank;
    bool paid = addBank(amount) == 0;
    result.outcome = paid ? MoneyOutcome::Confirmed : MoneyOutcome::SettledNotTaken;
    result.how = paid ? "paid, said the library" : "refused, said the library";
    if (!paid)
        Log("Failed to add to bank");
    if (getEvent() == kTerminateEvent)
        Terminate();
    return result;
}
