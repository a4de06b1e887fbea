/*
 * Turns what a bot sees at the table into the index of one button. ChoosePlayerButton selects a
 * strategy; apart from the random one, each strategy hands FirstOffered an order of preference, so
 * a button that is not offered is passed over. The tight player grades its cards by score or
 * category, the strong one by simulated equity. The random and strong players advance the caller's
 * generator, so the order of calls affects later choices.
 */
#include "tools/sim/SimPlayers.h"

#include "poker/HandEvaluator.h"
#include "poker/Opponent.h"

#include <cstring>

namespace
{

// Indexed by EPlayerKind: the order must match the enum, and the loop in ParsePlayerKind must
// cover the same five entries.
const char* const kKindNames[] = {"idle", "random", "caller", "tight", "strong"};

// The first of `wanted` that is offered, else BUTTON_NONE.
int32_t FirstOffered(const SPlayerView& view, std::initializer_list<int32_t> wanted)
{
    for (int32_t button : wanted)
        if (view.offered[button])
            return button;
    return BUTTON_NONE;
}

int32_t ChooseRandom(const SPlayerView& view, std::mt19937& random)
{
    int32_t offered[6];
    int32_t count = 0;
    for (int32_t i = 0; i < 6; ++i)
        if (view.offered[i])
            offered[count++] = i;
    // The test for zero comes first because a modulo by zero is undefined. With FOLD, CALL and BET
    // offered the list is {2, 4, 5}, and a draw of 7 gives 7 % 3 = 1, so CALL.
    return count ? offered[random() % uint32_t(count)] : BUTTON_NONE;
}

int32_t ChooseCaller(const SPlayerView& view)
{
    return FirstOffered(view, {BUTTON_CHECK, BUTTON_CALL, BUTTON_ALL_IN});
}

// Category of the player's best hand with the board as far as dealt (0 before the flop).
int32_t MadeHand(const SPlayerView& view)
{
    if (view.boardCount < 3)
        return HAND_NO_WIN;
    CardCode cards[7];
    cards[0] = view.hole[0];
    cards[1] = view.hole[1];
    // The size is in bytes, so this relies on a CardCode being one byte wide.
    std::memcpy(cards + 2, view.board, size_t(view.boardCount));
    return EvaluateHand(cards, 2 + view.boardCount, nullptr, nullptr);
}

int32_t ChooseTight(const SPlayerView& view)
{
    if (view.boardCount == 0)
    {
        // With CALL and FOLD offered, a score of 60 calls and a score of 54 folds.
        int32_t score = PreflopScore(view.hole[0], view.hole[1]);
        if (score >= 66)
            return FirstOffered(view, {BUTTON_RAISE, BUTTON_BET, BUTTON_CALL, BUTTON_CHECK, BUTTON_ALL_IN});
        if (score >= 55)
            return FirstOffered(view, {BUTTON_CHECK, BUTTON_CALL, BUTTON_ALL_IN});
        return FirstOffered(view, {BUTTON_CHECK, BUTTON_FOLD});
    }
    int32_t made = MadeHand(view);
    // The comparison relies on the categories rising with strength. Pairs lying on the board count
    // too, since the board is part of the evaluated hand.
    if (made >= HAND_TWO_PAIRS)
        return FirstOffered(view, {BUTTON_BET, BUTTON_RAISE, BUTTON_CALL, BUTTON_ALL_IN, BUTTON_CHECK});
    if (made == HAND_ONE_PAIR)
        return FirstOffered(view, {BUTTON_CHECK, BUTTON_CALL, BUTTON_ALL_IN});
    return FirstOffered(view, {BUTTON_CHECK, BUTTON_FOLD});
}

// Heads-up, a hand that beats a random hand half the time is an average hand: the strong player
// bets and raises above that and goes all in from 0.65 (with thresholds of 0.65 and 0.85 it played
// so few pots that the rising blinds ate it; more samples did not help, the thresholds did).
int32_t ChooseStrong(const SPlayerView& view, std::mt19937& random)
{
    // With 200 samples the standard error is up to about 0.035, so a hand near a threshold can
    // fall on either side.
    double equity = EquityAgainstRandomHand(view, 200, random);
    if (equity > 0.65)
        return FirstOffered(view, {BUTTON_ALL_IN, BUTTON_RAISE, BUTTON_BET, BUTTON_CALL, BUTTON_CHECK});
    if (equity > 0.50)
        return FirstOffered(view, {BUTTON_RAISE, BUTTON_BET, BUTTON_CALL, BUTTON_CHECK, BUTTON_ALL_IN});
    if (view.toCall <= 0)
        return FirstOffered(view, {BUTTON_CHECK, BUTTON_CALL});
    // A call of 100 into a pot of 300 needs an equity above 100 / 400 = 0.25. The return above
    // keeps out a zero call, which with an empty pot would divide zero by zero.
    double potOdds = double(view.toCall) / double(view.pot + view.toCall);
    if (equity > potOdds)
        return FirstOffered(view, {BUTTON_CALL, BUTTON_ALL_IN, BUTTON_CHECK});
    return FirstOffered(view, {BUTTON_FOLD, BUTTON_CHECK});
}

} // namespace

