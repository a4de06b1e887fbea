// tidewick-admin history: prints the last games of the hand history "HandHistory.jsonl".
#include "tools/admin/AdminCabinetFiles.h"
#include "tools/admin/AdminCommand.h"

#include "game/HandHistoryLines.h"
#include "poker/HandText.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace
{

// Reads one or two history files into a single list of lines, picks the last N game numbers from
// its end and prints the lines of those games in file order. ParseArgs decides which files are
// read and in what order, oldest first. RunHistory then makes three passes: backwards to choose
// the games, forwards to collect player names, and forwards again to print through PrintHand and
// PrintGame or as raw JSON.
const char* const kUsage =
    "usage: tidewick-admin history [--games N] [--json] [FILE]\n\n"
    "Prints the last N games (1 unless told) of a Tidewick hand history as readable\n"
    "hands: the players with their stacks and cards, the actions street by street and\n"
    "the result, then how the game ended. --json prints the history's own lines of\n"
    "those games instead. FILE defaults to variable/HandHistory.jsonl in the current\n"
    "directory, read after its older copy HandHistory.1.jsonl. A torn last line (a\n"
    "power cut while writing) is skipped and counted on standard error.\n";

struct SHistoryArgs
{
    int32_t games = 1;
    bool json = false;
    // The order matters, because the last games are looked for from the end of the combined list.
    std::vector<std::string> paths; // read in this order
};

bool ParseArgs(const std::vector<std::string>& args, SHistoryArgs& out)
{
    // "--games" and its number are taken out here, and the rest goes to ParseAdminFileArgs, which
    // would refuse that option.
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] != "--games")
        {
            rest.push_back(args[i]);
            continue;
        }
        char* end = nullptr;
        // Without a following word end stays null and the test below fails; "5x" fails because end
        // stops at the "x", and an empty word because it reads as 0. If the option is repeated,
        // the last number counts.
        long games = i + 1 < args.size() ? std::strtol(args[i + 1].c_str(), &end, 10) : 0;
        if (!end || *end != '\0' || games < 1 || games > 1000000)
        {
            std::fprintf(stderr, "tidewick-admin: --games needs a number from 1\n%s", kUsage);
            return false;
        }
        out.games = static_cast<int32_t>(games);
        ++i;
    }
    SAdminFileArgs file;
    if (!ParseAdminFileArgs(rest, "HandHistory.jsonl", kUsage, file))
        return false;
    out.json = file.json;
    // file.path is filled in even when no FILE was given, so the arguments themselves have to be
    // searched for one. A named file is read alone, without its older copy.
    bool named = std::find_if(rest.begin(), rest.end(), [](const std::string& a) { return a[0] != '-'; }) !=
                 rest.end();
    if (!named)
    {
        std::string older = std::filesystem::path(file.path).replace_filename("HandHistory.1.jsonl").string();
        if (std::filesystem::exists(older))
            out.paths.push_back(older);
    }
    out.paths.push_back(file.path);
    return true;
}

std::string CardList(const std::vector<CardCode>& cards)
{
    std::string out;
    for (CardCode card : cards)
        out += (out.empty() ? "" : " ") + CardText(card);
    // The dash keeps the column filled when no cards are recorded.
    return out.empty() ? "-" : out;
}

// The board as it stood on each street: three flop cards, then one more each.
std::string BoardAt(const SHandRecord& hand, int32_t street)
{
    // Any street but the flop and the turn counts as five cards, so the caller has to leave out
    // the preflop. A board that never got that far gives an empty text: with three cards recorded,
    // the turn and river show none.
    size_t shown = street == STREET_FLOP ? 3 : street == STREET_TURN ? 4 : 5;
    if (hand.board.size() < shown)
        return "";
    return " [" + CardList(std::vector<CardCode>(hand.board.begin(), hand.board.begin() + shown)) + "]";
}

