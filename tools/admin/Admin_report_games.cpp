// The cabinet page's recalled games: the last games of the hand history, newest first, each hand
// with its seats, cards, actions street by street, pot, winner and hand names.
#include "tools/admin/AdminReport.h"
#include "tools/pages/PageText.h"

#include "game/HandHistoryLines.h"
#include "poker/HandText.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

namespace
{

// ---------------------------------------------------------------------------------------------
// Cards
// ---------------------------------------------------------------------------------------------
// One card as a card: its rank ("10" for a ten) and suit symbol, red for hearts and diamonds. The
// data-card attribute keeps the two letters the history writes, for anyone reading the page back.
std::string CardHtml(CardCode card)
{
    // The letters are fetched before the validity test but indexed only after it, so an invalid
    // code leaves as the "?" card without its text being used.
    std::string letters = CardText(card);
    if (!IsValidCard(card))
        return "<span class=\"card\" data-card=\"xx\">?</span>";
    // The order must follow the numbers CardSuit gives: it is the index here, and the red test
    // below relies on 1 and 2 being diamonds and hearts.
    static const char* const kSuitSymbols[kSuitCount] = {"\u2663", "\u2666", "\u2665", "\u2660"}; // c d h s
    int32_t suit = CardSuit(card);
    std::string rank = letters[0] == 'T' ? "10" : std::string(1, letters[0]);
    bool red = suit == 1 || suit == 2;
    return std::string("<span class=\"card") + (red ? " red" : "") + "\" data-card=\"" + letters + "\">" +
           rank + kSuitSymbols[suit] + "</span>";
}

// An empty list gives the "none dealt" note, so a caller that wants a blank cell has to test for
// empty itself, as AppendHand does for the board.
std::string CardsHtml(const std::vector<CardCode>& cards)
{
    if (cards.empty())
        return "<span class=\"none\">none dealt</span>";
    std::string out;
    for (CardCode card : cards)
        out += CardHtml(card);
    return out;
}

// ---------------------------------------------------------------------------------------------
// One hand
// ---------------------------------------------------------------------------------------------
std::string ChipsText(int32_t chips)
{
    return ReportNumber(chips) + " chips";
}

// The board as it stood on a street: three flop cards, then one more each; empty before the flop or
// when the hand ended before that street was dealt.
std::vector<CardCode> BoardAt(const SHandRecord& hand, int32_t street)
{
    // The count is what the street needs, not what was dealt. With three cards on the board the
    // flop gets all three, while the turn needs four and so gets an empty list, not the old flop
    // again.
    size_t shown = street == STREET_PREFLOP ? 0 : street == STREET_FLOP ? 3 : street == STREET_TURN ? 4 : 5;
    if (shown == 0 || hand.board.size() < shown)
        return {};
    return std::vector<CardCode>(hand.board.begin(), hand.board.begin() + shown);
}

// Expects names to be escaped already and inserts them as they are; the ending and the hand names
// come straight from the record, so they are escaped here. The sentence is built in two parts, who
// took the pot and then how, and the full stop is added last.
std::string ResultHtml(const SHandRecord& h, const std::string names[2])
{
    std::string result;
    if (h.winner == 2)
        result = "Split pot of " + ChipsText(h.pot);
    else if (h.winner == 0 || h.winner == 1)
        result =
            "<strong class=\"winner\">" + names[h.winner] + "</strong> wins the pot of " + ChipsText(h.pot);
    else
        result = "No winner: the game ended during the hand (" + HtmlText(h.ended) + ")";
    if (h.showdown)
        result += " at the showdown, <span class=\"handname\">" + HtmlText(h.hands[0]) +
                  "</span> against <span class=\"handname\">" + HtmlText(h.hands[1]) + "</span>";
    else if (h.ended == "fold")
        result += ", the other folded";
    return result + ".";
}

void AppendHand(const SHandRecord& h, const std::string& playerName, std::string& page)
{
    // names already escaped: they go straight into the page
    const std::string names[2] = {HtmlText(playerName.empty() ? "Player" : playerName), HtmlText(h.opponent)};
    // The id joins game and hand, such as game-12-hand-3, because hand numbers alone could repeat
    // between games on the page.
    page += "<div class=\"hand\" id=\"game-" + std::to_string(h.game) + "-hand-" + std::to_string(h.hand) +
            "\" data-game=\"" + std::to_string(h.game) + "\" data-hand=\"" + std::to_string(h.hand) + "\">\n";
    // The table number is written one higher than recorded, so table 0 reads "table 1". The dealer
    // comparison serves as the index: 1 picks the opponent, any other value the player.
    page += "<h4>Hand " + std::to_string(h.hand) + ": table " + std::to_string(h.table + 1) + " against " +
            names[1] + "</h4>\n<p class=\"handinfo\">Payout band " + std::to_string(h.band) + ", blinds " +
            ReportNumber(h.blinds[0]) + "/" + ReportNumber(h.blinds[1]) + " chips, " + names[h.dealer == 1] +
            " deals" + (h.reshuffled ? ", first hand from a new deck" : "") + ".</p>\n";

    page += "<table class=\"seats\"><thead><tr><th>seat</th><th>chips at the start</th><th>cards</th>"
            "<th>hand at the end</th><th>chips after</th></tr></thead><tbody>\n";
    // Seat 0 is the player and seat 1 the opponent; names, stacks, cards and hands all share this
    // index.
    for (int32_t seat : {0, 1})
        page += std::string("<tr class=\"seat\" data-seat=\"") + (seat ? "opponent" : "player") + "\"><td>" +
                names[seat] + "</td><td class=\"num\">" + ReportNumber(h.stacks[seat]) +
                "</td><td class=\"cards\">" + CardsHtml(h.cards[seat]) + "</td><td>" +
                HtmlText(h.hands[seat]) + "</td><td class=\"num\">" + ReportNumber(h.stacksAfter[seat]) +
                "</td></tr>\n";
    page += "</tbody></table>\n<table class=\"streets\"><tbody>\n";
    // The whole action list is scanned again for each street, which keeps the recorded order
    // within a street.
    for (int32_t street = STREET_PREFLOP; street <= STREET_RIVER; ++street)
    {
        std::vector<CardCode> board = BoardAt(h, street);
        std::string actions;
        for (const SHandAction& a : h.actions)
            if (a.street == street)
            {
                actions += actions.empty() ? "" : ", ";
                actions += names[a.seat == 1] + " " + HtmlText(a.action);
                // A zero amount is left out, so such an action shows as its word alone.
                if (a.amount != 0)
                    actions += " " + ReportNumber(a.amount);
                if (a.automatic)
                    actions += " <span class=\"timer\">(timer)</span>";
            }
        // A street is dropped only when it has neither cards nor actions. If the board was dealt
        // with no more betting, the row stays and says "no action".
        if (actions.empty() && board.empty())
            continue;
        page += std::string("<tr><th>") + StreetName(street) + "</th><td class=\"cards board\">" +
                (board.empty() ? "" : CardsHtml(board)) + "</td><td>" +
                (actions.empty() ? "no action" : actions) + "</td></tr>\n";
    }
    page += "</tbody></table>\n<p class=\"result\">" + ResultHtml(h, names) + "</p>\n</div>\n";
}

// ---------------------------------------------------------------------------------------------
// One game
// ---------------------------------------------------------------------------------------------
struct SRecalledGame
{
    int32_t game = 0;
    // These point into the lines vector of AppendRecalledGames and own nothing, so that vector
    // must outlive them and must not grow once they are set.
    std::vector<const SHandRecord*> hands; // in the order played
    const SGameRecord* closing = nullptr;  // null when the game has no closing line (yet)
};

std::string ClosingHtml(const SGameRecord& g)
{
    // The paid flag counts only when there is a prize. The data-pence attribute keeps the raw
    // number beside the formatted pounds.
    std::string prize =
        g.prize == 0 ? "no prize"
                     : "prize <span class=\"prize\" data-pence=\"" + std::to_string(g.prize) + "\">" +
                           ReportPounds(g.prize) + "</span>" +
                           (g.paid ? " (paid)" : " <strong class=\"alert\">(payment not confirmed)</strong>");
    return HtmlText(g.name.empty() ? "Player" : g.name) + " " + HtmlText(g.ended) + ", beat " +
           std::to_string(g.tablesBeaten) + " opponent" + (g.tablesBeaten == 1 ? "" : "s") + ", " + prize +
           ", score " + ReportNumber(g.score) + ".";
}

void AppendGame(const SRecalledGame& game, std::string& page)
{
    std::string number = std::to_string(game.game);
    page += "<section class=\"game\" id=\"game-" + number + "\" data-game=\"" + number + "\">\n<h3>Game " +
            ReportNumber(game.game) + "</h3>\n<p class=\"gameend\">";
    if (game.closing)
        page += ClosingHtml(*game.closing);
    else
        page += "<strong class=\"alert\">No closing line:</strong> the game had not ended when the history "
                "was last written (still running, or the power went).";
    page +=
        " " + std::to_string(game.hands.size()) + " hand" + (game.hands.size() == 1 ? "" : "s") + ".</p>\n";
    // The player's name is taken from the closing line alone. Without one it stays empty, and
    // AppendHand then writes "Player".
    std::string name = game.closing ? game.closing->name : "";
    for (const SHandRecord* hand : game.hands)
        AppendHand(*hand, name, page);
    page += "</section>\n";
}

} // namespace