bool ParsePlayerKind(const char* word, EPlayerKind& kind)
{
    for (int32_t i = 0; i < 5; ++i)
        if (std::strcmp(word, kKindNames[i]) == 0)
        {
            // Written only on a match; for an unknown word the caller's value stays as it was.
            kind = EPlayerKind(i);
            return true;
        }
    return false;
}

const char* PlayerKindName(EPlayerKind kind)
{
    return kKindNames[kind];
}

double EquityAgainstRandomHand(const SPlayerView& view, int32_t samples, std::mt19937& random)
{
    // the cards not seen by the player
    CardCode unseen[52];
    int32_t unseenCount = 0;
    for (int32_t suit = 0; suit < 4; ++suit)
        for (int32_t rank = 0; rank < 13; ++rank)
        {
            CardCode card = MakeCard(suit, rank);
            bool seen = card == view.hole[0] || card == view.hole[1];
            for (int32_t i = 0; i < view.boardCount; ++i)
                seen = seen || card == view.board[i];
            if (!seen)
                unseen[unseenCount++] = card;
        }
    double wins = 0;
    for (int32_t s = 0; s < samples; ++s)
    {
        // a partial shuffle draws the opponent's two cards and the rest of the board
        int32_t needed = 2 + (5 - view.boardCount);
        // The order left by the previous sample needs no reset, since a uniform draw from any
        // order is still uniform. After the flop four cards are drawn from 47.
        for (int32_t i = 0; i < needed; ++i)
        {
            int32_t j = i + int32_t(random() % uint32_t(unseenCount - i));
            std::swap(unseen[i], unseen[j]);
        }
        CardCode mine[7], theirs[7];
        mine[0] = view.hole[0];
        mine[1] = view.hole[1];
        theirs[0] = unseen[0];
        theirs[1] = unseen[1];
        // Both hands share the board. After a flop, places 3 and 4 take unseen[2] and unseen[3],
        // because the first two are the opponent's.
        for (int32_t i = 0; i < 5; ++i)
            mine[2 + i] = theirs[2 + i] =
                i < view.boardCount ? view.board[i] : unseen[2 + i - view.boardCount];
        int32_t myValue = 0, theirValue = 0;
        int32_t myCategory = EvaluateHand(mine, 7, &myValue, nullptr);
        int32_t theirCategory = EvaluateHand(theirs, 7, &theirValue, nullptr);
        int32_t order = CompareHands(myCategory, myValue, theirCategory, theirValue);
        wins += order > 0 ? 1.0 : order == 0 ? 0.5 : 0.0;
    }
    return samples > 0 ? wins / samples : 0.0;
}

int32_t ChoosePlayerButton(EPlayerKind kind, const SPlayerView& view, std::mt19937& random)
{
    switch (kind)
    {
        case PLAYER_RANDOM:
            return ChooseRandom(view, random);
        case PLAYER_CALLER:
            return ChooseCaller(view);
        case PLAYER_TIGHT:
            return ChooseTight(view);
        case PLAYER_STRONG:
            return ChooseStrong(view, random);
        // The idle player ends here.
        default:
            return BUTTON_NONE;
    }
}
