// The action codes of the table: what a seat did last this hand. The table keeps one per seat,
// the opponent returns one from each decision, and the player's buttons press them (button index
// = code - 2).
#pragma once

#include <cstdint>

enum ActionCode : int32_t
{
    ACTION_NONE = 0,     // nothing yet this hand
    ACTION_THINKING = 1, // the opponent, while its thought bubble shows
    ACTION_RAISE = 2,
    ACTION_CHECK = 3,
    ACTION_FOLD = 4,
    ACTION_ALL_IN = 5,
    ACTION_CALL = 6,
    ACTION_BET = 7,
};
