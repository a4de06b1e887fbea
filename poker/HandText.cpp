/*
 * Turns card letters into card codes and back, and prints the evaluator's result for a hand as one
 * line. Two letter strings serve both directions: a letter's position is its rank or suit number,
 * so parsing searches them and printing indexes them. ParseHandText splits the text at blanks,
 * passes each word to ParseCardText and stops at the first error.
 */
#include "poker/HandText.h"

#include "poker/HandEvaluator.h"

#include <cstdio>
#include <cstring>

namespace
{

const char kRankLetters[] = "A23456789TJQK"; // by rank 0 to 12
const char kSuitLetters[] = "cdhs";          // by suit 0 to 3

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

bool ParseCardText(const char* text, size_t length, CardCode& card)
{
    // strchr also matches the terminating zero, so a zero byte would otherwise pass as rank 13 or
    // suit 4.
    if (length != 2 || text[0] == '\0' || text[1] == '\0')
        return false;
    const char* rank = std::strchr(kRankLetters, text[0]);
    const char* suit = std::strchr(kSuitLetters, text[1]);
    if (!rank || !suit)
        return false;
    // "As" gives suit 3, rank 0.
    card = MakeCard(int32_t(suit - kSuitLetters), int32_t(rank - kRankLetters));
    return true;
}

std::string CardText(CardCode card)
{
    if (!IsValidCard(card))
        return "??";
    return {kRankLetters[CardRank(card)], kSuitLetters[CardSuit(card)]};
}

bool ParseHandText(const char* text, size_t length, CardCode cards[7], int32_t& count, std::string& error)
{
    // The "\n" goes first, or the "\r" of "\r\n" would stay in the last word.
    if (length > 0 && text[length - 1] == '\n')
        --length;
    if (length > 0 && text[length - 1] == '\r')
        --length;
    count = 0;
    uint64_t seen = 0;
    size_t pos = 0;
    while (true)
    {
        while (pos < length && IsBlank(text[pos]))
            ++pos;
        if (pos == length)
            break;
        size_t start = pos;
        while (pos < length && !IsBlank(text[pos]))
            ++pos;
        CardCode card = 0;
        std::string word(text + start, pos - start);
        if (!ParseCardText(text + start, pos - start, card))
        {
            error = "bad card \"" + word + "\" (rank A K Q J T 9 8 7 6 5 4 3 2, suit c d h s)";
            return false;
        }
        // Tested before the store, so an eighth card never lands past the array.
        if (count == kMaxHandCards)
        {
            error = "more than 7 cards";
            return false;
        }
        // One bit per card code marks the cards already taken.
        if (seen & (uint64_t(1) << card))
        {
            error = "card " + word + " given twice";
            return false;
        }
        seen |= uint64_t(1) << card;
        cards[count++] = card;
    }
    if (count < 5)
    {
        error = "a hand needs 5 to 7 cards, this one has " + std::to_string(count);
        return false;
    }
    return true;
}

int32_t FormatHandAnswer(const CardCode* cards, int32_t count, char* out, size_t size)
{
    int32_t value = 0;
    int32_t marks[kMaxHandCards] = {};
    int32_t category = EvaluateHand(cards, count, &value, marks);
    char digits[kMaxHandCards + 1] = {};
    for (int32_t i = 0; i < count && i < kMaxHandCards; ++i)
        digits[i] = static_cast<char>('0' + marks[i]);
    if (category == HAND_NO_WIN)
        digits[0] = '-';
    int written = std::snprintf(out, size, "%d %d %s %s", static_cast<int>(category), static_cast<int>(value),
                                digits, HandName(category));
    if (written < 0)
        return 0;
    // snprintf returns the untruncated length: 25 characters wanted in a size of 8 gives 7, and
    // size 0 gives 0.
    return static_cast<size_t>(written) < size ? written : static_cast<int32_t>(size ? size - 1 : 0);
}
