// What the table's state machine tells the screen that shows it, and the few things it waits for
// on that screen (cards, piles and the pot in motion, the player's press). The state machine
// (Table*.cpp) calls these at its steps; the screens module fills the one global instance
// `tablePresenter` (screens/TableScreen.cpp), and the composition root installs it before a game.
//
// Every hook may be empty: the table then plays on its rules alone, with nothing shown, nothing in
// motion and no press but the decision timer's, which is how the rules-only tests play whole
// matches. The screen reads the table state and may write only what it shows: the places of the
// player's buttons (STableState::buttons, betPlus), the bet piles' pileGoneTo, the opponent's
// speech and thought texts it takes, and the bubble timer. Main thread only.
#pragma once

#include <cstdint>
#include <type_traits>

// What WaitForPress gets from the screen this frame.
enum EPlayerPress : int32_t
{
    PRESS_NONE = 0,     // nothing pressed
    PRESS_BET_PLUS = 1, // the bet box's "+"
    // 2..7: the button of that ActionCode
};

struct STablePresenter
{
    // The game at the table, in RunTable's order.
    void (*enterName)() = nullptr;   // the name entry screen; fills gameState.playerName
    void (*startGame)() = nullptr;   // the table's scene prepared, the camera on its way to the table
    void (*ladderBuilt)() = nullptr; // the ladder is built: the bubbles burst
    void (*frame)() = nullptr;       // each frame after the state step and the chip flow
    void (*endGame)() = nullptr;     // the game is over; the camera stops where it is

    // The ladder and the end of a table or a game.
    void (*ladderIntro)() = nullptr;         // the ladder's bars fly in
    void (*ladderSettled)() = nullptr;       // the current rung's bars go to the corner
    void (*opponentBeaten)() = nullptr;      // "YOU BEAT ..." (draws its voice and text)
    void (*nextOpponent)() = nullptr;        // the next opponent's stacks and "NEW CHALLENGER!"
    void (*gameOver)() = nullptr;            // everything cleared, "GAME OVER" (draws its voice)
    void (*gameOverDone)() = nullptr;        // "GAME OVER" goes
    void (*prizeScreen)() = nullptr;         // the prize screen and its sounds
    void (*prizeNotPaid)() = nullptr;        // the platform did not confirm the payment
    void (*prizeFrame)(bool over) = nullptr; // each frame of the prize screen; `over`: it goes

    // The deck and the deal.
    void (*deckLaidOut)() = nullptr;                         // a new deck laid out for the cut
    void (*cutMarker)(int32_t runningIndex) = nullptr;       // one tick of the cut marker
    void (*deckCut)() = nullptr;                             // the deck gathered beside the table
    void (*handStarted)() = nullptr;                         // the blinds are posted
    void (*cardDealt)(int32_t step, int32_t slot) = nullptr; // deal step `step` took deck slot `slot`
    void (*opponentCardRevealed)(int32_t index) = nullptr;   // hole card 0 or 1 turns face up
    void (*handNamesChanged)() = nullptr;                    // the seats were evaluated afresh
    void (*bubblesHidden)() = nullptr;                       // a street is over: the bubbles go
    void (*handCleared)() = nullptr;                         // the cards go to the discard place
    void (*tableHidden)() = nullptr;                         // the idle end: everything goes

    // The showdown and the award.
    void (*opponentHandNamed)() = nullptr;                           // the opponent's hand name shown
    void (*showdownResult)(int32_t winner, int32_t voice) = nullptr; // colours, glows, `voice` of two
    void (*awardStarted)() = nullptr;                                // controls and hand names go
    void (*potSentToSeat)(int32_t seat) = nullptr;                   // the pot flies to a stack
    void (*potSplit)(int32_t half) = nullptr;                        // two halves fly to the stacks
    void (*splitPotLanded)() = nullptr;                              // the halves go

    // The player's turn.
    void (*buttonsOffered)(uint32_t offered) = nullptr; // lays the buttons out (their places) and the bet box
    void (*betBoxChanged)() = nullptr;                  // the bet box's amount changed ("+" pressed)
    void (*buttonPressed)(int32_t code) = nullptr;      // the pressed button's picture and sound
    void (*controlsHidden)() = nullptr;                 // the buttons and the bet box go
    int32_t (*pollPress)() = nullptr;                   // this frame's press (EPlayerPress or a code)

    // What the state machine waits for.
    bool (*cardsMoving)() = nullptr;                     // any card moving or turning
    bool (*opponentCardMoving)(int32_t index) = nullptr; // the opponent's hole card `index`
    bool (*betPilesMoving)() = nullptr;                  // a bet pile's picture flies after its chips
    bool (*potMoving)() = nullptr;                       // the pot flies to a stack
    bool (*splitPotMoving)() = nullptr;                  // the halves of a split pot fly
};
extern STablePresenter tablePresenter;

// Calls a hook when it is there (nothing, or false, when it is not).
template <typename... Arguments>
void Present(void (*hook)(Arguments...), std::type_identity_t<Arguments>... arguments)
{
    if (hook)
        hook(arguments...);
}
template <typename... Arguments>
bool PresentAsks(bool (*hook)(Arguments...), std::type_identity_t<Arguments>... arguments)
{
    return hook && hook(arguments...);
}
