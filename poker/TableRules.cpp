/*
 * Keeps the chips, the offered buttons and the record of a hand, with tableState as the shared
 * state. Bets go through CommitChips and chips going back through GiveBack, and each action leaves
 * in toCall what the other seat faces: a positive amount is to be added, a negative one means the
 * seat to act has more in than the other can match. BeginHandRecord has to run before the blinds
 * are posted, because actions are dropped while no record is open; CloseHandRecord sums them into
 * the pot and passes the record on. The decision timer reports through the player's timerRunning.
 */
#include "poker/TableRules.h"

#include "app/EngineCore.h"
#include "poker/Blinds.h"
#include "poker/HandEvaluator.h"
#include "poker/TableServices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

STableState tableState;
STableHooks tableHooks;
// Keeps its contents after the hand is closed, until the next BeginHandRecord or ClearTableState.
SHandRecord currentHand;
// True from BeginHandRecord to CloseHandRecord; outside that span actions and burnt cards are not
// recorded.
bool handRecordOpen = false;

namespace
{

// The player's stack last shown on the table; lasts across games.
int32_t shownPlayerChips = 0;

// Indexed by action code, so the order must follow the codes; 0 and 1 have no name.
const char* const kActionNames[8] = {"", "", "RAISE", "CHECK", "FOLD", "ALL IN", "CALL", "BET"};

SSeat& Seat(int32_t seat)
{
    return tableState.seats[seat];
}

// Chips a seat can still commit: its stack less what it has committed and not yet moved.
int32_t Available(int32_t seat)
{
    // Pending chips are still counted in `chips` until they move, hence the subtraction.
    return Seat(seat).chips - Seat(seat).pending;
}

// What a seat has in this betting round plus what it can still put in.
int32_t Total(int32_t seat)
{
    // Stays the same through a commit and through a give-back, since roundBet and the available
    // chips change by opposite amounts. The all-in sums rely on this: 200 in and 300 available is
    // 500 before and after a bet of 100.
    return Seat(seat).roundBet + Available(seat);
}

// Judged by the last action, not by the stack: a seat that went all in against a shorter one may
// still hold chips.
bool IsAllIn(int32_t seat)
{
    return Seat(seat).lastAction == ACTION_ALL_IN;
}

// The amount may be negative, for chips that came back, so that the sum over a hand stays the net
// pot.
void RecordAction(int32_t seat, const char* action, int32_t amount, bool automatic)
{
    if (!handRecordOpen)
        return;
    SHandAction record;
    record.street = CurrentStreet();
    record.seat = seat;
    record.action = action;
    record.amount = amount;
    record.automatic = automatic;
    currentHand.actions.push_back(std::move(record));
}

// Chips back to a seat's stack: from its bet pile, then from the pot.
void GiveBack(int32_t seat, int32_t chips)
{
    STableState& t = tableState;
    SSeat& s = Seat(seat);
    // The pile goes first. Giving back 300 with 200 in the pile takes 200 from there and 100 from
    // the pot.
    int32_t fromPile = std::min(chips, s.betPile);
    s.betPile -= fromPile;
    s.inFront = std::max(0, s.inFront - fromPile);
    int32_t fromPot = chips - fromPile;
    if (fromPot > t.pot)
    {
        engineCore.LogError("Table", "Chips to give back (%d) exceed the pot (%d)", fromPot, t.pot);
        // Limited to what the pot holds, so the pot cannot go negative and no chips are made.
        fromPot = t.pot;
    }
    t.pot -= fromPot;
    s.chips += fromPile + fromPot;
    s.roundBet -= fromPile + fromPot;
}

// A call of `toCall` limited to the seat's chips; what the seat cannot match goes back to the other.
void CommitShortCall(int32_t seat, int32_t toCall, const char* action, bool automatic)
{
    // With 300 to call and 200 available the seat commits 200, and the 100 it cannot match go back
    // to the other seat.
    int32_t d = std::min(toCall, Available(seat));
    CommitChips(seat, d, action, automatic);
    if (toCall > d)
        ReturnChips(1 - seat, toCall - d);
}

} // namespace

// A hand record still open is dropped here without being sent to the recording service.
void ClearTableState()
{
    tableState = STableState{};
    // every game's score counts its opening stack, whatever stack the previous game left shown
    shownPlayerChips = 0;
    currentHand = SHandRecord{};
    handRecordOpen = false;
}

