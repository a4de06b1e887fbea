// The platform link against a scripted automation object: the stake index search, the three ways
// a stake is paid, the odd pence moved back at detach, and an object that is missing or goes away.
#include "cabinet/PlatformLink.h"
#include "cabinet/MoneyRecord.h"

#include "app/EngineCore.h"
#include "cabinet/PayoutMeters.h"
#include "platform/Clock.h"
#include "tests/support/PlatformLinkFakes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <cstdlib>

using Link = CPlatformCommunicationProtocols;

namespace
{
std::string LastLog()
{
    return engineCore.LastLogLine();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Automation object
// ---------------------------------------------------------------------------------------------
namespace
{
struct SAutomationState
{
    // The position is the stake index: the built-in price of 100 is found at 1, and 700 at 7.
    std::vector<int32_t> stakes{50, 100, 200, 300, 400, 500, 600, 700, 800, 900};
    int32_t credit = 0;
    int32_t bank = 0;
    int32_t paidResult = 1; // what 31, 32 and 43 answer
};

// Holds the state by reference and runs on the fake object's thread. The state must therefore be
// declared before the object, so that the object's destructor has joined the thread before the
// state goes.
CFakeAutomationObject::Answer AnswerFrom(SAutomationState& state)
{
    return [&state](const SAutomationRequest& request, int32_t& result)
    {
        switch (request.dispatchId)
        {
            case 14:
                result = state.bank;
                break;
            case 15:
                result = state.credit;
                break;
            case 20:
                // The index is used unchecked, so a script that asks beyond the ten stakes needs a
                // longer table.
                result = state.stakes[size_t(request.arguments[0])];
                break;
            case 31:
            case 32:
            case 43:
                result = state.paidResult;
                break;
            // Other methods succeed with 0, among them 39, which the link calls after a failed
            // stake search.
            default:
                result = 0;
        }
        return int32_t(AUTOMATION_DONE);
    };
}
} // namespace

class PlatformLinkAutomationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Link::SetReplyTimeoutForTests(300);
        setenv("TIDEWICK_AUTOMATION_DIR", scratch.Path().c_str(), 1);
        moneyRecord.ForgetForTests();
    }
    void TearDown() override
    {
        unsetenv("TIDEWICK_AUTOMATION_DIR");
        Link::SetReplyTimeoutForTests(0);
        Clock::UseVirtualClock(false);
    }
    CScratchFolder scratch;
};

TEST_F(PlatformLinkAutomationTest, StakeIndexSearch)
{
    SAutomationState state;
    CFakeAutomationObject object(scratch.Path(), AnswerFrom(state));
    Link link;
    ASSERT_TRUE(link.Attach(2));
    EXPECT_EQ(link.GetKind(), PlatformKind::Automation);
    EXPECT_EQ(link.GetStakeIndex(), 1);
    EXPECT_STREQ(link.GetVariablePath(), "~system");
    // The search stops at the first match: index 0 holds 50, index 1 holds 100, and no further
    // stake is asked for.
    EXPECT_EQ(object.Calls(), (std::vector<std::string>{"20 0", "20 1"}));

    // the price of play of price group 0 at the time of the attach
    payoutMeters.SetPriceOfPlay(0, 700);
    ASSERT_TRUE(link.Attach(2));
    EXPECT_EQ(link.GetStakeIndex(), 7);

    // no stake equals the price
    object.ClearCalls();
    payoutMeters.SetPriceOfPlay(0, 123);
    EXPECT_FALSE(link.Attach(2));
    // This fixture does not reset the global meters. The later tests attach with a price of 100
    // and expect stake index 1, so the price is put back by hand.
    payoutMeters.SetPriceOfPlay(0, 100);
    EXPECT_NE(LastLog().find("Unable to find correct Stake Index"), std::string::npos);
    std::vector<std::string> calls = object.Calls();
    // Ten stake queries, "20 0" to "20 9", and then one call of 39.
    ASSERT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls[9], "20 9");
    EXPECT_EQ(calls[10], "39");
}

TEST_F(PlatformLinkAutomationTest, StakePaymentPaths)
{
    struct SCase
    {
        int32_t credit, bank, paidResult;
        std::vector<std::string> calls;
        bool result;
        const char* log;
    };
    // The price is 100. A credit of 150 covers it alone (31); with 40 in credit a bank of 150
    // covers it (32); 40 and 80 only do so together, so 43 moves money first and 31 then pays.
    // With 0 and 50 the total is too small.
    const SCase cases[] = {
        {0, 50, 1, {}, false, nullptr},       // the common check fails: nothing is called
        {150, 0, 1, {"31 1"}, true, nullptr}, // from the credit
        {150, 0, 0, {"31 1"}, false, "Failed UseCreditEx from credit"},
        {40, 150, 1, {"32 1"}, true, nullptr}, // from the bank
        {40, 150, 0, {"32 1"}, false, "Failed UseCreditFromBankEx from bank"},
        {40, 80, 1, {"43 0", "31 1"}, true, nullptr}, // from both
        {40, 80, 0, {"43 0", "31 1"}, false, "Failed UseCreditEx from credit & bank"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.credit) + "/" + std::to_string(c.bank));
        Clock::UseVirtualClock(true);
        SAutomationState state;
        state.credit = c.credit;
        state.bank = c.bank;
        state.paidResult = c.paidResult;
        CFakeAutomationObject object(scratch.Path(), AnswerFrom(state));
        Link link;
        ASSERT_TRUE(link.Attach(2));
        // UseCredit decides on the amounts read here: the expected calls contain no new 14 or 15,
        // so without these two reads it would not know the case's figures.
        EXPECT_EQ(link.GetBank(true), c.bank);
        EXPECT_EQ(link.GetCredit(true), c.credit);
        object.ClearCalls();
        std::string logBefore = LastLog();
        EXPECT_EQ(link.UseCredit(100), c.result);
        EXPECT_EQ(object.Calls(), c.calls);
        if (c.log)
            EXPECT_NE(LastLog().find(c.log), std::string::npos);
        else
            EXPECT_EQ(LastLog(), logBefore);
    }
}

