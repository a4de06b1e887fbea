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
} // namespace

void* CPlatformCommunicationProtocols::LibraryFunction(const char* name) const
{
    return SharedLibrary::Find(library, name);
}

bool CPlatformCommunicationProtocols::LibraryAttach()
{
    std::memset(variablePath, 0, sizeof(variablePath));
    auto getPath = reinterpret_cast<GetVariablePathFunction>(LibraryFunction("WGPGetVariablePath"));
    auto getEvent = reinterpret_cast<NoArgumentFunction>(LibraryFunction("WGPGetEvent"));
    if (!getPath || !getEvent)
        return false;
    getPath(variablePath);
    // Whatever the library wrote, the path stays a terminated text inside its buffer.
    variablePath[kVariablePathSize - 1] = '\0';
    if (getEvent() == kTerminateEvent || variablePath[0] == '\0')
        return false;
    SetVariablePath(std::string(variablePath).c_str());
    return true;
}

void CPlatformCommunicationProtocols::LibraryGetCredit()
{
    auto getCredit = reinterpret_cast<NoArgumentFunction>(LibraryFunction("WGPGetCredit"));
    auto getEvent = reinterpret_cast<NoArgumentFunction>(LibraryFunction("WGPGetEvent"));
    if (!getCredit || !getEvent)
        return;
    int32_t value = getCredit();
    if (getEvent() == kTerminateEvent)
        Terminate();
    else
        credit = value;
}

void CPlatformCommunicationProtocols::LibraryGetBank()
{
    auto getBank = reinterpret_cast<NoArgumentFunction>(LibraryFunction("WGPGetBank"));
    auto getEvent = reinterpret_cast<NoArgumentFunction>(LibraryFunction("WGPGetEvent"));
    if (!getBank || !getEvent)
        return;
    int32_t value = getBank();
    if (getEvent() == kTerminateEvent)
        Terminate();
    else
        bank = value;
}

bool CPlatformCommunicationProtocols::LibraryUseCredit(int32_t amount)
{
    auto useCredit = reinterpret_cast<OneArgumentFunction>(LibraryFunction("WGPUseCredit"));
    auto getEvent = reinterpret_cast<NoArgumentFunction>(LibraryFunction("WGPGetEvent"));
    if (!useCredit || !getEvent)
        return false;
    int32_t refused = useCredit(amount);
    if (getEvent() == kTerminateEvent)
    {
        Terminate();
        return false;
    }
    return refused == 0;
}

// The prize is paid when the library says so, even if the event that follows asks the game to end.
bool CPlatformCommunicationProtocols::LibraryAddToBank(int32_t amount)
{
    auto addBank = reinterpret_cast<OneArgumentFunction>(LibraryFunction("WGPAddBank"));
    auto getEvent = reinterpret_cast<NoArgumentFunction>(LibraryFunction("WGPGetEvent"));
    if (!addBank || !getEvent)
        return false;
    bool paid = addBank(amount) == 0;
    if (!paid)
        Log("Failed to add to bank");
    if (getEvent() == kTerminateEvent)
        Terminate();
    return paid;
}