int32_t SmallBlind()
{
    return SmallBlindAt(tableState.ladderIndex);
}
int32_t BigBlind()
{
    return BigBlindAt(tableState.ladderIndex);
}
int32_t StartingStack()
{
    return StartingStackAt(tableState.ladderIndex);
}

int32_t RaiseUnit(int32_t seat)
{
    // The dealer is 0 for the player and 1 for the opponent; the comparison gives true for
    // whichever seat has the button.
    bool holdsButton = (seat == SEAT_PLAYER) == (tableState.dealer == 0);
    return RaiseUnitAt(tableState.ladderIndex, tableState.preflop, holdsButton);
}

// Returns true when the shown stack has changed. Gains add to the score and losses do not reduce
// it: from 0, stacks of 1000, 800 and 1200 score 1000 + 400 = 1400.
bool NotePlayerStackShown()
{
    int32_t chips = tableState.seats[SEAT_PLAYER].chips;
    if (chips == shownPlayerChips)
        return false;
    if (chips > shownPlayerChips)
        tableState.score += chips - shownPlayerChips;
    // Follows losses as well, so chips won back after a loss count again.
    shownPlayerChips = chips;
    return true;
}

int32_t ShownPlayerChips()
{
    return shownPlayerChips;
}

// The flags are tested from the earliest street on; the river flag matters only once the turn is
// dealt.
int32_t CurrentStreet()
{
    const STableState& t = tableState;
    if (t.preflop)
        return STREET_PREFLOP;
    if (!t.turnDealt)
        return STREET_FLOP;
    return t.riverDealt ? STREET_RIVER : STREET_TURN;
}

// A positive amount only becomes pending here; the stack itself is not touched. A negative amount
// returns chips at once, and the record keeps the minus sign.
void CommitChips(int32_t seat, int32_t amount, const char* action, bool automatic)
{
    RecordAction(seat, action, amount, automatic);
    if (amount >= 0)
    {
        Seat(seat).pending += amount;
        Seat(seat).roundBet += amount;
    }
    else
        GiveBack(seat, -amount);
}

void ReturnChips(int32_t seat, int32_t chips)
{
    if (chips <= 0)
        return;
    GiveBack(seat, chips);
    if (!handRecordOpen)
        return;
    // The uncalled part of the seat's latest bets: their recorded amounts shrink by as much.
    int32_t left = chips;
    // Runs from the newest action back. Returning 350 after a bet of 200 and a raise of 300 leaves
    // the raise at 0 and the bet at 150. Negative amounts are passed over.
    for (auto a = currentHand.actions.rbegin(); a != currentHand.actions.rend() && left > 0; ++a)
        if (a->seat == seat && a->amount > 0)
        {
            int32_t take = std::min(left, a->amount);
            a->amount -= take;
            left -= take;
        }
}

// Puts both seats in for the smaller of the two totals, so nothing is left to match. With 400 in
// and 100 available against 100 in and 200 available, the cap is 300: the first seat gets 100 back
// and the second adds 200.
void MatchAllIn()
{
    STableState& t = tableState;
    int32_t cap = std::min(Total(SEAT_PLAYER), Total(SEAT_OPPONENT));
    for (int32_t seat : {SEAT_PLAYER, SEAT_OPPONENT})
    {
        // May be negative, for a seat that already has more than the cap in this round.
        CommitChips(seat, cap - Seat(seat).roundBet, "ALL IN", false);
        Seat(seat).lastAction = ACTION_ALL_IN;
    }
    t.toCall = 0;
}

void PostBlinds()
{
    STableState& t = tableState;
    t.idleStopwatch.Start();
    Seat(SEAT_PLAYER).lastAction = Seat(SEAT_OPPONENT).lastAction = ACTION_NONE;
    int32_t small = SmallBlind(), big = BigBlind();
    // What the small blind must add to match the big one, as that seat is the first to act.
    t.toCall = big - small;
    int32_t smallSeat = t.dealer == 0 ? SEAT_PLAYER : SEAT_OPPONENT;
    int32_t bigSeat = 1 - smallSeat;
    // A stack that just equals its blind counts as short too, since posting it would leave nothing
    // to play with.
    if (Available(smallSeat) <= small || Available(bigSeat) <= big)
    {
        MatchAllIn();
        return;
    }
    CommitChips(smallSeat, small, "SB", false);
    CommitChips(bigSeat, big, "BB", false);
}

