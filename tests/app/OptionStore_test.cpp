/*
 * Checks how settings travel: lines of a user file and a block of cabinet values are parsed, kept
 * together in one store, looked up by kind and written back. The parsers get good and bad input,
 * and the shared optionStore is taken through load, lookup, change and save. The last tests check
 * how option text becomes a fullscreen choice or a value for each price group. The store and
 * payoutMeters are globals, so state carries over from step to step.
 */
#include "app/CabinetBlock.h"
#include "game/Engine.h"
#include "app/OptionStore.h"
#include "app/UserFile.h"
#include "cabinet/PayoutMeters.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(UserFile, LinesAndWhatTheyGive)
{
    // An accepted line needs two closed bracket pairs, the first giving the key and the second the
    // value; either may be empty. Comment words count only in the listed spellings: rem and REM
    // refuse the line, while Rem is ordinary leading text.
    struct SCase
    {
        const char* line;
        bool accepted;
        const char* key;
        const char* value;
    } cases[] = {
        {"[bpp]=[16]", true, "bpp", "16"},
        {"  \t[bpp] [16]  \r\n", true, "bpp", "16"},
        {"[bpp]=16", false, "", ""},
        {"// [bpp]=[16]", false, "", ""},
        {"\\\\ [bpp]=[16]", false, "", ""},
        {"rem [bpp]=[16]", false, "", ""},
        {"REM [bpp]=[16]", false, "", ""},
        {"Rem [bpp]=[16]", true, "bpp", "16"},
        {"x[a]y[b]z", true, "a", "b"},
        {"[a]=[]", true, "a", ""},
        {"[]=[v]", true, "", "v"},
        {"]a[=[b]", false, "", ""},
        {"", false, "", ""},
        {"[Window Coords]=[10,20] trailing [x]", true, "Window Coords", "10,20"},
    };
    for (const SCase& c : cases)
    {
        std::string key, value;
        EXPECT_EQ(ParseUserLine(c.line, key, value), c.accepted) << c.line;
        if (c.accepted)
        {
            EXPECT_EQ(key, c.key) << c.line;
            EXPECT_EQ(value, c.value) << c.line;
        }
    }
}

TEST(OptionStore, LoadFindAndRewrite)
{
    // The scratch folder becomes the current folder, which is why Load and SaveUserFile reach
    // User.ini without being given a path.
    CScratchFolder scratch;
    WriteTextFile(scratch.File("User.ini"), "// operator notes\n[BPPX]=[16]\n[bpp]=[32]\n\n[fullscreen]=[y]\n"
                                            "[" +
                                                std::string(1100, 'k') + "]=[long]\n");
    optionStore.Load();
    // user options first, in file order, then the cabinet block
    ASSERT_GE(optionStore.Count(), 3);
    EXPECT_EQ(optionStore.Entry(0).key, "BPPX");
    // The lookup ignores case and accepts a stored key that merely begins with the one asked for,
    // so file order decides: BPPX stands before bpp and its 16 wins over 32.
    EXPECT_STREQ(optionStore.FindUser("bpp"), "16"); // prefix match finds the first
    EXPECT_STREQ(optionStore.LastValue(), "16");
    EXPECT_EQ(optionStore.FindUser("nothing"), nullptr);
    EXPECT_STREQ(optionStore.LastValue(), "16"); // unchanged by a miss

    // cabinet option "1" is key 1, not 10 or 11
    const uint8_t* driver = optionStore.FindCabinet("1");
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(optionStore.FindLength("1", OPTION_CABINET), 1);
    EXPECT_EQ(driver[0], 4);
    ASSERT_NE(optionStore.FindCabinet("11"), nullptr);
    EXPECT_EQ(optionStore.FindCabinet("11")[0], 0);
    EXPECT_EQ(optionStore.FindUser("1"), nullptr); // kinds do not mix

    // Load does nothing a second time
    int count = optionStore.Count();
    optionStore.Load();
    EXPECT_EQ(optionStore.Count(), count);

    EXPECT_TRUE(optionStore.Set("Window Coords", "%d,%d", 10, 20));
    // The second Set replaces the first value rather than adding a slot, which is why the saved
    // file holds one Window Coords line with 30,40.
    EXPECT_TRUE(optionStore.Set("Window Coords", "%d,%d", 30, 40));
    EXPECT_STREQ(optionStore.FindUser("Window"), "30,40");

    EXPECT_TRUE(optionStore.SaveUserFile());
    EXPECT_EQ(optionStore.Count(), 0);
    EXPECT_EQ(ReadTextFile(scratch.File("User.ini")),
              "[BPPX]=[16]\r\n[bpp]=[32]\r\n[fullscreen]=[y]\r\n[Window Coords]=[30,40]\r\n");
}

