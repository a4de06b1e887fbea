/*
 * Tests a hook before calling it, because calling an empty std::function throws.
 */
#include "poker/TableServices.h"

STableServices tableServices;

int32_t TablePayoutBand()
{
    return tableServices.payoutBand ? tableServices.payoutBand() : 0;
}

int32_t TableGameNumber()
{
    return tableServices.gameNumber ? tableServices.gameNumber() : 0;
}