// Closes an open bet when `seat` will not act: a positive toCall is the other seat's uncalled bet,
// a negative one this seat's own excess.
void SettleSkippedSeat(int32_t seat)
{
    STableState& t = tableState;
    if (t.toCall > 0)
        ReturnChips(1 - seat, t.toCall);
    else if (t.toCall < 0)
        ReturnChips(seat, -t.toCall);
    t.toCall = 0;
}

// Applies when the other seat went all in for less than `seat` has already put in; true means the
// excess went back and nothing is left to call.
bool ReturnUnmatchedChips(int32_t seat)
{
    STableState& t = tableState;
    if (t.toCall >= 0 || IsAllIn(seat) || !IsAllIn(1 - seat))
        return false;
    int32_t before = ChipsAtTable();
    ReturnChips(seat, -t.toCall);
    t.toCall = 0;
    AssertChipsKept(before, "ReturnUnmatchedChips");
    return true;
}

// Forces the all-in below the small blind at any time, and below the big blind before the flop
// when the player deals, which makes the opponent the big blind. True means both seats are now all
// in.
bool OpponentForcedAllIn()
{
    const STableState& t = tableState;
    int32_t chips = Available(SEAT_OPPONENT);
    if (!((t.preflop && t.dealer == 0 && chips < BigBlind()) || chips < SmallBlind()))
        return false;
    SSeat& o = Seat(SEAT_OPPONENT);
    std::snprintf(o.speech, sizeof o.speech, "ALL IN!");
    o.bubbleTime = 2.5f;
    MatchAllIn();
    return true;
}

// The mirror of OpponentForcedAllIn: here the big blind test applies when the opponent deals.
bool PlayerForcedAllIn()
{
    const STableState& t = tableState;
    int32_t chips = Available(SEAT_PLAYER);
    if (!((t.preflop && t.dealer == 1 && chips < BigBlind()) || chips < SmallBlind()))
        return false;
    MatchAllIn();
    return true;
}

// `amount` counts what comes on top of the call, and toCall is left as what the player then faces.
void ApplyOpponentDecision(int32_t code, int32_t amount, float decisionSeconds)
{
    STableState& t = tableState;
    SSeat& o = Seat(SEAT_OPPONENT);
    SSeat& p = Seat(SEAT_PLAYER);
    // Set before the switch because a call for the last chips changes it to all in, which the
    // bubble time below depends on.
    o.lastAction = code;
    switch (code)
    {
        case ACTION_RAISE:
            std::snprintf(o.speech, sizeof o.speech, "RAISE %d", amount);
            ++t.raisesThisRound;
            // With 50 to call, a raise of 100 commits 150 and leaves the player 100 to call.
            CommitChips(SEAT_OPPONENT, amount + t.toCall, "RAISE", false);
            t.toCall = amount;
            break;
        case ACTION_CHECK:
            std::snprintf(o.speech, sizeof o.speech, "CHECK");
            CommitChips(SEAT_OPPONENT, 0, "CHECK", false);
            break;
        case ACTION_FOLD:
            std::snprintf(o.speech, sizeof o.speech, "FOLD!");
            CommitChips(SEAT_OPPONENT, 0, "FOLD", false);
            t.toCall = 0;
            break;
        case ACTION_CALL:
        case ACTION_BET:
            if (code == ACTION_BET && t.toCall == 0)
            {
                std::snprintf(o.speech, sizeof o.speech, "BET");
                CommitChips(SEAT_OPPONENT, amount, "BET", false);
                t.toCall = amount;
                break;
            }
            // a call, limited to the opponent's chips; a BET made while something is to call is one too
            std::snprintf(o.speech, sizeof o.speech, "CALL");
            // Tested before the commit, which shrinks the available chips. A call that takes the
            // whole stack marks both seats all in, as neither can bet further.
            if (t.toCall >= Available(SEAT_OPPONENT))
                o.lastAction = p.lastAction = ACTION_ALL_IN;
            if (t.toCall < 0)
                CommitChips(SEAT_OPPONENT, t.toCall, "CALL", false);
            else
                CommitShortCall(SEAT_OPPONENT, t.toCall, "CALL", false);
            t.toCall = 0;
            break;
        case ACTION_ALL_IN:
            // Has to be settled before the commit below changes both toCall and the available
            // chips.
            if (IsAllIn(SEAT_PLAYER) && t.toCall != 0 && Available(SEAT_OPPONENT) > t.toCall)
                std::snprintf(o.speech, sizeof o.speech, "CALL");
            else
                std::snprintf(o.speech, sizeof o.speech, "ALL IN!");
            if (!IsAllIn(SEAT_PLAYER))
            {
                int32_t own = Total(SEAT_OPPONENT), other = Total(SEAT_PLAYER);
                if (own < other)
                {
                    CommitChips(SEAT_OPPONENT, Available(SEAT_OPPONENT), "ALL IN", false);
                    // The whole total is in, so the player faces the difference: a total of 500
                    // against 200 already in leaves 300. It is negative if the player has more in
                    // than that.
                    t.toCall = own - p.roundBet;
                }
                else
                {
                    // Commits no more than the player can match; the player then needs the whole
                    // available stack to call.
                    CommitChips(SEAT_OPPONENT, other - o.roundBet, "ALL IN", false);
                    t.toCall = Available(SEAT_PLAYER);
                }
            }
            else
            {
                if (t.toCall >= 0)
                    CommitShortCall(SEAT_OPPONENT, t.toCall, "ALL IN", false);
                else
                    CommitChips(SEAT_OPPONENT, t.toCall, "ALL IN", false);
                t.toCall = 0;
            }
            break;
        default:
            // An unlisted code commits nothing and leaves toCall as it was.
            std::snprintf(o.speech, sizeof o.speech, "@%%#!");
            break;
    }
    if (o.lastAction == ACTION_ALL_IN)
        o.bubbleTime = 2.5f;
    else
        o.bubbleTime = code == ACTION_FOLD ? 2.0f : decisionSeconds;
}

