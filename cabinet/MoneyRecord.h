// The money record: "MoneyRecord.jsonl" in the variable folder, an append-only trail of every
// stake and prize the game asked the platform for, with its outcome, and of every later
// resolution of an item whose outcome was left open. Each line is a JSON object flushed to the
// disk before the game goes on; lines are never rewritten and the file is never restarted, so the
// money's trail outlives the error log.
//
// An item whose outcome the link could not tell (no answer, an answer that did not carry the money
// the request implies, money that moved by another amount) stays open: no new stake is taken while
// one is open. The link reads the money again until it shows what happened; the operator can also
// settle an item with `tidewick-admin money resolve`, which appends an "operator" line that the
// game picks up (at once when running, else at the next start) and answers with its own
// resolution. A stake found taken after all owes the player a game, kept here until it is played.
//
// One global instance, moneyRecord. The platform link records and resolves items; the engine run
// loads it after the attach; the menu asks whether a stake may be taken and whether a game is
// owed; the game loop records an owed game played; tidewick-admin reads and appends to the file.
#pragma once

#include "app/SafeFile.h"
#include "app/UnsavedFiles.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How a stake or prize ended, as the link tells it.
enum class MoneyOutcome : int32_t
{
    Confirmed,       // the platform's answer carried the money the request implies
    SettledTaken,    // no confirmation, but the money read again moved by exactly the amount
    SettledNotTaken, // the platform refused it and the money did not move
    Unresolved,      // the link could not tell: the item stays open
    NotAsked,        // nothing was sent (no money read, a stake still open, not a positive amount)
};

// The outcome's words in the record: "confirmed", "settled taken", "settled not taken",
// "unresolved", "not asked".
const char* MoneyOutcomeName(MoneyOutcome outcome);
// True for the outcomes that mean the money moved.
inline bool MoneyMoved(MoneyOutcome outcome)
{
    return outcome == MoneyOutcome::Confirmed || outcome == MoneyOutcome::SettledTaken;
}

// One line of the record.
struct SMoneyLine
{
    int64_t number = 0;   // 1, 2, ... in file order
    std::string time;     // UTC, "2026-12-15 01:02:03"
    std::string item;     // "stake" or "prize"
    int32_t pence = 0;    // the amount asked for
    int64_t game = 0;     // the game the stake buys or the prize was won in (1 = the first counted)
    std::string outcome;  // a MoneyOutcomeName, or for a later line "resolved taken", "resolved not
                          // taken", "resolved paid", "resolved not paid", "operator taken", "operator
                          // not taken", "owed game played"
    int64_t resolves = 0; // a later line: the number of the item it concerns
    int64_t before = -1;  // money held before (credit and bank for a stake, the bank for a prize)
    int64_t after = -1;   // the same read afterwards; -1 when not known
    std::string how;      // in words: how it was told or settled
};

// Formats one line (without its line end) and reads one back; the reader accepts exactly what the
// formatter writes and any other JSON object with those members, and refuses anything else.
std::string FormatMoneyLine(const SMoneyLine& line);
bool ParseMoneyLine(const std::string& text, SMoneyLine& line);

// An item still open: what the link needs to tell it later.
struct SOpenMoneyItem
{
    int64_t number = 0; // its line
    bool stake = true;  // a stake (credit and bank fall) or a prize (the bank rises)
    int32_t pence = 0;
    int64_t game = 0;
    int64_t before = -1; // money held before it was asked for; -1 when not known
};

class CMoneyRecord
{
public:
    static const char* const kFileName; // "MoneyRecord.jsonl"

    // Reads the record of the variable folder (or `path`): rebuilds the open items, the owed
    // games and the next line number; operator lines not yet answered are answered now. A missing
    // file is an empty record. False with a log line when the file exists and cannot be read.
    bool Load(const std::string& path = "");
    // Appends one line (its number and time are filled in) after any lines still held and flushes
    // them to the disk; returns the line's number, or 0 with a log line when it could not be
    // written: the game's record then holds it, marks the file unsaved and writes it, in order,
    // with the next line or the next retry of the kept files. Either way the line counts in
    // memory: an unresolved item becomes open, a resolution closes its item.
    int64_t Append(SMoneyLine line);
    // Writes the lines still held; true when none is left.
    bool WriteHeldLines();
    // Lines counted in memory but not yet in the file.
    size_t HeldLines() const { return unwritten.Count(); }
    // Lines other programs appended since the last look (the operator's resolutions): answered at
    // once. Cheap when nothing was appended.
    void Refresh();

    const std::vector<SOpenMoneyItem>& OpenItems() const { return openItems; }
    bool HasOpenItem() const { return !openItems.empty(); }
    // No new stake may be taken: an item is open, or a kept file (this record among them) holds
    // a state the disk has not taken.
    bool RefusesStakes() const { return HasOpenItem() || unsavedFiles.Any(); }
    // Closes an open item with a resolution line ("resolved taken", ...) and applies what it
    // means: a stake taken owes a game, a prize paid or not paid goes to onPrizeResolved.
    void Resolve(int64_t number, bool moved, const std::string& how, int64_t after = -1);

    // Games the platform was paid for that have not been played yet.
    int32_t OwedGames() const { return int32_t(owedStakes.size()); }
    // Records that an owed game starts now (the next game counted).
    void PlayOwedGame();

    // Wired by the engine run: the games counted so far (the journal's plays: a stake buys the
    // next one, a prize belongs to the last); and what a prize resolved later means for the meters
    // (paid: raise "Main"; not paid: count it unpaid). Either may be empty.
    std::function<int64_t()> gamesCounted;
    std::function<void(int32_t pence, bool paid)> onPrizeResolved;

    std::string Path() const;
    void Clear(); // forgets everything in memory (tests, and a new variable folder)
    // Tests: deletes the file of the variable folder too, so the next item starts a new record.
    void ForgetForTests();

    // Whether this instance answers the operator's lines (the game's does; a tool that only reads
    // or appends to the record must not, or the game would never apply them to its meters).
    bool answersOperator = true;

private:
    // Counts one line in; an operator's line goes to toAnswer (when given and this instance answers).
    void Take(const SMoneyLine& line, std::vector<SMoneyLine>* toAnswer);
    void ReadFrom(uint64_t offset);

    std::string path;        // the file; "" until Load
    uint64_t knownSize = 0;  // bytes read so far (ours and others'), up to the last line end
    CPendingLines unwritten; // lines the disk has not taken yet, in order
    // our lines counted in memory and not yet read back from the file (number, text)
    std::vector<std::pair<int64_t, std::string>> unread;
    int64_t lastNumber = 0; // the highest line number seen
    std::vector<SOpenMoneyItem> openItems;
    std::vector<SOpenMoneyItem> owedStakes; // stakes resolved taken whose game has not been played
};

extern CMoneyRecord moneyRecord;

// The operator's word on an open item of the record at `path`: the platform took the stake or paid
// the prize (moved), or it did not. Appended as an "operator taken" or "operator not taken" line that
// the game answers with its own resolution (at once when it runs, else at its next start). False
// with the reason when the item is not open there or the line could not be written.
bool AppendOperatorResolution(const std::string& path, int64_t number, bool moved, std::string& error);