TEST(OptionStore, CapacityIsSixtyFourSlots)
{
    CScratchFolder scratch;
    // Needs every slot free at the start. Keys go in ascending order, so k5 lies ahead of k50 to
    // k59, which it also matches as a prefix, and the lookup below returns k5 itself.
    for (int i = 0; i < COptionStore::kCapacity; ++i)
        ASSERT_TRUE(optionStore.Set(("k" + std::to_string(i)).c_str(), "%d", i));
    EXPECT_FALSE(optionStore.Set("one more", "x"));
    EXPECT_TRUE(optionStore.Set("k5", "replaced")); // replacing still works when full
    EXPECT_STREQ(optionStore.FindUser("k5"), "replaced");
}

TEST(CabinetBlock, OwnBlockLayoutAndRoundTrip)
{
    std::vector<uint8_t> block = CabinetBlock::OwnBlock();
    // The 387 bytes are 96 in front, one count byte, the entries with their filler, and a 60-byte
    // end marker. That leaves 387 - 96 - 1 - 60 = 230 bytes for entries, each taking two length
    // bytes plus its value.
    ASSERT_EQ(block.size(), 387u);
    std::vector<CabinetBlock::SEntry> entries;
    ASSERT_TRUE(CabinetBlock::Parse(block.data(), block.size(), entries));
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries[0].key, "1");
    EXPECT_EQ(entries[10].key, "11");
    EXPECT_EQ(block[96], 12);
    EXPECT_EQ(block[97], 1); // length of the first entry, little-endian
    EXPECT_EQ(block[98], 0);
    // the values are scrambled in the file: the first entry's byte is not its value
    EXPECT_NE(block[99], entries[0].value[0]);
    EXPECT_EQ(block[387 - 61], '*'); // filler runs up to the end marker

    entries[1].value = {7};
    entries[11].value.assign(40, 'p');
    std::vector<uint8_t> patched;
    ASSERT_TRUE(CabinetBlock::Compose(entries, block, patched));
    ASSERT_EQ(patched.size(), 387u);
    std::vector<CabinetBlock::SEntry> again;
    ASSERT_TRUE(CabinetBlock::Parse(patched.data(), patched.size(), again));
    EXPECT_EQ(again[1].value, std::vector<uint8_t>{7});
    EXPECT_EQ(again[11].value.size(), 40u);

    // 300 bytes exceed the 230 available even before the other entries are counted.
    entries[11].value.assign(300, 'p'); // no room
    EXPECT_FALSE(CabinetBlock::Compose(entries, block, patched));

    // found inside a larger image, and not in one without it
    std::vector<uint8_t> image(1000, 0xAB);
    image.insert(image.begin() + 300, block.begin(), block.end());
    EXPECT_EQ(CabinetBlock::FindInImage(image.data(), image.size()), 300);
    std::vector<uint8_t> foreign(5000, '=');
    EXPECT_EQ(CabinetBlock::FindInImage(foreign.data(), foreign.size()), -1);
}