// Returns one bit per action code. Which buttons appear depends on the street, the dealer, what
// there is to call and the chips the player can still commit.
uint32_t OfferedButtons()
{
    const STableState& t = tableState;
    int32_t c = Available(SEAT_PLAYER), toCall = t.toCall, unit = RaiseUnit(SEAT_PLAYER), big = BigBlind();
    uint32_t offered = 0;
    auto offer = [&offered](int32_t code, bool when)
    {
        if (when)
            offered |= ButtonBit(code);
    };
    if (t.preflop && t.dealer == 0)
    {
        offer(ACTION_FOLD, true);
        offer(ACTION_CALL, c >= toCall);
        // From the dealer's seat before the flop, a raise is offered only while nobody has raised
        // in this round.
        offer(ACTION_RAISE, t.raisesThisRound == 0 && c >= unit + toCall);
        offer(ACTION_ALL_IN, true);
    }
    else if (t.preflop)
    {
        int32_t last = Seat(SEAT_OPPONENT).lastAction;
        if (last == ACTION_ALL_IN)
        {
            offer(ACTION_FOLD, true);
            // Strictly more than the call, since a call for exactly the whole stack is what ALL IN
            // does.
            offer(ACTION_CALL, c > toCall);
            offer(ACTION_RAISE, c >= unit + toCall);
        }
        else if (last == ACTION_RAISE || last == ACTION_BET)
        {
            offer(ACTION_FOLD, true);
            offer(ACTION_CALL, c >= toCall);
            offer(ACTION_RAISE, c >= unit + toCall);
        }
        else
        {
            offer(ACTION_CHECK, true);
            offer(ACTION_BET, c >= big);
            offer(ACTION_RAISE, c >= unit);
        }
        offer(ACTION_ALL_IN, true);
    }
    else
    {
        offer(ACTION_CHECK, toCall == 0 && c >= big);
        if (!IsAllIn(SEAT_OPPONENT))
        {
            if (c >= big)
            {
                offer(ACTION_BET, toCall == 0);
                offer(ACTION_CALL, toCall != 0 && c > toCall);
            }
            else
                offer(ACTION_CALL, toCall != 0 && c > toCall);
        }
        offer(ACTION_RAISE, c >= unit + toCall);
        offer(ACTION_ALL_IN, true);
        // Must stay last, as it reads the buttons offered so far. With nothing to call, folding is
        // offered only if ALL IN would otherwise be the sole choice.
        offer(ACTION_FOLD, toCall != 0 || offered == ButtonBit(ACTION_ALL_IN));
    }
    return offered;
}

