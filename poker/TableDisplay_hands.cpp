// The hand-name labels and the "SPLIT POT" message: both seats evaluated at each betting round and
// before the showdown, the player's best hand named under the player's cards.
#include "poker/HandEvaluator.h"
#include "poker/TableDisplay.h"
#include "poker/TableDisplay_local.h"
#include "poker/TableState.h"

namespace
{

struct SHandLabel
{
    const char* row;
    int32_t height; // of the printed name, pixels
};
const SHandLabel kHandLabels[2] = {{"PlayerHandWin", kPlayerHandHeight}, {"OpponentHandWin", 30}};

constexpr float kSplitX = 418, kSplitY = 388;
constexpr int32_t kSplitHeight = 80;

} // namespace

void ShowHandNames()
{
    STableDisplayMemory& m = tableDisplayMemory;
    for (int32_t seat : {SEAT_PLAYER, SEAT_OPPONENT})
    {
        SSeat& s = tableState.seats[seat];
        for (int32_t& mark : s.marks)
            mark = MARK_UNUSED;
        s.handValue = 0;
        s.category = HAND_NO_WIN;
        CImage2D* label = TableImage(kHandLabels[seat].row);
        if (label)
            label->Hide();
        if (s.count <= 4)
            continue;
        s.category = EvaluateHand(s.cards, s.count, &s.handValue, s.marks);
        if (!label)
            continue;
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
