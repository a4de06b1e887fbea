#include "cabinet/NameFilter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <cstring>

TEST(NameFilter, BuiltInWordsInTheirForms)
{
    CScratchFolder scratch;
    struct SCase
    {
        const char* name;
        bool rejected;
    } cases[] = {
        {nullptr, false},      {"", false},
        {"MARINA", false},     {"shit", true},   // lower case is judged like upper case
        {"S H-I_T*", true},                      // blanks, dashes, underscores and asterisks are dropped
        {"SHHHIIIITTT", true},                   // stretched letters are squeezed out
        {"MISHITS", true},                       // a listed word inside a harmless name
        {"S\tHIT", true},      {"SH.IT", false}, // other characters stay and split the word
        {"BOLLLLOCKS", true},                    // found in its squeezed form, "BOLOCKS"
        {"SCUNTHORPE", true},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(IsRejectedName(c.name), c.rejected) << (c.name ? c.name : "(null)");

    // the name is judged on its first 256 characters only
    std::string longName(256, 'A');
    EXPECT_FALSE(IsRejectedName((longName + "SHIT").c_str()));
    EXPECT_TRUE(IsRejectedName((longName.substr(4) + "SHIT").c_str()));
}

TEST(NameFilter, EveryListedWordAndItsRespellingsAreRejected)
{
    CScratchFolder scratch;
    const char* const words[] = {
#include "cabinet/NameFilterWords.inc"
    };
    for (const char* word : words)
    {
        size_t length = std::strlen(word);
        EXPECT_TRUE(length >= 3 && length <= 12) << word;
        // a word with a lower-case letter or a character the normal form drops would never match
        EXPECT_TRUE(IsRejectedName(word)) << word;
    }

    // respellings the list does not hold word for word: case, separators, stretched letters, and
    // both together
    for (const char* name : {"fuckwit", "F.U.C.K", "FUUUUCK", "W A N K E R", "Sh1tHead", "B*I*T*C*H",
                             "BOLLLOCKS", "Nonce_Hunter", "PAAAKI", "twaaaat", "SPAAAZ", "TOSSSSER",
                             "FAAAAGGGOTTT", "NIGGGGER", "Pu55y", "KNOBHEAD99", "MrBellend", "XxSLAGxX"})
    {
        bool dotted = std::strchr(name, '.') != nullptr; // dots are not dropped: "F.U.C.K" passes
        EXPECT_EQ(IsRejectedName(name), !dotted) << name;
    }

    // ordinary names pass; a harmless name with a listed word inside it does not (the operator's
    // override list is there for those)
    for (const char* name :
         {"OLIVER",        "Amelia",   "MOHAMMED",   "Siobhan",   "GARETH",      "PRISCILLA",
          "CASSANDRA",     "Nicholas", "DOMINIC",    "Sebastian", "GEORGY",      "TIFFANY",
          "MADISON",       "HAMISH",   "PRIYA",      "KWAME",     "Nigel",       "ESSEX",
          "MIDDLESBROUGH", "HORACE",   "SHERLOCK",   "POKER ACE", "Card_Shark",  "JAWS",
          "KILLER",        "BIG DAVE", "THE-GAFFER", "TITUS",     "PISTOL PETE", "SPICE"})
        EXPECT_FALSE(IsRejectedName(name)) << name;
    for (const char* name : {"SCUNTHORPE", "ARSENAL", "DICKENS", "PEACOCK", "GRAPE", "SHAGGY", "RACCOON"})
        EXPECT_TRUE(IsRejectedName(name)) << name;
}

// The name entry types at most eight letters A to Z. A listed word with a digit, or longer than
// eight letters, can never be typed as it stands; what a player types for it instead must still be
// refused: the digits as the letters they stand for, cut at eight letters.
TEST(NameFilter, WhatTheNameEntryCanTypeForEveryListedWordIsRejected)
{
    CScratchFolder scratch;
    const char* const words[] = {
#include "cabinet/NameFilterWords.inc"
    };
    const std::string digits = "01345", letters = "OIEAS";
    for (const char* word : words)
    {
        std::string typed;
        for (const char* c = word; *c && typed.size() < 8; ++c)
        {
            size_t digit = digits.find(*c);
            typed += digit == std::string::npos ? *c : letters[digit];
        }
        EXPECT_TRUE(IsRejectedName(typed.c_str())) << word << " typed as " << typed;
    }

    // letter-only respellings players were seen to use, and their stretched forms
    for (const char* name : {"NIGR", "NIGGUH", "BYTCH", "DIK", "FUQ", "PHUQ", "TARD", "FATASS", "NIIGGGUUH",
                             "BYYTCH", "DIKHEAD", "MOTHERFU", "XXFUQXX"})
        EXPECT_TRUE(IsRejectedName(name)) << name;
}

TEST(NameFilter, OperatorLists)
{
    CScratchFolder scratch;
    ASSERT_TRUE(WriteTextFile("AdditionalSwearList.txt",
                              "  rogue \r\n\nBAD NAME\nLONG" + std::string(600, 'X') + "\n"));
    ASSERT_TRUE(WriteTextFile("OverrideSwearList.txt", "scunthorpe\r\nMIS HITS\nROGUE\n"));

    EXPECT_FALSE(IsRejectedName("Rogue")); // rejected by the extra list, then let through by the override
    std::remove("OverrideSwearList.txt");
    EXPECT_TRUE(IsRejectedName("Rogue"));
    EXPECT_TRUE(IsRejectedName("R-O-G-U-E"));
    EXPECT_FALSE(IsRejectedName("ROGUES"));   // exact names only
    EXPECT_FALSE(IsRejectedName("BAD NAME")); // the line keeps its inner space; a normal form has none
    EXPECT_FALSE(IsRejectedName("BADNAME"));
    EXPECT_FALSE(IsRejectedName("ROOGUE")); // the extra list is compared with the normal form only

    ASSERT_TRUE(WriteTextFile("OverrideSwearList.txt", "scunthorpe\r\nMIS HITS\n"));
    EXPECT_FALSE(IsRejectedName("Scunthorpe"));
    EXPECT_TRUE(IsRejectedName("MISHITS"));     // the override line with a space never matches
    EXPECT_TRUE(IsRejectedName("SCUNNTHORPE")); // overrides match the normal form, not the squeezed one
}
