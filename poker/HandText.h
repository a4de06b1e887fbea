// Cards written as text, for tools and test tables: a rank letter (A K Q J T 9 8 7 6 5 4 3 2) and
// a suit letter (c d h s = suits 0 to 3), e.g. "As" or "Td"; a hand is such cards separated by
// spaces or tabs. Also the one-line answer of the hand checker.
//
// Used by tidewick-admin's "hand" and "hands" commands and by the tests. Input is outside data:
// parsing accepts exactly the letters above and nothing else.
#pragma once

#include "poker/Cards.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The card for two letters; false for anything else (other letters, other length).
bool ParseCardText(const char* text, size_t length, CardCode& card);

// "As" for the Ace of suit 3; "??" for a code that is not a card.
std::string CardText(CardCode card);

// A hand of 5 to 7 distinct cards from `length` characters of text (a line end of "\n" or "\r\n"
// is ignored). False with a one-line reason in `error` for anything else: an unknown card, too
// few or too many cards, a card given twice.
bool ParseHandText(const char* text, size_t length, CardCode cards[7], int32_t& count, std::string& error);

// "CATEGORY VALUE MARKS NAME" for an evaluable hand, marks one digit per card in list order, for
// example "10 60 1111100 Royal Flush". Writes at most `size` bytes including the terminating zero
// (64 always suffice) and returns the length of the line without it.
int32_t FormatHandAnswer(const CardCode* cards, int32_t count, char* out, size_t size);
