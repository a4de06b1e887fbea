/*
 * Puts each line into a queue and then tries to write the whole queue, so a new append and a later
 * retry take the same path through WriteHeldHandHistory. That function first moves an overlong
 * file away, then writes, then reports the outcome to unsavedFiles, handing it a call to itself as
 * the retry. The reader works from the file alone and does not see held lines.
 */
#include "cabinet/HandHistory.h"

#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "app/UnsavedFiles.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace
{
// lines the disk has not taken yet, in order
CPendingLines unwrittenLines;
} // namespace

std::string HandHistoryPath()
{
    return engineCore.GetVariableFolder() + "/HandHistory.jsonl";
}

std::string OlderHandHistoryPath()
{
    return engineCore.GetVariableFolder() + "/HandHistory.1.jsonl";
}

bool AppendHandHistory(const std::string& line)
{
    unwrittenLines.Add(line);
    return WriteHeldHandHistory();
}

bool WriteHeldHandHistory()
{
    if (unwrittenLines.Empty())
        return true;
    std::string path = HandHistoryPath();
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(path, error);
    // A missing file sets the error and skips the move. Held bytes count too: 4194000 on disk plus
    // 304 held is exactly the limit and stays, 305 moves the file. A failed move is ignored and
    // the lines go onto the long file.
    if (!error && size + unwrittenLines.Bytes() > kHandHistoryLimit)
        std::filesystem::rename(path, OlderHandHistoryPath(), error);
    int failure = 0;
    if (unwrittenLines.Write(path, &failure))
    {
        unsavedFiles.Saved(path);
        return true;
    }
    unsavedFiles.Failed("HandHistory", path,
                        "Unable to append to " + path + " (" + std::strerror(failure) + "); " +
                            std::to_string(unwrittenLines.Count()) + " lines held",
                        [] { return WriteHeldHandHistory(); });
    return false;
}

size_t HeldHandHistoryLines()
{
    return unwrittenLines.Count();
}

void ForgetHeldHandHistoryForTests()
{
    unwrittenLines.Clear();
    unsavedFiles.Saved(HandHistoryPath());
}

// When the read fails, all three outputs stay as they were.
bool ReadHandHistoryLines(const std::string& path, std::vector<nlohmann::ordered_json>& values,
                          int32_t* skipped, std::vector<std::string>* raw)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
        return false;
    int32_t bad = 0;
    size_t start = 0;
    while (start < bytes.size())
    {
        size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n')
            ++end;
        std::string line(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                         bytes.begin() + static_cast<std::ptrdiff_t>(end));
        if (!line.empty())
        {
            // With exceptions off, malformed text yields a discarded value, counted below.
            nlohmann::ordered_json value = nlohmann::ordered_json::parse(line, nullptr, false);
            if (!value.is_discarded() && value.is_object())
            {
                values.push_back(std::move(value));
                if (raw)
                    raw->push_back(std::move(line));
            }
            else
                ++bad;
        }
        start = end + 1;
    }
    if (skipped)
        *skipped = bad;
    return true;
}
