/*
 * Keeps stakes and prizes as an append-only trail of JSON lines, and rebuilds from it which items
 * are open and which stakes owe a game. Lines read from the file and lines made here both go
 * through Take, so a restart reaches the same state as the run that wrote them. Append reads what
 * others added, then numbers, counts and writes its line; when ReadFrom meets that line in the
 * file, the unread list keeps it from counting twice. An operator's line closes nothing itself: it
 * leads to Resolve, which appends the closing line.
 */
#include "cabinet/MoneyRecord.h"

#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "app/UnsavedFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

// Append and WriteHeldLines compare their instance with this object's address: another instance
// gets no retries and no unsaved mark.
CMoneyRecord moneyRecord;

const char* const CMoneyRecord::kFileName = "MoneyRecord.jsonl";

namespace
{
const char* kTag = "CMoneyRecord";
// A line longer than this is not one of ours: it is skipped unread.
const size_t kMaxLineBytes = 4096;

using Json = nlohmann::ordered_json;

std::string UtcNow()
{
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// A missing member is a success and leaves the default in value; false means a member of the wrong
// type, such as 5.0.
bool TakeInteger(const Json& object, const char* key, int64_t& value)
{
    auto member = object.find(key);
    if (member == object.end())
        return true;
    if (!member->is_number_integer())
        return false;
    value = member->get<int64_t>();
    return true;
}

bool TakeText(const Json& object, const char* key, std::string& value)
{
    auto member = object.find(key);
    if (member == object.end())
        return true;
    if (!member->is_string())
        return false;
    value = member->get<std::string>();
    return true;
}

bool IsOperatorLine(const std::string& outcome)
{
    return outcome.rfind("operator ", 0) == 0;
}

std::vector<SOpenMoneyItem>::iterator FindItem(std::vector<SOpenMoneyItem>& items, int64_t number)
{
    return std::find_if(items.begin(), items.end(),
                        [&](const SOpenMoneyItem& item) { return item.number == number; });
}
} // namespace

// These words are part of the file format: Take looks for the one for Unresolved, so changing it
// would lose the open items of existing records.
const char* MoneyOutcomeName(MoneyOutcome outcome)
{
    switch (outcome)
    {
        case MoneyOutcome::Confirmed:
            return "confirmed";
        case MoneyOutcome::SettledTaken:
            return "settled taken";
        case MoneyOutcome::SettledNotTaken:
            return "settled not taken";
        case MoneyOutcome::Unresolved:
            return "unresolved";
        case MoneyOutcome::NotAsked:
            return "not asked";
    }
    return "unknown";
}

std::string FormatMoneyLine(const SMoneyLine& line)
{
    Json object;
    object["n"] = line.number;
    object["time"] = line.time;
    object["item"] = line.item;
    object["pence"] = line.pence;
    object["game"] = line.game;
    object["outcome"] = line.outcome;
    if (line.resolves > 0)
        object["resolves"] = line.resolves;
    if (line.before >= 0)
        object["before"] = line.before;
    if (line.after >= 0)
        object["after"] = line.after;
    if (!line.how.empty())
        object["how"] = line.how;
    // JSON escapes a line break inside a text, so the record stays on one line. Bytes that are not
    // UTF-8 are replaced, where dump would otherwise throw.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool ParseMoneyLine(const std::string& text, SMoneyLine& line)
{
    if (text.size() > kMaxLineBytes)
        return false;
    Json object = Json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return false;
    SMoneyLine read;
    // Read as 64 bits so that the range is checked before narrowing: 3000000000 is refused instead
    // of turning into another amount.
    int64_t pence = 0;
    if (!TakeInteger(object, "n", read.number) || !TakeText(object, "time", read.time) ||
        !TakeText(object, "item", read.item) || !TakeInteger(object, "pence", pence) ||
        !TakeInteger(object, "game", read.game) || !TakeText(object, "outcome", read.outcome) ||
        !TakeInteger(object, "resolves", read.resolves) || !TakeInteger(object, "before", read.before) ||
        !TakeInteger(object, "after", read.after) || !TakeText(object, "how", read.how))
        return false;
    // only what the formatter can write back the same: no negative line numbers or amounts
    if (read.number <= 0 || (read.item != "stake" && read.item != "prize") || pence < 0 ||
        pence > INT32_MAX || read.outcome.empty() || read.resolves < 0 || read.before < -1 || read.after < -1)
        return false;
    read.pence = static_cast<int32_t>(pence);
    line = read;
    return true;
}

std::string CMoneyRecord::Path() const
{
    return path.empty() ? engineCore.GetVariableFolder() + "/" + kFileName : path;
}

// The callbacks and answersOperator are kept, so they can be set before Load, which begins with
// this. Held lines are dropped unwritten.
void CMoneyRecord::Clear()
{
    path.clear();
    knownSize = 0;
    unwritten.Clear();
    unread.clear();
    lastNumber = 0;
    openItems.clear();
    owedStakes.clear();
}

void CMoneyRecord::ForgetForTests()
{
    // Comes before Clear, which empties the path that names the file.
    std::remove(Path().c_str());
    Clear();
}

bool CMoneyRecord::Load(const std::string& file)
{
    Clear();
    path = file.empty() ? engineCore.GetVariableFolder() + "/" + kFileName : file;
    // The probe tells a missing file, which is a valid empty record, from one that cannot be
    // opened; ReadFrom returns silently for both.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe)
        return errno == ENOENT
                   ? true
                   : (engineCore.LogError(kTag, "Cannot read the money record %s", path.c_str()), false);
    std::fclose(probe);
    ReadFrom(0);
    return true;
}

// Reads the lines from `offset` on. A last line without its line end is a line still being
// written (or torn by a power cut): it is left for the next look.
void CMoneyRecord::ReadFrom(uint64_t offset)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return;
    if (std::fseek(file, long(offset), SEEK_SET) != 0)
    {
        std::fclose(file);
        return;
    }
    std::vector<SMoneyLine> toAnswer;
    std::string text;
    // Moves only past a line end and becomes knownSize: if the file is "aaa", a line end and "bb",
    // it stops at 4, and "bb" is read again next time.
    uint64_t lineStart = offset;
    uint64_t position = offset;
    bool overlong = false;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        for (size_t i = 0; i < got; ++i, ++position)
        {
            if (buffer[i] != '\n')
            {
                // A line of 4097 bytes still fits and is refused by ParseMoneyLine; a longer one
                // sets overlong and is passed over to its end.
                if (text.size() <= kMaxLineBytes)
                    text.push_back(buffer[i]);
                else
                    overlong = true;
                continue;
            }
            SMoneyLine line;
            if (!overlong && ParseMoneyLine(text, line))
            {
                // The text must match as well as the number: another program's line under the same
                // number still has to be counted.
                auto ours = std::find_if(unread.begin(), unread.end(),
                                         [&](const auto& held)
                                         { return held.first == line.number && held.second == text; });
                if (ours != unread.end())
                    unread.erase(ours);
                else
                    Take(line, &toAnswer);
            }
            text.clear();
            overlong = false;
            lineStart = position + 1;
        }
    std::fclose(file);
    knownSize = lineStart;
    // Done after knownSize has moved on, because Resolve appends and so enters ReadFrom again;
    // from the old offset these lines would be taken twice. An item closed by a later line is
    // passed over: with 5 unresolved, 6 "operator taken" and 7 "resolved taken" for item 5, a
    // restart appends nothing.
    for (const SMoneyLine& line : toAnswer)
        if (FindItem(openItems, line.resolves) != openItems.end())
            Resolve(line.resolves, line.outcome == "operator taken", "settled by the operator");
}

void CMoneyRecord::Take(const SMoneyLine& line, std::vector<SMoneyLine>* toAnswer)
{
    lastNumber = std::max(lastNumber, line.number);
    if (line.resolves == 0)
    {
        if (line.outcome == MoneyOutcomeName(MoneyOutcome::Unresolved))
            openItems.push_back({line.number, line.item == "stake", line.pence, line.game, line.before});
        return;
    }
    // The item stays open until the answering resolution is counted. Append gives no list, so its
    // own operator line is not answered.
    if (IsOperatorLine(line.outcome))
    {
        if (toAnswer && answersOperator)
            toAnswer->push_back(line);
        return;
    }
    if (line.outcome == "owed game played")
    {
        auto owed = FindItem(owedStakes, line.resolves);
        if (owed != owedStakes.end())
            owedStakes.erase(owed);
        return;
    }
    auto open = FindItem(openItems, line.resolves);
    if (open == openItems.end())
        return;
    // Copied before the erase makes the iterator invalid. The words must equal those Resolve
    // writes, or a stake found taken would owe no game.
    if (open->stake && line.outcome == "resolved taken")
        owedStakes.push_back(*open);
    openItems.erase(open);
}

int64_t CMoneyRecord::Append(SMoneyLine line)
{
    if (path.empty())
        path = engineCore.GetVariableFolder() + "/" + kFileName;
    // lines other programs added are read first, so that numbers stay in order
    Refresh();
    // If 7 was the last number and Refresh has just read an 8, this line becomes 9.
    line.number = lastNumber + 1;
    line.time = UtcNow();
    // the line holds in memory at once, even when the disk refuses it: an item stays open, a
    // resolution holds; it is not counted again when it is read back from the file
    std::string text = FormatMoneyLine(line);
    // Must come before WriteHeldLines, whose ReadFrom finds this same text in the file and would
    // count it again.
    unread.emplace_back(line.number, text);
    Take(line, nullptr);
    unwritten.Add(text);
    if (!WriteHeldLines())
    {
        // the game's record said so once for the streak; a tool's record says so every time
        if (this != &moneyRecord)
            engineCore.LogError(kTag, "Unable to append to %s: %s of %d pence, %s", path.c_str(),
                                line.item.c_str(), line.pence, line.outcome.c_str());
        return 0;
    }
    return line.number;
}

bool CMoneyRecord::WriteHeldLines()
{
    if (unwritten.Empty())
        return true;
    int failure = 0;
    const bool written = unwritten.Write(path, &failure);
    // takes any line another program slipped in; ours are known already
    ReadFrom(knownSize);
    // only the game's own record is retried: a tool's record ends with the tool's command
    if (this != &moneyRecord)
        return written;
    if (written)
        unsavedFiles.Saved(path);
    else
        unsavedFiles.Failed(kTag, path,
                            "Unable to append to " + path + " (" + std::strerror(failure) + "); " +
                                std::to_string(unwritten.Count()) + " lines held",
                            [] { return moneyRecord.WriteHeldLines(); });
    return written;
}

void CMoneyRecord::Refresh()
{
    if (path.empty())
        return;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return;
    // Comparing sizes saves reading an unchanged file. An unfinished last line keeps the size
    // above knownSize, so that tail is read again at each call.
    bool grown = std::fseek(file, 0, SEEK_END) == 0 && uint64_t(std::ftell(file)) > knownSize;
    std::fclose(file);
    if (grown)
        ReadFrom(knownSize);
}

void CMoneyRecord::Resolve(int64_t number, bool moved, const std::string& how, int64_t after)
{
    auto open = FindItem(openItems, number);
    if (open == openItems.end())
        return;
    // A copy, because Append runs Take, which erases the item from openItems.
    SOpenMoneyItem item = *open;
    SMoneyLine line;
    line.item = item.stake ? "stake" : "prize";
    line.pence = item.pence;
    line.game = item.game;
    line.resolves = number;
    line.before = item.before;
    line.after = after;
    line.outcome = item.stake ? (moved ? "resolved taken" : "resolved not taken")
                              : (moved ? "resolved paid" : "resolved not paid");
    line.how = how;
    engineCore.LogError(kTag, "%s of %d pence (record line %lld) %s: %s", item.stake ? "Stake" : "Prize",
                        item.pence, static_cast<long long>(number), line.outcome.c_str(), how.c_str());
    Append(line);
    // Runs even when the disk refused the line, since memory already counts it. A stake needs no
    // call: Take has put a taken one into owedStakes.
    if (!item.stake && onPrizeResolved)
        onPrizeResolved(item.pence, moved);
}

void CMoneyRecord::PlayOwedGame()
{
    if (owedStakes.empty())
        return;
    SMoneyLine line;
    line.item = "stake";
    // The oldest owed stake goes first; Take removes it once the line is appended. With 12 games
    // counted, the line names game 13.
    line.resolves = owedStakes.front().number;
    line.game = (gamesCounted ? gamesCounted() : 0) + 1;
    line.pence = owedStakes.front().pence;
    line.outcome = "owed game played";
    Append(line);
}

bool AppendOperatorResolution(const std::string& path, int64_t number, bool moved, std::string& error)
{
    CMoneyRecord record;
    // Must be set before Load, which would otherwise answer earlier operator lines in the game's
    // place.
    record.answersOperator = false;
    if (!record.Load(path))
    {
        error = "cannot read " + path;
        return false;
    }
    // A missing file loads as an empty record and so ends in the message below. An item whose
    // operator line has not been answered yet still counts as open.
    auto open = std::find_if(record.OpenItems().begin(), record.OpenItems().end(),
                             [&](const SOpenMoneyItem& item) { return item.number == number; });
    if (open == record.OpenItems().end())
    {
        error = "line " + std::to_string(number) + " is not an open item of " + path;
        return false;
    }
    SMoneyLine line;
    line.item = open->stake ? "stake" : "prize";
    line.pence = open->pence;
    line.game = open->game;
    line.resolves = number;
    line.outcome = moved ? "operator taken" : "operator not taken";
    line.how = open->stake
                   ? (moved ? "the operator found the stake taken" : "the operator found the stake not taken")
                   : (moved ? "the operator found the prize paid" : "the operator found the prize not paid");
    // A line held after a failure is gone with this local record, so the caller has to be told.
    if (record.Append(line) == 0)
    {
        error = "cannot append to " + path;
        return false;
    }
    return true;
}