// The order is the preference: a free check first, then a call, a fold and a bet. RAISE and ALL IN
// are not picked; if nothing listed is offered the answer is a fold.
int32_t AutomaticButton(uint32_t offered)
{
    for (int32_t code : {ACTION_CHECK, ACTION_CALL, ACTION_FOLD, ACTION_BET})
        if (offered & ButtonBit(code))
            return code;
    return ACTION_FOLD;
}

int32_t BetBoxMaximum()
{
    // The integer division rounds down to whole hundreds before the call is taken off: 750
    // available with 50 to call gives 700 - 50 = 650. The result is negative when the call exceeds
    // the rounded stack.
    return Available(SEAT_PLAYER) / 100 * 100 - tableState.toCall;
}

// Leaves in toCall what the opponent faces. `automatic` does not change the play; it is only noted
// in the record.
void ApplyPlayerAction(int32_t code, bool automatic)
{
    STableState& t = tableState;
    SSeat& p = Seat(SEAT_PLAYER);
    int32_t c = Available(SEAT_PLAYER);
    switch (code)
    {
        case ACTION_RAISE:
        case ACTION_BET:
        {
            int32_t stake = (code == ACTION_RAISE ? t.betBoxAmount : t.betUnit) + t.toCall;
            // A stake equal to the available chips takes the other branch and becomes an all-in.
            if (stake < c)
            {
                ++t.raisesThisRound;
                CommitChips(SEAT_PLAYER, t.betBoxAmount + t.toCall, kActionNames[code], automatic);
                t.toCall = t.betBoxAmount;
                p.lastAction = code;
            }
            else
            {
                CommitChips(SEAT_PLAYER, c, "ALL IN", automatic);
                // For a raise, the part beyond the call is what the opponent faces: 250 available
                // with 100 to call leaves 150.
                t.toCall = code == ACTION_RAISE ? c - t.toCall : c;
                p.lastAction = ACTION_ALL_IN;
            }
            break;
        }
        case ACTION_CHECK:
            CommitChips(SEAT_PLAYER, 0, "CHECK", automatic);
            t.toCall = 0;
            p.lastAction = ACTION_CHECK;
            break;
        case ACTION_FOLD:
            CommitChips(SEAT_PLAYER, 0, "FOLD", automatic);
            t.winner = WINNER_OPPONENT;
            p.lastAction = ACTION_FOLD;
            // Picked up by ReturnFromTurn, which then goes to the award instead of back to the
            // betting.
            t.returnState = TABLE_AWARD;
            t.bettingStep = 0;
            t.toCall = 0;
            break;
        case ACTION_ALL_IN:
            if (!IsAllIn(SEAT_OPPONENT))
            {
                int32_t own = Total(SEAT_PLAYER), other = Total(SEAT_OPPONENT);
                if (own < other)
                {
                    CommitChips(SEAT_PLAYER, c, "ALL IN", automatic);
                    // Negative when the opponent already has more in this round than the player's
                    // whole total; the excess can then go back.
                    t.toCall = own - Seat(SEAT_OPPONENT).roundBet;
                }
                else
                {
                    CommitChips(SEAT_PLAYER, other - p.roundBet, "ALL IN", automatic);
                    t.toCall = Available(SEAT_OPPONENT);
                }
                // Counts all-ins chosen while the opponent was not all in; answers to an all-in
                // and forced ones do not count.
                ++p.voluntaryAllIns;
            }
            else
            {
                if (t.toCall >= 0)
                    CommitShortCall(SEAT_PLAYER, t.toCall, "ALL IN", automatic);
                else
                    CommitChips(SEAT_PLAYER, t.toCall, "ALL IN", automatic);
                t.toCall = 0;
            }
            p.lastAction = ACTION_ALL_IN;
            break;
        case ACTION_CALL:
            if (t.toCall < 0)
                CommitChips(SEAT_PLAYER, t.toCall, "CALL", automatic);
            else
                CommitShortCall(SEAT_PLAYER, t.toCall, "CALL", automatic);
            t.toCall = 0;
            p.lastAction = ACTION_CALL;
            break;
        default:
            break;
    }
}

// Results are cleared first, so a seat with fewer than five cards shows no hand rather than an
// earlier one.
void EvaluateSeats()
{
    for (SSeat& s : tableState.seats)
    {
        for (int32_t& mark : s.marks)
            mark = MARK_UNUSED;
        s.handValue = 0;
        s.category = HAND_NO_WIN;
        if (s.count > 4)
            s.category = EvaluateHand(s.cards, s.count, &s.handValue, s.marks);
    }
}

