// The hand-name labels and the "SPLIT POT" message: the seats' hands as the rules last evaluated
// them (at each betting round and before the showdown), the player's best hand named under the
// player's cards; the showdown's colours, sounds and glows.
#include "poker/HandEvaluator.h"
#include "screens/TableDisplay.h"
#include "screens/TableDisplay_local.h"
#include "poker/TableState.h"

namespace
{

// Names the two seats' hands and shows how a showdown ended. ShowHandNames prints a label only
// when its seat's category differs from the one remembered in tableDisplayMemory, and prints the
// opponent's name into a hidden label that ShowOpponentHandName later reveals. ShowShowdownResult
// recolours both labels and ShowAwardStarted hides them. The colours stay on the images until
// ResetImage, reached through ShowHandNames or ClearHandLabels, turns them white again.
struct SHandLabel
{
    const char* row;
    int32_t height; // of the printed name, pixels
};
// Indexed by seat, so the rows must stay in the order of SEAT_PLAYER and SEAT_OPPONENT.
const SHandLabel kHandLabels[2] = {{"PlayerHandWin", kPlayerHandHeight}, {"OpponentHandWin", 30}};

constexpr float kSplitX = 418, kSplitY = 388;
constexpr int32_t kSplitHeight = 80;

} // namespace

void ShowHandNames()
{
    STableDisplayMemory& m = tableDisplayMemory;
    for (int32_t seat : {SEAT_PLAYER, SEAT_OPPONENT})
    {
        const SSeat& s = tableState.seats[seat];
        CImage2D* label = TableImage(kHandLabels[seat].row);
        if (label)
            label->Hide();
        // With four cards or fewer there is no hand to name, and the label stays hidden from the
        // step above.
        if (s.count <= 4 || !label)
            continue;
        // An unchanged category skips the printing: the earlier text is still in the image,
        // because neither Hide nor ResetImage replaces the picture.
        if (s.category != m.handCategory[seat])
        {
            m.handCategory[seat] = s.category;
            PrintLabel(label, kNameFont, kNoLimit, kHandLabels[seat].height, "%s", HandName(s.category));
        }
        // the opponent's hand is named only at the showdown
        ResetImage(label, seat == SEAT_PLAYER);
    }
}

void ClearHandLabels()
{
    for (const SHandLabel& hand : kHandLabels)
        ResetImage(TableImage(hand.row), false);
    // The image is reset only while ShowSplitPotMessage's text stands in it.
    if (tableDisplayMemory.splitMessageShown)
        ResetImage(TableImage("SplitDeckMessage"), false);
    tableDisplayMemory.splitMessageShown = false;
}

void ShowSplitPotMessage()
{
    CImage2D* message = TableImage("SplitDeckMessage");
    if (!message)
        return;
    PrintLabel(message, kBannerFont, kNoLimit, kSplitHeight, "SPLIT POT");
    PopInImage(message, kSplitX, kSplitY);
    tableDisplayMemory.splitMessageShown = true;
}

namespace
{

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kRed = 0xFFFF0000;

void SetLabelColour(const char* name, uint32_t colour, float alpha)
{
    if (CImage2D* label = TableImage(name))
    {
        label->SetColour(colour);
        label->SetAlpha(alpha);
    }
}

} // namespace

void ShowShowdownResult(int32_t winner, int32_t voice)
{
    SetLabelColour("PlayerHandWin", kWhite, 0);
    SetLabelColour("OpponentHandWin", kWhite, 0);
    if (winner == WINNER_PLAYER)
    {
        SetLabelColour("PlayerHandWin", kGreen, 0);
        SetLabelColour("OpponentHandWin", kRed, 0);
        PlayTableSound("PlayerWinHand#Sound", voice);
    }
    else if (winner == WINNER_OPPONENT)
    {
        SetLabelColour("PlayerHandWin", kRed, 0);
        SetLabelColour("OpponentHandWin", kGreen, 0);
        PlayTableSound("PlayerLoseHand#Sound", voice);
    }
    else
    {
        // Any winner value other than the two seats' counts as a split and colours both labels
        // alike.
        SetLabelColour("PlayerHandWin", kWhite, 0.25f);
        SetLabelColour("OpponentHandWin", kWhite, 0.25f);
        PlayTableSound("ShiverMeTimbers#Sound");
    }
    ShowShowdownMarks(winner);
}

void ShowOpponentHandName()
{
    // Shows whatever ShowHandNames printed last, so that must have run for the current cards.
    ShowTableImage("OpponentHandWin");
}

void ShowAwardStarted()
{
    HidePlayerControlsScreen();
    HideTableImage("PlayerHandWin");
    HideTableImage("OpponentHandWin");
}
