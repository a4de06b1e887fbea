// tidewick-admin config: shows and patches the cabinet configuration block inside a game program
// file. Keys "1" to "11" hold one byte each (0..255); key "12" holds the media archive password.
#include "tools/admin/AdminCommand.h"

#include "app/CabinetBlock.h"
#include "app/SafeFile.h"
#include "platform/FileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

const char* const kUsage =
    "usage: tidewick-admin config show EXE\n"
    "       tidewick-admin config get EXE KEY\n"
    "       tidewick-admin config set EXE KEY VALUE\n\n"
    "Reads or patches the cabinet options carried inside a Tidewick program file.\n"
    "  show   prints every key and value\n"
    "  get    prints one value (key 12 as text, others as a number)\n"
    "  set    stores a value: keys 1 to 11 take a number 0 to 255, key 12 (the media\n"
    "         archive password) takes text; the file is rewritten safely, and left\n"
    "         untouched on any error; a symbolic link is followed: the file it names\n"
    "         is patched, keeping its mode, and the link stays\n"
    "Keys: 1 driver, 2 resolution, 3 colour depth, 4 full screen, 5 and 6 unused,\n"
    "7 payout from User.ini (0 = allowed), 8 price from User.ini, 9 maximum prize from\n"
    "User.ini, 10 fatal-error mode (3 = on), 11 platform protocol, 12 media password.\n";

struct SProgramImage
{
    std::vector<uint8_t> bytes;
    // Index in bytes where the block starts, negative when none was found. Set slices kBlockSize
    // bytes from here without a check of its own, so it may only run on an image that LoadImage
    // accepted.
    long blockOffset = -1;
    std::vector<CabinetBlock::SEntry> entries;
};

bool LoadImage(const std::string& path, SProgramImage& image)
{
    if (!ReadWholeFile(path, image.bytes))
    {
        std::fprintf(stderr, "tidewick-admin: cannot read \"%s\"\n", path.c_str());
        return false;
    }
    image.blockOffset = CabinetBlock::FindInImage(image.bytes.data(), image.bytes.size());
    // The offset is tested first so that Parse is not handed a pointer before the start of bytes.
    if (image.blockOffset < 0 ||
        !CabinetBlock::Parse(image.bytes.data() + image.blockOffset, CabinetBlock::kBlockSize, image.entries))
    {
        std::fprintf(stderr, "tidewick-admin: \"%s\" holds no cabinet configuration block\n", path.c_str());
        return false;
    }
    return true;
}

// ValueText and Set both ask here, so a key is printed in the same form as it is stored.
bool IsTextKey(int key)
{
    return key == CabinetBlock::kMediaPasswordKey;
}

std::string ValueText(int key, const std::vector<uint8_t>& value)
{
    if (IsTextKey(key))
        return std::string(value.begin(), value.end());
    // An entry without bytes prints as nothing after the "="; of a longer one only the first byte
    // is shown.
    if (value.empty())
        return "";
    return std::to_string(value[0]);
}

// Returns the key, or -1 unless the whole text is a number from 1 to count: "7x" stops at the "x",
// and "0" is below the range. The upper limit keeps entries[key - 1] inside the vector.
int KeyNumber(const std::string& text, size_t count)
{
    char* end = nullptr;
    long key = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || key < 1 || key > long(count))
        return -1;
    return int(key);
}

int Show(const SProgramImage& image)
{
    for (size_t i = 0; i < image.entries.size(); ++i)
        std::printf("%zu=%s\n", i + 1, ValueText(int(i + 1), image.entries[i].value).c_str());
    return 0;
}

int Set(const std::string& path, SProgramImage& image, int key, const std::string& valueText)
{
    std::vector<uint8_t> value;
    if (IsTextKey(key))
    {
        if (valueText.empty())
        {
            std::fprintf(stderr, "tidewick-admin: key %d needs a non-empty text\n", key);
            return 1;
        }
        value.assign(valueText.begin(), valueText.end());
    }
    else
    {
        char* end = nullptr;
        long number = std::strtol(valueText.c_str(), &end, 10);
        if (valueText.empty() || *end != '\0' || number < 0 || number > 255)
        {
            std::fprintf(stderr, "tidewick-admin: bad value \"%s\" for key %d (0 to 255)\n",
                         valueText.c_str(), key);
            return 1;
        }
        value.push_back(static_cast<uint8_t>(number));
    }
    image.entries[key - 1].value = value;
    std::vector<uint8_t> oldBlock(image.bytes.begin() + image.blockOffset,
                                  image.bytes.begin() + image.blockOffset + CabinetBlock::kBlockSize);
    std::vector<uint8_t> newBlock;
    if (!CabinetBlock::Compose(image.entries, oldBlock, newBlock))
    {
        std::fprintf(stderr, "tidewick-admin: the value does not fit in the cabinet block\n");
        return 1;
    }
    std::copy(newBlock.begin(), newBlock.end(), image.bytes.begin() + image.blockOffset);
    // A program reached through a symbolic link is patched where it lies: a copy put in the link's
    // place would leave the program that runs unchanged. The replacement takes the file's mode, so
    // the program stays runnable.
    std::string target;
    if (int error = FileSystem::ResolvePath(path, target); error != 0)
    {
        std::fprintf(stderr, "tidewick-admin: cannot find the file \"%s\" names: %s\n", path.c_str(),
                     std::strerror(error));
        return 1;
    }
    if (!WriteFileSafely(target, image.bytes))
    {
        std::fprintf(stderr, "tidewick-admin: cannot write \"%s\"\n", target.c_str());
        return 1;
    }
    return 0;
}

int RunConfig(const std::vector<std::string>& args)
{
    if (args.empty())
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string& verb = args[0];
    // The counts include the verb, and 0 marks an unknown one. A text with a space must be quoted:
    // "set EXE 12 two words" makes five arguments and gets the usage.
    size_t expected = verb == "show" ? 2 : verb == "get" ? 3 : verb == "set" ? 4 : 0;
    if (expected == 0 || args.size() != expected)
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    SProgramImage image;
    if (!LoadImage(args[1], image))
        return 1;
    if (verb == "show")
        return Show(image);
    int key = KeyNumber(args[2], image.entries.size());
    if (key < 0)
    {
        std::fprintf(stderr, "tidewick-admin: unknown key \"%s\" (1 to %zu)\n", args[2].c_str(),
                     image.entries.size());
        return 1;
    }
    if (verb == "get")
    {
        std::printf("%s\n", ValueText(key, image.entries[key - 1].value).c_str());
        return 0;
    }
    return Set(args[1], image, key, args[3]);
}

CAdminCommand registerConfig({"config", "show or patch the cabinet options inside a game program file",
                              kUsage, RunConfig});

} // namespace