TEST_F(PlatformLinkAutomationTest, DetachMovesOddPenceToTheCredit)
{
    // 250 leaves 50 over a multiple of 100, which goes to the credit as "43 50"; 300 leaves
    // nothing, so no call is made.
    for (int32_t bank : {250, 300})
    {
        SAutomationState state;
        state.bank = bank;
        CFakeAutomationObject object(scratch.Path(), AnswerFrom(state));
        Link link;
        ASSERT_TRUE(link.Attach(2));
        link.GetBank(true);
        object.ClearCalls();
        link.Detach();
        EXPECT_EQ(object.Calls(),
                  bank == 250 ? std::vector<std::string>{"43 50"} : std::vector<std::string>{});
    }
    SAutomationState refusing;
    // 99 odd pence have to move, but the object answers 43 with 0, which the link must log as a
    // failure.
    refusing.bank = 199;
    refusing.paidResult = 0;
    CFakeAutomationObject object(scratch.Path(), AnswerFrom(refusing));
    Link link;
    ASSERT_TRUE(link.Attach(2));
    link.GetBank(true);
    link.Detach();
    EXPECT_NE(LastLog().find("Failed to transfer bank to credit on exit"), std::string::npos);
}

TEST_F(PlatformLinkAutomationTest, AttachFailures)
{
    Link link;
    // no endpoint registered
    EXPECT_FALSE(link.Attach(2));
    EXPECT_NE(LastLog().find("Failed to create interface"), std::string::npos);
    // a registered endpoint that nobody serves
    int stale = Socket::ListenUnix(scratch.File("ClientShell.ClientShellInterface3"));
    Socket::Close(stale);
    EXPECT_FALSE(link.Attach(2));
    EXPECT_NE(LastLog().find("Failed to gain active object"), std::string::npos);
    EXPECT_EQ(link.GetKind(), PlatformKind::Detached);

    // the object goes away after the attach: calls fail, values stay
    SAutomationState state;
    state.credit = 500;
    {
        // The inner scope ends the object, and with it the connection, while the link stays
        // attached.
        CFakeAutomationObject object(scratch.Path(), AnswerFrom(state));
        ASSERT_TRUE(link.Attach(2));
        EXPECT_EQ(link.GetCredit(true), 500);
    }
    EXPECT_EQ(link.GetCredit(true), 500);
    // The remembered credit of 500 would cover the 100, but a payment the object cannot confirm
    // must not count as made.
    EXPECT_FALSE(link.UseCredit(100));
}

// A call whose answer is lost drops the connection; the link connects again for the next call and
// tells the stake or prize by the money read again: moved by the amount, or left open.
TEST_F(PlatformLinkAutomationTest, LostAnswersReconnectAndSettleByTheMoney)
{
    struct SCase
    {
        const char* name;
        bool stake;
        bool carriedOut;
        MoneyOutcome expected;
    } cases[] = {
        {"stake taken, answer lost", true, true, MoneyOutcome::SettledTaken},
        {"stake not taken, answer lost", true, false, MoneyOutcome::Unresolved},
        {"prize paid, answer lost", false, true, MoneyOutcome::SettledTaken},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        moneyRecord.ForgetForTests();
        SAutomationState state;
        state.credit = 500;
        bool lose = false;
        CFakeAutomationObject object(
            scratch.Path(),
            [&](const SAutomationRequest& request, int32_t& result)
            {
                int32_t status = AnswerFrom(state)(request, result);
                const bool money = request.dispatchId == 31 || request.dispatchId == 1;
                if (!money || !lose)
                    return status;
                lose = false;
                if (c.carriedOut)
                    request.dispatchId == 31 ? state.credit -= 100 : state.bank += 100;
                return CFakeAutomationObject::kNoAnswer;
            });
        Link link;
        ASSERT_TRUE(link.Attach(2));
        link.GetBank(true);
        link.GetCredit(true);
        lose = true;
        EXPECT_EQ(c.stake ? link.UseCredit(100) : link.AddToBank(100), MoneyMoved(c.expected));
        EXPECT_EQ(MoneyOutcomeName(link.LastOutcome()), std::string(MoneyOutcomeName(c.expected)));
        EXPECT_EQ(moneyRecord.HasOpenItem(), c.expected == MoneyOutcome::Unresolved);
        // the object is reached again: later reads work
        state.credit = 777;
        EXPECT_EQ(link.GetCredit(true), 777);
    }
}

// A bank at or below zero has no odd pence to give back at exit; a price of play the object has
// no stake for is never asked for.
TEST_F(PlatformLinkAutomationTest, NoTransferFromANegativeBankAndNoStakeAtAnotherPrice)
{
    SAutomationState state;
    state.bank = -250;
    state.credit = 1000;
    CFakeAutomationObject object(scratch.Path(), AnswerFrom(state));
    Link link;
    ASSERT_TRUE(link.Attach(2));
    link.GetBank(true);
    link.GetCredit(true);
    object.ClearCalls();
    EXPECT_FALSE(link.UseCredit(150)); // the object's stake at the index found is 100
    EXPECT_EQ(object.Calls(), std::vector<std::string>{});
    EXPECT_NE(LastLog().find("is 100 pence"), std::string::npos) << LastLog();
    link.Detach();
    EXPECT_EQ(object.Calls(), std::vector<std::string>{});
}
