/*
 * Holds the payout meters by price group and moves them with the money: a game charged lowers
 * them, a prize paid raises "Main", and PayoutBand turns a value into a band index. FindMeter maps
 * a name to one flat index that serves both the definitions and the values. AddToMeter and
 * SetMeter clamp after each change. AwardPrize asks the bank first and leaves the counting to
 * PrizeResolved, which can also be called later for a prize left open. The token functions check
 * text before it reaches the global meters.
 */
#include "cabinet/PayoutMeters.h"

#include "app/EngineCore.h"
#include "cabinet/GameSettings.h"
#include "cabinet/Journal.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

CPayoutMeters payoutMeters;

namespace
{

const char* const kTag = "CPayoutMeters";
// The journal tag of "Cash" under which prizes the platform did not pay are counted.
const char* const kUnpaidPrizesTag = "Unpaid Prizes";

// These hooks change nothing. A null hook has the same effect, as the callers test for it first.
void StartUnchanged(const char*) {}
float WeightUnchanged(const char*, float percentage, float)
{
    return percentage;
}
int32_t BandUnchanged(const char*, int32_t band)
{
    return band;
}

// The payout meter every game is charged to and every prize credited to.
SMeterDefinition MainMeter()
{
    SMeterDefinition meter{};
    meter.name = "Main";
    meter.startHook = StartUnchanged;
    meter.weight = 100.0f;
    meter.weightHook = WeightUnchanged;
    meter.thresholdCount = 5;
    // Highest first, because BandForValue takes the first threshold the value reaches.
    const float thresholds[] = {2000.0f, 1000.0f, 0.0f, -1500.0f, -2500.0f};
    std::copy(std::begin(thresholds), std::end(thresholds), meter.thresholds);
    meter.bandHook = BandUnchanged;
    meter.minimum = -5000.0f;
    // ClampMeters reads a bound of 0 as no bound, so "Main" can rise above 0 and reach its two
    // upper bands.
    meter.maximum = 0.0f;
    return meter;
}

bool IsTokenSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The token without surrounding blanks.
std::string TrimToken(const char* token)
{
    std::string text = token ? token : "";
    size_t first = 0;
    while (first < text.size() && IsTokenSpace(text[first]))
        ++first;
    size_t last = text.size();
    while (last > first && IsTokenSpace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// A whole number 0 or more that fits an int32; an empty token is 0.
bool ConvertPence(const char* token, int32_t& pence)
{
    std::string text = TrimToken(token);
    if (text.empty())
    {
        pence = 0;
        return true;
    }
    // strtoll does not clear errno itself, so an old error would look like an overflow. " 250 "
    // gives 250; "12.5" stops at the point and is refused.
    errno = 0;
    char* end = nullptr;
    long long number = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || number < 0 || number > INT32_MAX)
        return false;
    pence = static_cast<int32_t>(number);
    return true;
}

} // namespace

CPayoutMeters::CPayoutMeters()
{
    std::memset(values, 0, sizeof(values));
    // Zeroed slots have a null name, which MeterCount takes as the end of a group. Only group 0 is
    // filled below, so PriceGroupCount starts at 1.
    std::memset(static_cast<void*>(groups), 0, sizeof(groups));
    groups[0].priceOfPlay = 100;
    groups[0].maximumPrize = 5000;
    groups[0].payoutPercentage = 40.0f;
    groups[0].meters[0] = MainMeter();
}

int32_t CPayoutMeters::PriceOfPlay(int group) const
{
    return group >= 0 && group < kPriceGroupCount ? groups[group].priceOfPlay : 0;
}

int32_t CPayoutMeters::MaximumPrize(int group) const
{
    return group >= 0 && group < kPriceGroupCount ? groups[group].maximumPrize : 0;
}

float CPayoutMeters::PayoutPercentage(int group) const
{
    return group >= 0 && group < kPriceGroupCount ? groups[group].payoutPercentage : 0.0f;
}

void CPayoutMeters::SetPriceOfPlay(int group, int32_t pence)
{
    if (group >= 0 && group < kPriceGroupCount)
        groups[group].priceOfPlay = pence;
}

void CPayoutMeters::SetMaximumPrize(int group, int32_t pence)
{
    if (group >= 0 && group < kPriceGroupCount)
        groups[group].maximumPrize = pence;
}

void CPayoutMeters::SetPayoutPercentage(int group, float percentage)
{
    if (group >= 0 && group < kPriceGroupCount)
        groups[group].payoutPercentage = percentage;
}

// Meters must fill a group from slot 0 without gaps: one behind a null name is not found, charged
// or clamped. The group must be in range.
int CPayoutMeters::MeterCount(int group) const
{
    int count = 0;
    while (count < kMetersPerGroup && groups[group].meters[count].name)
        ++count;
    return count;
}

int CPayoutMeters::PriceGroupCount() const
{
    int count = 0;
    while (count < kPriceGroupCount && MeterCount(count) > 0)
        ++count;
    return count;
}

// The index is group * kMetersPerGroup + meter, which PayoutBand splits again by division and
// remainder. Case is ignored and the first match wins, so a name must be unique over all groups.
int CPayoutMeters::FindMeter(const char* name) const
{
    if (!name)
        return -1;
    for (int group = 0; group < kPriceGroupCount; ++group)
    {
        int count = MeterCount(group);
        for (int meter = 0; meter < count; ++meter)
            if (strcasecmp(groups[group].meters[meter].name, name) == 0)
                return group * kMetersPerGroup + meter;
    }
    return -1;
}

float CPayoutMeters::MeterValue(const char* name) const
{
    int index = FindMeter(name);
    return index < 0 ? 0.0f : values[index];
}

int32_t BandForValue(const SMeterDefinition& meter, float value)
{
    int count = meter.thresholdCount;
    if (count > kMetersPerGroup)
        count = kMetersPerGroup;
    // The last band takes whatever lies below all thresholds. With those of "Main", 0 gives band
    // 2, -40 gives band 3 and -3000 stays in band 4.
    int32_t band = count > 0 ? count - 1 : 0;
    for (int k = 0; k < count; ++k)
    {
        if (meter.thresholds[k] <= value)
        {
            band = k;
            break;
        }
    }
    return meter.bandHook ? meter.bandHook(meter.name, band) : band;
}

int32_t CPayoutMeters::PayoutBand(const char* name) const
{
    int index = FindMeter(name);
    if (index < 0)
        return 0;
    return BandForValue(groups[index / kMetersPerGroup].meters[index % kMetersPerGroup], values[index]);
}

bool CPayoutMeters::AddToMeter(const char* name, float delta)
{
    int index = FindMeter(name);
    if (index < 0)
        return false;
    values[index] += delta;
    ClampMeters();
    return true;
}

bool CPayoutMeters::SetMeter(const char* name, float value)
{
    int index = FindMeter(name);
    if (index < 0)
        return false;
    values[index] = value;
    ClampMeters();
    return true;
}

void CPayoutMeters::ClampMeters()
{
    for (int group = 0; group < kPriceGroupCount; ++group)
    {
        int count = MeterCount(group);
        for (int meter = 0; meter < count; ++meter)
        {
            const SMeterDefinition& definition = groups[group].meters[meter];
            float& value = values[group * kMetersPerGroup + meter];
            // What goes past a bound is dropped: at -4980 a charge of 40 leaves -5000, and a prize
            // of 100 then gives -4900.
            if (definition.minimum != 0.0f && value < definition.minimum)
                value = definition.minimum;
            if (definition.maximum != 0.0f && value > definition.maximum)
                value = definition.maximum;
        }
    }
}

void CPayoutMeters::RunStartHooks()
{
    for (int group = 0; group < kPriceGroupCount; ++group)
    {
        int count = MeterCount(group);
        for (int meter = 0; meter < count; ++meter)
            if (groups[group].meters[meter].startHook)
                groups[group].meters[meter].startHook(groups[group].meters[meter].name);
    }
}

/*
==================
CPayoutMeters::ChargeGame

Every group's meters are lowered by their weighted share of the price, in single precision: with
the built-in table a game at 100 pence lowers "Main" by 40.
==================
*/
void CPayoutMeters::ChargeGame(int32_t pricePence)
{
    for (int group = 0; group < kPriceGroupCount; ++group)
    {
        float percentage = groups[group].payoutPercentage;
        int count = MeterCount(group);
        for (int meter = 0; meter < count; ++meter)
        {
            const SMeterDefinition& definition = groups[group].meters[meter];
            // The hook's result also becomes the starting percentage of the group's next meter, so
            // the order of meters matters once a hook alters it.
            if (definition.weightHook)
                percentage = definition.weightHook(definition.name, percentage, definition.weight);
            float charge =
                (static_cast<float>(pricePence) / 100.0f) * ((percentage / 100.0f) * definition.weight);
            // The sign is forced, so a charge lowers the meter whatever the signs of price,
            // percentage and weight.
            AddToMeter(definition.name, -std::fabs(charge));
        }
    }
}

/*
==================
CPayoutMeters::AwardPrize

The meter follows the money: only a prize the platform confirmed raises "Main". An unpaid prize
is counted in the journal as a tagged entry of "Cash", so that the journal keeps its element list
(a file with another element count would be refused on the next start) and the operator can
settle it by hand.
==================
*/
bool CPayoutMeters::AwardPrize(int32_t prizePence)
{
    if (prizePence <= 0)
        return false;
    // Without a bank this stays NotAsked: the prize is logged once and counted as unpaid, and the
    // "not paid" message is left to a bank that was asked.
    MoneyOutcome outcome = MoneyOutcome::NotAsked;
    if (!payIntoBank)
        engineCore.LogError(kTag, "No bank to pay a prize of %d pence into", prizePence);
    else
        outcome = payIntoBank(prizePence);
    // Counted neither way yet, since calling it unpaid now and paid later would book one prize
    // twice. PrizeResolved does the counting once the outcome is known.
    if (outcome == MoneyOutcome::Unresolved)
    {
        engineCore.LogError(kTag, "Prize of %d pence unresolved: counted once the platform's bank shows it",
                            prizePence);
        return false;
    }
    if (payIntoBank && !MoneyMoved(outcome))
        engineCore.LogError(kTag, "Prize of %d pence not paid: the platform did not confirm it", prizePence);
    PrizeResolved(prizePence, MoneyMoved(outcome));
    return MoneyMoved(outcome);
}

void CPayoutMeters::PrizeResolved(int32_t prizePence, bool paid)
{
    if (paid)
    {
        // The prize counts in full, in pence: 500 raises "Main" by 500, which outweighs twelve and
        // a half games charged at 40. If the save fails, the new value stays in memory.
        AddToMeter("Main", static_cast<float>(prizePence));
        if (!SaveGameSettings())
            engineCore.LogError(kTag, "Failed to save GameSettings.dat after a prize");
        return;
    }
    journal.Add("Cash", kUnpaidPrizesTag, prizePence);
    if (!journal.Save())
        engineCore.LogError(kTag, "Failed to save Journal.dat after an unpaid prize");
}

bool ApplyPayoutPercentageToken(int group, const char* token)
{
    std::string text = TrimToken(token);
    float percentage = 0.0f;
    // An empty or null token sets 0 percent. Otherwise strtof must use up the whole text, so "40%"
    // is refused; infinity parses but fails the range test.
    if (!text.empty())
    {
        char* end = nullptr;
        percentage = std::strtof(text.c_str(), &end);
        if (*end != '\0')
            return false;
    }
    // written so that a NaN fails too
    if (!(percentage >= 0.0f && percentage <= 100.0f) || group < 0 || group >= kPriceGroupCount)
        return false;
    payoutMeters.SetPayoutPercentage(group, percentage);
    return true;
}

// An empty or null token sets the price to 0; a refused one leaves the old price.
bool ApplyPriceOfPlayToken(int group, const char* token)
{
    int32_t pence = 0;
    if (!ConvertPence(token, pence) || group < 0 || group >= kPriceGroupCount)
        return false;
    payoutMeters.SetPriceOfPlay(group, pence);
    return true;
}

// Follows the same rules as the price, up to INT32_MAX pence.
bool ApplyMaximumPrizeToken(int group, const char* token)
{
    int32_t pence = 0;
    if (!ConvertPence(token, pence) || group < 0 || group >= kPriceGroupCount)
        return false;
    payoutMeters.SetMaximumPrize(group, pence);
    return true;
}