// Appends to page and contents. On failure it returns false with problem filled in, the section
// already closed and contents untouched; unreadable lines inside a file are only counted and
// reported on the page. lastGame becomes the highest game number in the whole history, not just
// among the games shown, or -1 if there is none.
bool AppendRecalledGames(const std::string& variableFolder, int32_t games, std::string& page,
                         std::string& contents, std::string& problem, int64_t& lastGame)
{
    lastGame = -1;
    page += "<section id=\"games\">\n<h2>Last games, newest first</h2>\n";
    std::vector<std::string> paths;
    // The older file goes into paths first, so the lines run from oldest to newest. Both passes
    // below depend on that order.
    std::string older = variableFolder + "/HandHistory.1.jsonl";
    std::string current = variableFolder + "/HandHistory.jsonl";
    // With an error code passed, exists does not throw; a failed check counts as a missing file.
    std::error_code ignored;
    if (std::filesystem::exists(older, ignored))
        paths.push_back(older);
    if (std::filesystem::exists(current, ignored))
        paths.push_back(current);
    if (paths.empty())
    {
        page += "<p class=\"problem\">No hand history in this folder (HandHistory.jsonl): no hand has been "
                "played here yet.</p>\n</section>\n";
        problem = "no hand history in " + variableFolder;
        return false;
    }
    // Both files share one list, so a game that starts in the older file and ends in the current
    // one is put together as one.
    std::vector<SHistoryLine> lines;
    int32_t skipped = 0;
    for (const std::string& path : paths)
    {
        int32_t skippedHere = 0;
        if (!ReadHandHistory(path, lines, &skippedHere))
        {
            page += "<p class=\"problem\">" + HtmlText(path) + " cannot be read.</p>\n</section>\n";
            problem = "cannot read " + path;
            return false;
        }
        skipped += skippedHere;
    }
    if (skipped)
        page += "<p class=\"problem\">" + std::to_string(skipped) + " line" + (skipped == 1 ? "" : "s") +
                " of the history could not be read and " + (skipped == 1 ? "is" : "are") +
                " left out (a torn last line after a power cut is one).</p>\n";

    // the last games by their last appearance, newest first
    std::vector<SRecalledGame> recalled;
    // Walking backwards picks the games. With games at 2 and lines for 7, 7, 8, 8, 9, recalled
    // becomes 9, 8 and the map holds 9 at 0 and 8 at 1; game 7 is left out.
    std::map<int32_t, size_t> at; // game number -> index in recalled
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    {
        int32_t game = line->isGame ? line->game.game : line->hand.game;
        if (at.count(game) || static_cast<int32_t>(recalled.size()) >= games)
            continue;
        // The index is taken before the push, so it is the new entry's place. An index stays valid
        // when the vector reallocates, unlike a pointer.
        at[game] = recalled.size();
        recalled.push_back({game, {}, nullptr});
    }
    // A second pass, forwards this time, so that each game's hands end up in the order played
    // although the games themselves run newest first.
    for (const SHistoryLine& line : lines)
    {
        // This comes before the lookup so that games left out of the page still count.
        lastGame = std::max<int64_t>(lastGame, line.isGame ? line.game.game : line.hand.game);
        auto found = at.find(line.isGame ? line.game.game : line.hand.game);
        if (found == at.end())
            continue;
        SRecalledGame& game = recalled[found->second];
        // If a game has more than one closing line, the later one replaces the earlier.
        if (line.isGame)
            game.closing = &line.game;
        else
            game.hands.push_back(&line.hand);
    }
    if (recalled.empty())
        page += "<p>The history holds no games yet.</p>\n";
    contents += "<li><a href=\"#games\">Last games</a>:";
    for (const SRecalledGame& game : recalled)
    {
        // The link target must match the section id AppendGame writes, so it uses the plain
        // number; only the visible text is formatted.
        contents +=
            " <a href=\"#game-" + std::to_string(game.game) + "\">" + ReportNumber(game.game) + "</a>";
        AppendGame(game, page);
    }
    contents += "</li>\n";
    page += "</section>\n";
    return true;
}
