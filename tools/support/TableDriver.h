// A headless table: RunTable on the virtual clock without a display or media, the name entry
// replaced by a fixed name, presses made through CInputs as clicks at a button's centre, and two
// per-frame callbacks: one before the state step (to press, or to arrange cards and stacks), one
// after the frame's presentation update (to check the state). Nothing is allocated per frame.
//
// Used by the table tests and by the payout lab (tidewick-sim), whose bot presses the table's
// buttons with it. One driver plays at a time (the table's hooks are process-wide).
#pragma once

#include "poker/Cards.h"
#include "poker/TableState.h"

#include <cstdint>
#include <vector>

class CTableDriver
{
public:
    using FrameCallback = void (*)(CTableDriver& driver);

    struct SOptions
    {
        uint32_t seed = 1;           // the shared generator's seed
        const char* name = "TESTER"; // the player's name
        int64_t maxFrames = 400000;  // the quit flag is set after this many frames
        float mainMeter = 0;         // payout meter "Main" (0: band 2)
        // A scripted opponent in place of the real one (null: the real one).
        int32_t (*opponent)(const SOpponentView& view, int32_t* amount) = nullptr;
    };

    // Plays one whole game; returns when RunTable returns. beforeStep and afterFrame may be null.
    void Play(const SOptions& options, FrameCallback beforeStep, FrameCallback afterFrame);

    // A click at the centre of the named button: "RAISE", "CHECK", "FOLD", "ALL IN", "CALL", "BET",
    // or "+" (the bet box). False when that button is not shown (nothing is pressed).
    bool Press(const char* name);
    // A click anywhere on the table (the cut).
    void PressAnywhere();
    // Whether the named button is shown.
    bool IsShown(const char* name) const;
    // Action code of the named button, or 0.
    static int32_t CodeOf(const char* name);

    // Gives the next cards to be dealt the codes `cards`, in dealing order from deal step 0 (the
    // non-dealer's first hole card, ...), by swapping codes within the deck. Call before deal step 0.
    void StackDeck(const std::vector<const char*>& cards);

    const STableState& State() const { return tableState; }
    int64_t Frames() const { return frames; }
    bool HitFrameLimit() const { return hitLimit; }

    void* context = nullptr; // for the callbacks

private:
    static void BeforeStep();
    static void AfterFrame();
    static void EnterName();
    void Click(float designX, float designY);

    FrameCallback beforeCallback = nullptr;
    FrameCallback afterCallback = nullptr;
    SOptions options;
    int64_t frames = 0;
    bool hitLimit = false;
};
