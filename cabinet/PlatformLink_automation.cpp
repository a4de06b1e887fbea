// Kind 2 of the platform link: the platform's automation object, reached by program identifier
// and called by dispatch identifier. The object knows stakes by index, so the attach finds the
// index of the game's price once.
#include "cabinet/PlatformLink.h"

#include "cabinet/PayoutMeters.h"

namespace
{
const char* kProgramId = "ClientShell.ClientShellInterface3";

// Dispatch identifiers of the automation object's methods.
enum EShellMethod : int32_t
{
    METHOD_ADD_TO_BANK = 1,              // amount -> integer (not used)
    METHOD_GET_BANK = 14,                // -> bank
    METHOD_GET_CREDIT = 15,              // -> credit
    METHOD_STAKE_AT = 20,                // index 0..9 -> stake in pence
    METHOD_USE_CREDIT_EX = 31,           // stake index -> boolean
    METHOD_USE_CREDIT_FROM_BANK_EX = 32, // stake index -> boolean
    METHOD_NO_STAKE_FOUND = 39,          // no arguments, no result
    METHOD_BANK_TO_CREDIT = 43,          // amount -> boolean
};
} // namespace

bool CPlatformCommunicationProtocols::AutomationAttach()
{
    dispatch.replyTimeoutMs = replyTimeoutMs;
    if (!dispatch.ResolveProgramId(kProgramId))
    {
        Log("Failed to create interface");
        return false;
    }
    if (!dispatch.ConnectRunningInstance())
    {
        Log("Failed to gain active object");
        return false;
    }
    if (!dispatch.QueryDispatch())
    {
        Log("Failed to create dispatch server");
        return false;
    }
    return FindStakeIndex();
}

// The search runs once, at attach, with the price of play of price group 0 as it is then (the
// user file's price overrides come later); later price changes do not move the index.
bool CPlatformCommunicationProtocols::FindStakeIndex()
{
    int32_t price = payoutMeters.PriceOfPlay(0);
    for (int32_t index = 0; index < kStakeCount; ++index)
    {
        int32_t stake = 0;
        if (dispatch.Invoke(METHOD_STAKE_AT, {index}, &stake) && stake == price)
        {
            stakeIndex = index;
            return true;
        }
    }
    Log("Unable to find correct Stake Index");
    dispatch.Invoke(METHOD_NO_STAKE_FOUND, {});
    return false;
}

// Odd pence left in the bank go back to the credit when the game ends.
void CPlatformCommunicationProtocols::AutomationDetach()
{
    int32_t known = GetBank(false);
    int32_t oddPence = known % 100;
    if (oddPence == 0)
        return;
    int32_t done = 0;
    if (!dispatch.Invoke(METHOD_BANK_TO_CREDIT, {oddPence}, &done) || done == 0)
        Log("Failed to transfer bank to credit on exit");
}

void CPlatformCommunicationProtocols::AutomationGetCredit()
{
    if (!dispatch.Invoke(METHOD_GET_CREDIT, {}, &credit))
        Log("Automation call %d failed", int(METHOD_GET_CREDIT));
}

void CPlatformCommunicationProtocols::AutomationGetBank()
{
    if (!dispatch.Invoke(METHOD_GET_BANK, {}, &bank))
        Log("Automation call %d failed", int(METHOD_GET_BANK));
}

bool CPlatformCommunicationProtocols::AutomationUseCredit(int32_t amount)
{
    GetBank(false);
    GetCredit(false);
    int32_t paid = 0;
    if (credit >= amount)
    {
        if (dispatch.Invoke(METHOD_USE_CREDIT_EX, {stakeIndex}, &paid) && paid != 0)
            return true;
        Log("Failed UseCreditEx from credit");
        return false;
    }
    if (bank >= 100 && bank >= amount)
    {
        if (dispatch.Invoke(METHOD_USE_CREDIT_FROM_BANK_EX, {stakeIndex}, &paid) && paid != 0)
            return true;
        Log("Failed UseCreditFromBankEx from bank");
        return false;
    }
    if (int64_t(credit) + int64_t(bank) < int64_t(amount))
        return false;
    // Credit and bank together cover the stake: the platform draws on both.
    dispatch.Invoke(METHOD_BANK_TO_CREDIT, {0});
    if (dispatch.Invoke(METHOD_USE_CREDIT_EX, {stakeIndex}, &paid) && paid != 0)
        return true;
    Log("Failed UseCreditEx from credit & bank");
    return false;
}

// The object's result is not used: the call running without an error is the confirmation.
bool CPlatformCommunicationProtocols::AutomationAddToBank(int32_t amount)
{
    if (dispatch.Invoke(METHOD_ADD_TO_BANK, {amount}))
        return true;
    Log("Automation call %d failed", int(METHOD_ADD_TO_BANK));
    return false;
}