TEST(CabinetBlock, DamagedBlocksAreRefused)
{
    std::vector<uint8_t> block = CabinetBlock::OwnBlock();
    std::vector<CabinetBlock::SEntry> entries;
    std::vector<uint8_t> bad = block;
    // 200 entries would need 400 bytes for their lengths alone.
    bad[96] = 200; // more entries than fit
    EXPECT_FALSE(CabinetBlock::Parse(bad.data(), bad.size(), entries));
    bad = block;
    bad[97] = 0xFF; // a length running into the end marker
    bad[98] = 0xFF;
    EXPECT_FALSE(CabinetBlock::Parse(bad.data(), bad.size(), entries));
    bad = block;
    bad[386] ^= 1; // end marker damaged
    EXPECT_FALSE(CabinetBlock::Parse(bad.data(), bad.size(), entries));
    // An undamaged block passed one byte short is refused as well.
    EXPECT_FALSE(CabinetBlock::Parse(block.data(), 386, entries));
}

TEST(EngineOptions, FullscreenWords)
{
    // 1 means on, 0 off, and -1 that the value decides nothing. An empty value counts as off,
    // while a null one gives -1.
    struct SCase
    {
        const char* value;
        int choice;
    } cases[] = {{"y", 1}, {"YES", 1},  {"1", 1}, {"on", 1},  {"of", 0}, {"offline", -1},
                 {"n", 0}, {"zero", 0}, {"", 0},  {"nil", 0}, {"2", -1}, {"o", 0}};
    for (const SCase& c : cases)
        EXPECT_EQ(FullscreenChoice(c.value), c.choice) << c.value;
    EXPECT_EQ(FullscreenChoice(nullptr), -1);
}

TEST(EngineOptions, PriceListsFillEveryGroup)
{
    // The last entry is repeated for groups beyond the list, and entries beyond the last group are
    // dropped. An empty entry still reaches its group as an empty token; a refused one leaves the
    // group untouched.
    struct SCase
    {
        const char* list;
        std::vector<std::string> tokens; // what each of three groups receives
    } cases[] = {
        {"5", {"5", "5", "5"}},
        {" 5,,7\r\n", {"5", "", "7"}},
        {"95,120", {"95", "120", "120"}},
        {"1,2,3,4", {"1", "2", "3"}},
        // decimal numbers only: other spellings reach no group
        {"0x28, 12.5 ,1e2", {"unset", " 12.5 ", "unset"}},
        {"+5,-5,4O", {"unset", "unset", "unset"}},
        {"1.2.3,0X10", {"unset", "unset", "unset"}},
    };
    for (const SCase& c : cases)
    {
        std::vector<std::string> seen(3, "unset");
        ApplyPriceList(c.list, 3,
                       [&](int group, const char* token)
                       {
                           seen[group] = token;
                           return true;
                       });
        EXPECT_EQ(seen, c.tokens) << c.list;
    }
}

// The payout percentage of the user file is a decimal number: "0x28" is not 40 percent.
TEST(EngineOptions, PayoutPercentageListTakesDecimalOnly)
{
    struct SCase
    {
        const char* list;
        float percentage; // of group 0, which starts at 0
    } cases[] = {{"40", 40.0f},  {" 37.5 ", 37.5f}, {"0x28", 0.0f},
                 {"0X28", 0.0f}, {"4e1", 0.0f},     {"0x1p5", 0.0f}};
    for (const SCase& c : cases)
    {
        payoutMeters = CPayoutMeters();
        // A start of 0 makes refusal visible: strtof would read 0x28 and 4e1 as 40 and 0x1p5 as
        // 32.
        payoutMeters.SetPayoutPercentage(0, 0.0f);
        ApplyPriceList(c.list, 1, ApplyPayoutPercentageToken);
        EXPECT_FLOAT_EQ(payoutMeters.PayoutPercentage(0), c.percentage) << c.list;
    }
    payoutMeters = CPayoutMeters();
}
