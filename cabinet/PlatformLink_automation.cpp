// Kind 2 of the platform link: the platform's automation object, reached by program identifier
// and called by dispatch identifier. The object knows stakes by index, so the attach finds the
// index of the game's price once.
#include "cabinet/PlatformLink.h"

#include "cabinet/PayoutMeters.h"
#include "platform/Clock.h"

#include <algorithm>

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
            stakeAmount = stake;
            return true;
        }
    }
    Log("Unable to find correct Stake Index");
    dispatch.Invoke(METHOD_NO_STAKE_FOUND, {});
    return false;
}

// Odd pence left in the bank go back to the credit when the game ends; a bank that is not above
// zero has none to give back.
void CPlatformCommunicationProtocols::AutomationDetach()
{
    int32_t known = GetBank(false);
    if (known <= 0)
        return;
    int32_t oddPence = known % 100;
    if (oddPence == 0)
        return;
    int32_t done = 0;
    if (!AutomationCall(METHOD_BANK_TO_CREDIT, {oddPence}, &done) || done == 0)
        Log("Failed to transfer bank to credit on exit");
}

// A call that lost its answer dropped the connection: it is made again (with the TCP kinds'
// hold-off after a failed round) before the next call, so the cabinet does not stay dead.
bool CPlatformCommunicationProtocols::AutomationReconnect()
{
    if (dispatch.HasDispatch())
        return true;
    if (!MayReconnect())
        return false;
    if (dispatch.ResolveProgramId(kProgramId) && dispatch.ConnectRunningInstance() &&
        dispatch.QueryDispatch())
    {
        reconnectHoldMs = 0;
        Log("Reconnected to the automation object");
        return true;
    }
    dispatch.Release();
    HoldReconnectsOff();
    Log("Cannot reconnect to the automation object; next try in %u ms", unsigned(reconnectHoldMs));
    return false;
}

bool CPlatformCommunicationProtocols::AutomationCall(int32_t dispatchId,
                                                     std::initializer_list<int32_t> arguments,
                                                     int32_t* result)
{
    AutomationReconnect();
    return dispatch.Invoke(dispatchId, arguments, result);
}

bool CPlatformCommunicationProtocols::AutomationGetCredit()
{
    if (AutomationCall(METHOD_GET_CREDIT, {}, &credit))
        return true;
    Log("Automation call %d failed", int(METHOD_GET_CREDIT));
    return false;
}

bool CPlatformCommunicationProtocols::AutomationGetBank()
{
    if (AutomationCall(METHOD_GET_BANK, {}, &bank))
        return true;
    Log("Automation call %d failed", int(METHOD_GET_BANK));
    return false;
}

/*
==================
CPlatformCommunicationProtocols::AutomationUseCredit

The object takes the stake at the index found at attach, never an amount: a price of play that
differs from that stake (a price changed by the user file) is not asked for, since the meters would
be charged with one amount while the platform took another. Credit and bank are known first,
so that a call that loses its answer can be told by the money read again (values polled within the
last second count as fresh; a stale one can only leave the stake unresolved, never misjudge it).
==================
*/
CPlatformCommunicationProtocols::SMoneyResult
CPlatformCommunicationProtocols::AutomationUseCredit(int32_t amount)
{
    SMoneyResult result;
    if (amount != stakeAmount)
    {
        Log("Stake of %d pence not asked for: the automation object's stake at index %d is %d pence", amount,
            int(stakeIndex), int(stakeAmount));
        return result;
    }
    // the values of the last second's polls, or read now: the money before the stake
    GetBank(false);
    GetCredit(false);
    const int64_t before = int64_t(credit) + bank;
    result.before = before;
    int32_t paid = 0;
    const char* failure = nullptr;
    bool answered = false;
    if (credit >= amount)
    {
        answered = AutomationCall(METHOD_USE_CREDIT_EX, {stakeIndex}, &paid);
        failure = "Failed UseCreditEx from credit";
    }
    else if (bank >= 100 && bank >= amount)
    {
        answered = AutomationCall(METHOD_USE_CREDIT_FROM_BANK_EX, {stakeIndex}, &paid);
        failure = "Failed UseCreditFromBankEx from bank";
    }
    else if (before < amount)
        return SMoneyResult();
    else
    {
        // credit and bank together cover the stake: the platform draws on both
        AutomationCall(METHOD_BANK_TO_CREDIT, {0});
        answered = AutomationCall(METHOD_USE_CREDIT_EX, {stakeIndex}, &paid);
        failure = "Failed UseCreditEx from credit & bank";
    }
    if (answered && paid != 0)
    {
        result.outcome = MoneyOutcome::Confirmed;
        return result;
    }
    if (!answered && dispatch.LastCallLost())
    {
        Log("The automation object did not answer the stake of %d pence", amount);
        return AutomationSettle(true, amount, before);
    }
    Log("%s", failure);
    result.outcome = MoneyOutcome::SettledNotTaken;
    result.how = "refused by the automation object";
    return result;
}

// The object's result is not used: the call running without an error is the confirmation. A call
// that lost its answer may have paid: the bank read again tells.
CPlatformCommunicationProtocols::SMoneyResult
CPlatformCommunicationProtocols::AutomationAddToBank(int32_t amount)
{
    SMoneyResult result;
    if (!AutomationGetBank())
    {
        Log("Prize of %d pence not sent: the platform's bank could not be read", amount);
        result.how = "not sent: the platform's bank could not be read";
        return result;
    }
    const int64_t before = bank;
    result.before = before;
    if (AutomationCall(METHOD_ADD_TO_BANK, {amount}))
    {
        result.outcome = MoneyOutcome::Confirmed;
        return result;
    }
    if (dispatch.LastCallLost())
    {
        Log("The automation object did not answer the prize of %d pence", amount);
        return AutomationSettle(false, amount, before);
    }
    Log("Automation call %d failed", int(METHOD_ADD_TO_BANK));
    result.outcome = MoneyOutcome::SettledNotTaken;
    result.how = "refused by the automation object";
    return result;
}

CPlatformCommunicationProtocols::SMoneyResult
CPlatformCommunicationProtocols::AutomationSettle(bool stake, int32_t amount, int64_t before)
{
    SMoneyResult result;
    result.before = before;
    result.outcome = MoneyOutcome::Unresolved;
    reconnectHoldMs = 0; // the read again connects at once
    int64_t after = 0;
    if (!ReadMoney(stake, after))
    {
        result.how = "no answer, and the money could not be read again";
        Log("%s of %d pence unresolved: %s; no stake is taken until it is settled", stake ? "Stake" : "Prize",
            amount, result.how.c_str());
        return result;
    }
    result.after = after;
    int64_t moved = stake ? before - after : after - before;
    if (moved == amount)
    {
        result.outcome = MoneyOutcome::SettledTaken;
        result.how = "no answer; the money read again moved by the amount";
        Log("%s of %d pence %s without an answer", stake ? "Stake" : "Prize", amount,
            stake ? "taken by the platform" : "paid into the platform's bank");
        return result;
    }
    result.how = moved == 0
                     ? "no answer, and the money has not moved yet"
                     : "no answer, and the money moved by " + std::to_string(after - before) + " pence";
    Log("%s of %d pence unresolved: %s; no stake is taken until it is settled", stake ? "Stake" : "Prize",
        amount, result.how.c_str());
    return result;
}