// Follows timerRunning: once it is set the countdown starts, and if it is cleared before the end
// the player acted in time. When the time runs out this function clears it itself.
void StepDecisionTimer()
{
    STableState& t = tableState;
    SSeat& p = t.seats[SEAT_PLAYER];
    if (p.timerRunning && !t.decisionTimerOn)
    {
        t.decisionTimerOn = true;
        t.decisionSteps = 0;
        // Each step lasts an equal part of the limit.
        t.decisionTimer.SetCountdown(p.decisionTimeLimit / kDecisionSteps, kDecisionSteps, true);
        return;
    }
    if (!t.decisionTimerOn)
        return;
    if (!p.timerRunning)
    {
        // pressed in time
        t.decisionTimerOn = false;
        return;
    }
    if (!t.decisionTimer.Expired())
        return;
    if (t.decisionSteps < kDecisionSteps)
    {
        ++t.decisionSteps;
        return;
    }
    // run out: the turn presses for the player, and the bubbles close
    t.decisionTimerOn = false;
    p.timerRunning = false;
    t.bubbleTimer.SetCountdown(0, 0, true);
}

// A negative returnState means that no special return was asked for. It is reset after use, so one
// fold cannot send a later turn to the award.
void ReturnFromTurn()
{
    STableState& t = tableState;
    t.state = t.returnState >= 0 ? t.returnState : TABLE_BETTING;
    t.returnState = -1;
}

// Takes the stacks as they stand, so it has to run before any chips of the hand move. It also
// counts the hand and uses up freshDeck, so one reshuffle is noted for one hand.
void BeginHandRecord(int32_t game, int32_t band)
{
    STableState& t = tableState;
    SHandRecord& h = currentHand;
    h.game = game;
    h.hand = ++t.handNumber;
    h.table = t.ladderIndex;
    h.opponent = t.ladderIndex >= 0 && t.ladderIndex < kTableRungs && t.ladder[t.ladderIndex].opponentName
                     ? t.ladder[t.ladderIndex].opponentName
                     : "";
    h.band = band;
    h.dealer = t.dealer;
    h.reshuffled = t.freshDeck;
    t.freshDeck = false;
    h.blinds[0] = SmallBlind();
    h.blinds[1] = BigBlind();
    for (int32_t seat : {SEAT_PLAYER, SEAT_OPPONENT})
    {
        h.stacks[seat] = Seat(seat).chips;
        h.cards[seat].clear();
    }
    h.board.clear();
    h.burn.clear();
    h.actions.clear();
    h.winner = WINNER_NONE;
    h.showdown = false;
    h.pot = 0;
    h.ended.clear();
    handRecordOpen = true;
}

void RecordBurn(CardCode card)
{
    if (handRecordOpen)
        currentHand.burn.push_back(card);
}

// A second call for the same hand does nothing, which lets RunTable call it at the end of a game
// whether or not a hand is open.
void CloseHandRecord(const char* ended)
{
    if (!handRecordOpen)
        return;
    STableState& t = tableState;
    SHandRecord& h = currentHand;
    // With any other ending, such as "quit", the hand has no winner, whatever tableState.winner
    // still holds.
    bool decided = std::strcmp(ended, "fold") == 0 || std::strcmp(ended, "showdown") == 0;
    h.ended = ended;
    h.showdown = std::strcmp(ended, "showdown") == 0;
    h.winner = decided ? t.winner : WINNER_NONE;
    h.pot = 0;
    // Negative amounts and the reductions made by ReturnChips leave the net pot here, without
    // uncalled chips.
    for (const SHandAction& a : h.actions)
        h.pot += a.amount;
    for (int32_t seat : {SEAT_PLAYER, SEAT_OPPONENT})
    {
        const SSeat& s = Seat(seat);
        h.cards[seat].assign(s.cards, s.cards + std::min(s.count, 2));
        h.hands[seat] = HandName(EvaluateHand(s.cards, s.count, nullptr, nullptr));
        h.stacksAfter[seat] = s.chips;
    }
    const SSeat& p = Seat(SEAT_PLAYER);
    // The first two cards of a seat are its own and the rest the board: seven cards give a board
    // of five. With two or fewer the board is empty.
    h.board.assign(p.cards + std::min(p.count, 2), p.cards + p.count);
    handRecordOpen = false;
    if (tableServices.recordHand)
        tableServices.recordHand(h);
}