void PrintHand(const SHandRecord& h, const std::string& playerName)
{
    // Indexed by seat, 0 for the player and 1 for the opponent. A game without a closing line has
    // no player name, and "player" stands in for it.
    const std::string names[2] = {PlainText(playerName.empty() ? "player" : playerName),
                                  PlainText(h.opponent)};
    std::printf("Game %d, hand %d: table %d against %s, band %d, blinds %d/%d, %s deals%s\n", h.game, h.hand,
                h.table + 1, names[1].c_str(), h.band, h.blinds[0], h.blinds[1], names[h.dealer == 1].c_str(),
                h.reshuffled ? ", new deck" : "");
    for (int32_t seat : {0, 1})
        std::printf("  %-10s %6d chips  %s\n", names[seat].c_str(), h.stacks[seat],
                    CardList(h.cards[seat]).c_str());
    // A street is printed when it has actions or board cards. After an all-in before the flop with
    // all five cards dealt, flop, turn and river still appear, each with "-" for its actions.
    for (int32_t street = STREET_PREFLOP; street <= STREET_RIVER; ++street)
    {
        std::string line;
        for (const SHandAction& a : h.actions)
            if (a.street == street)
            {
                line += line.empty() ? "" : ", ";
                line += names[a.seat] + " " + a.action;
                if (a.amount != 0)
                    line += " " + std::to_string(a.amount);
                if (a.automatic)
                    line += " (timer)";
            }
        std::string board = street == STREET_PREFLOP ? "" : BoardAt(h, street);
        if (!line.empty() || !board.empty())
            std::printf("  %s%s: %s\n", StreetName(street), board.c_str(), line.empty() ? "-" : line.c_str());
    }
    std::string result;
    // 2 means a split pot and 0 or 1 the winning seat; any other value is a hand cut short by the
    // end of the game.
    if (h.winner == 2)
        result = "split pot of " + std::to_string(h.pot);
    else if (h.winner == 0 || h.winner == 1)
        result = names[h.winner] + " wins " + std::to_string(h.pot);
    else
        result = "no winner, the game ended (" + h.ended + ")";
    if (h.showdown)
        result += " at the showdown: " + h.hands[0] + " against " + h.hands[1];
    else if (h.ended == "fold")
        result += ", the other folded";
    std::printf("  result: %s; stacks %d / %d\n\n", result.c_str(), h.stacksAfter[0], h.stacksAfter[1]);
}

void PrintGame(const SGameRecord& g)
{
    // The prize is split into whole pounds and two digits of pence: 1250 prints as 12.50, and 5 as
    // 0.05.
    std::printf("Game %d ended: %s, %s beat %d opponent%s, prize %d.%02d pounds%s, score %d\n\n", g.game,
                g.ended.c_str(), PlainText(g.name).c_str(), g.tablesBeaten, g.tablesBeaten == 1 ? "" : "s",
                g.prize / 100, g.prize % 100,
                g.prize == 0 ? ""
                : g.paid     ? " (paid)"
                             : " (not confirmed)",
                g.score);
}

int RunHistory(const std::vector<std::string>& args)
{
    SHistoryArgs options;
    if (!ParseArgs(args, options))
        return 2;
    // lines and raw must stay in step, index for index and across both files, because the JSON
    // output prints raw[i] for lines[i].
    std::vector<SHistoryLine> lines;
    std::vector<std::string> raw;
    int32_t skipped = 0;
    for (const std::string& path : options.paths)
    {
        int32_t skippedHere = 0;
        if (!ReadHandHistory(path, lines, &skippedHere, &raw))
        {
            std::fprintf(stderr, "tidewick-admin: cannot read \"%s\"\n", path.c_str());
            return 1;
        }
        skipped += skippedHere;
    }
    if (skipped)
        std::fprintf(stderr, "tidewick-admin: skipped %d unreadable line%s\n", skipped,
                     skipped == 1 ? "" : "s");

    // the last N game numbers, in the order they appear
    std::vector<int32_t> games;
    // Going backwards, each new game number is noted once until N are found. For lines of games 7,
    // 7, 8, 8, 9 and N = 2 this collects 9 and then 8, and the last loop prints 8, 8, 9.
    for (auto line = lines.rbegin();
         line != lines.rend() && static_cast<int32_t>(games.size()) < options.games; ++line)
    {
        int32_t game = line->isGame ? line->game.game : line->hand.game;
        if (std::find(games.begin(), games.end(), game) == games.end())
            games.push_back(game);
    }
    auto wanted = [&games](int32_t game)
    { return std::find(games.begin(), games.end(), game) != games.end(); };
    // the player's name stands in each game's closing line
    std::map<int32_t, std::string> names;
    // The names are gathered before printing because a game's hands come ahead of the closing line
    // that holds the name.
    for (const SHistoryLine& line : lines)
        if (line.isGame)
            names[line.game.game] = line.game.name;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const SHistoryLine& line = lines[i];
        int32_t game = line.isGame ? line.game.game : line.hand.game;
        if (!wanted(game))
            continue;
        if (options.json)
            std::printf("%s\n", raw[i].c_str());
        else if (line.isGame)
            PrintGame(line.game);
        else
            PrintHand(line.hand, names[game]);
    }
    // With --json an empty history prints nothing, so a reader of the output meets only history
    // lines.
    if (!options.json && games.empty())
        std::printf("(no games)\n");
    return 0;
}

CAdminCommand registerHistory({"history", "print the last games of HandHistory.jsonl", kUsage, RunHistory});

} // namespace
