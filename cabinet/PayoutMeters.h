// Prices, prizes and payout control: the 16 price groups (price of play, maximum prize, payout
// percentage and the definitions of their payout meters), the meter values kept in
// "GameSettings.dat", the payout band a meter gives, the charge made for every game, the prize
// paid at the end of a match, and the ladder of ten opponents and prizes a match is played for.
//
// One global instance `payoutMeters`. The engine environment applies the user price overrides
// through the Apply...Token converters; the game settings file loads and saves the meter values;
// the game loop reads PayoutBand("Main") and calls ChargeGame before each match; the match calls
// BuildLadder and AwardPrize; the opponent reads PayoutBand("Main"); the menu and the platform
// link read PriceOfPlay(0). Main thread only.
#pragma once

#include "cabinet/MoneyRecord.h"

#include <array>
#include <cstdint>
#include <functional>

struct SMeterDefinition
{
    const char* name; // meter name, compared without regard to case; null ends a group's list
    // Called for every meter when no settings file could be loaded.
    void (*startHook)(const char* name);
    float weight; // scales the meter's charge per game
    // Adjusts the payout percentage (0 to 100) before the charge.
    float (*weightHook)(const char* name, float percentage, float weight);
    uint16_t thresholdCount; // thresholds in use, 1 to 64
    float thresholds[64];    // band limits, descending
    // Adjusts the band before it is returned.
    int32_t (*bandHook)(const char* name, int32_t band);
    float minimum; // lower limit of the value; 0 means none
    float maximum; // upper limit of the value; 0 means none
};

struct SPriceGroup
{
    int32_t priceOfPlay;         // pence for one game
    int32_t maximumPrize;        // pence; shown to the operator, no rule of the game reads it
    float payoutPercentage;      // 0 to 100: share of the takings meant to be paid back
    SMeterDefinition meters[64]; // the list ends at the first meter without a name
};

struct SLadderRung
{
    const char* opponentName; // one of OpponentNames
    int32_t prize;            // pence; 0 for a rung that pays nothing
};

const int kPriceGroupCount = 16;
const int kMetersPerGroup = 64;
const int kMeterValueCount = kPriceGroupCount * kMetersPerGroup; // the 1024 settings of "GameSettings.dat"
const int kLadderRungs = 10;
const int kOpponentCount = 32;

// The sea creatures of the ladder, indexed as BuildLadder draws them.
extern const char* const OpponentNames[kOpponentCount];

// The band a meter definition gives for a value: the index of the first threshold at or below the
// value, else the last band, then mapped by the band hook.
int32_t BandForValue(const SMeterDefinition& meter, float value);

// The prizes (pence) of rungs 0 to 9 for payout band `band` and the ladder draw `draw` (0 to 99),
// after the top-prize rule for a "Main" meter at `mainValue`.
std::array<int32_t, kLadderRungs> LadderPrizes(int32_t band, uint32_t draw, float mainValue);

class CPayoutMeters
{
public:
    // The built-in price groups; every meter value 0.
    CPayoutMeters();

    // The three fields of a group; indexes above 15 (or below 0) give 0 and are not stored.
    int32_t PriceOfPlay(int group) const;
    int32_t MaximumPrize(int group) const;
    float PayoutPercentage(int group) const;
    void SetPriceOfPlay(int group, int32_t pence);
    void SetMaximumPrize(int group, int32_t pence);
    void SetPayoutPercentage(int group, float percentage);

    // Groups in use: from 0 up to the first group without meters (1 with the built-in table).
    int PriceGroupCount() const;

    // The first meter of that name, group 0's meters first: value (0 when none) and band (0 when
    // none).
    float MeterValue(const char* name) const;
    int32_t PayoutBand(const char* name) const;

    // Change the first meter of that name, then clamp every meter; false when no meter has it.
    bool AddToMeter(const char* name, float delta);
    bool SetMeter(const char* name, float value);

    // Applies every defined meter's minimum and maximum.
    void ClampMeters();

    // Charges one game of `pricePence` to the meters of every group.
    void ChargeGame(int32_t pricePence);

    // Pays a prize (pence, above 0) into the platform's bank through payIntoBank and, once the
    // platform has confirmed it, credits "Main". True when the prize was paid. A prize the
    // platform refused (or that found no bank wired) is logged, kept out of "Main" and counted in
    // the journal under "Cash", tag "Unpaid Prizes"; the caller tells the player it was not paid.
    // A prize the link could not tell about waits for PrizeResolved. The meters and the journal
    // are saved at once, so a power cut on the prize screen cannot keep a band the prize moved.
    bool AwardPrize(int32_t prizePence);
    // A prize whose outcome was open has been told: paid credits "Main", not paid counts it unpaid;
    // saved at once. Wired to the money record.
    void PrizeResolved(int32_t prizePence, bool paid);

    // A fresh ladder of ten different opponents with the prizes of the current band of "Main".
    std::array<SLadderRung, kLadderRungs> BuildLadder() const;

    // Calls the start hook of every defined meter (a settings file could not be loaded).
    void RunStartHooks();

    // Pays pence into the platform's bank and returns how that ended; wired to the platform link's
    // AddToBank at start-up.
    std::function<MoneyOutcome(int32_t pence)> payIntoBank;

    // Value of meter j of group g at g * 64 + j; the settings array of "GameSettings.dat".
    float values[kMeterValueCount];

    // The price groups; the built-in table, changed only by the user price overrides.
    SPriceGroup groups[kPriceGroupCount];

    // Defined meters of a group: those before the first without a name.
    int MeterCount(int group) const;

private:
    // Index into values of the first meter of that name, or -1.
    int FindMeter(const char* name) const;
};

extern CPayoutMeters payoutMeters;

// The user price overrides, one token of a comma-separated list for one group: convert, test the
// range and store; false (group unchanged) when the token is not a number or out of range. An empty
// token is 0. Payout percentage: a decimal number 0 to 100; price and maximum prize: a whole
// number 0 or more.
bool ApplyPayoutPercentageToken(int group, const char* token);
bool ApplyPriceOfPlayToken(int group, const char* token);
bool ApplyMaximumPrizeToken(int group, const char* token);
