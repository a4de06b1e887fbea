// Speed of the poker rules: seven-card hand evaluation (the direct evaluation the game and the
// admin checker use, and the subset search it must match) and one opponent decision.
#include "app/EngineCore.h"
#include "poker/HandEvaluator.h"
#include "poker/Opponent.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

// `hands` random hands of `count` distinct cards, one after another.
std::vector<CardCode> RandomHands(int32_t hands, int32_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<CardCode> deck(52), out;
    for (int32_t i = 0; i < 52; ++i)
        deck[i] = MakeCard(i / 13, i % 13);
    for (int32_t h = 0; h < hands; ++h)
        for (int32_t i = 0; i < count; ++i)
        {
            std::swap(deck[i], deck[i + int32_t(random() % uint32_t(52 - i))]);
            out.push_back(deck[i]);
        }
    return out;
}

constexpr int32_t kHands = 1 << 14;

void EvaluateSeven(benchmark::State& state, int32_t (*evaluate)(const CardCode*, int32_t, int32_t*, int32_t*))
{
    std::vector<CardCode> cards = RandomHands(kHands, 7, 1);
    int32_t marks[kMaxHandCards];
    int32_t value = 0;
    int32_t h = 0;
    for (auto _ : state)
    {
        int32_t category = evaluate(&cards[size_t(h) * 7], 7, &value, marks);
        benchmark::DoNotOptimize(category);
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(marks);
        h = (h + 1) & (kHands - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EvaluateHand7(benchmark::State& state)
{
    EvaluateSeven(state, EvaluateHand);
}
BENCHMARK(BM_EvaluateHand7);

void BM_EvaluateHand7BySubsets(benchmark::State& state)
{
    EvaluateSeven(state, EvaluateHandBySubsets);
}
BENCHMARK(BM_EvaluateHand7BySubsets);

// Decisions from the flop to the river over random hands and table figures: the costly kind,
// with two evaluations each.
void BM_DecideOpponentAction(benchmark::State& state)
{
    std::mt19937 random(2);
    std::vector<SOpponentView> views;
    std::vector<CardCode> cards = RandomHands(1024, 9, 3);
    for (int32_t i = 0; i < 1024; ++i)
    {
        SOpponentView view;
        const CardCode* hand = &cards[size_t(i) * 9];
        int32_t board = 3 + int32_t(random() % 3);
        view.opponentCards[0] = hand[0];
        view.opponentCards[1] = hand[1];
        view.playerCards[0] = hand[2];
        view.playerCards[1] = hand[3];
        for (int32_t b = 0; b < board; ++b)
            view.opponentCards[2 + b] = view.playerCards[2 + b] = hand[4 + b];
        view.opponentCount = view.playerCount = 2 + board;
        view.opponentChips = 400 * int32_t(random() % 32);
        view.playerLastAction = int32_t(random() % 8);
        view.toCall = 200 * int32_t(random() % 3);
        view.pot = 200 * int32_t(random() % 20);
        view.ladderIndex = int32_t(random() % 10);
        view.payoutBand = int32_t(random() % 5);
        views.push_back(view);
    }
    engineCore.SetRandomSeed(12345);
    int32_t i = 0;
    for (auto _ : state)
    {
        int32_t amount = 0;
        int32_t action = DecideOpponentAction(views[size_t(i)], &amount);
        benchmark::DoNotOptimize(action);
        benchmark::DoNotOptimize(amount);
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecideOpponentAction);

} // namespace

BENCHMARK_MAIN();
