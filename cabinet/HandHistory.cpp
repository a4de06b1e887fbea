#include "cabinet/HandHistory.h"

#include "app/EngineCore.h"
#include "app/SafeFile.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>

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
    std::string path = HandHistoryPath();
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size + line.size() + 1 > kHandHistoryLimit)
        std::filesystem::rename(path, OlderHandHistoryPath(), error);
    std::string text = line + '\n';
    if (!error && size > 0 && size + line.size() + 1 <= kHandHistoryLimit)
    {
        // a line torn by a power cut is closed first, so that it does not swallow this one
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file && std::fseek(file, -1, SEEK_END) == 0 && std::fgetc(file) != '\n')
            text.insert(text.begin(), '\n');
        if (file)
            std::fclose(file);
    }
    if (AppendFileDurably(path, text.data(), text.size()))
        return true;
    engineCore.LogError("HandHistory", "Unable to append to %s", path.c_str());
    return false;
}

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
