// The table's state record: one paid game at the table, from the ladder intro to the prize. The
// state machine (poker/Table*.cpp) advances it once per frame of RunTable; the table's screen
// (screens/), the opponent view and the hand history read it. It holds no scene object: the screen
// keeps its own record of what it shows. One global instance, `tableState`, cleared when a game
// starts. Main thread only.
//
// Chips are int32 whole units; every blind, bet and stack is a multiple of 50 in play. Money
// (prizes) is int32 pence. Seat 0 is the player, seat 1 the opponent.
#pragma once

#include "app/Timer.h"
#include "poker/ActionCode.h"
#include "poker/Cards.h"

#include <cstdint>

struct SOpponentView;

constexpr int32_t kSeatCards = 7;         // two hole cards, three flop cards, turn, river
constexpr int32_t kActionButtonCount = 6; // RAISE, CHECK, FOLD, ALL IN, CALL, BET (code - 2)
constexpr int32_t kDealSteps = 12;        // cards dealt in a hand that reaches the river
constexpr int32_t kPileToPot = 2;         // SSeat::pileGoneTo of a pile collected into the pot
constexpr int32_t kTableRungs = 10;       // opponents on a game's ladder
constexpr int32_t kDecisionSteps = 25;    // steps of the player's decision timer

// One rung of the ladder: an opponent and the prize for beating it.
struct STableRung
{
    const char* opponentName = nullptr; // one of the sea creatures' names
    int32_t prize = 0;                  // pence; 0 for a rung that pays nothing
};

enum ESeat : int32_t
{
    SEAT_PLAYER = 0,
    SEAT_OPPONENT = 1,
};

// The table states. RunTable runs the step of the current state once per frame.
enum ETableState : int32_t
{
    TABLE_LADDER_INTRO = -2, // the ladder's bars fly in (Table_ladder.cpp)
    TABLE_LADDER_SHOWN = -1, // the ladder stands for 5 seconds (Table_ladder.cpp)
    TABLE_NEW_DECK = 0,      // shuffle, lay the deck out for the cut
    TABLE_CUT = 1,           // the cut marker runs until a press or 10 seconds
    TABLE_NEXT_HAND = 2,     // button passes; reshuffle below 20 cards; clear the hand
    TABLE_DEALING = 3,       // the 12 deal steps, blinds at step 0
    TABLE_BETTING = 4,       // one betting round per street
    TABLE_OPPONENT_TURN = 5, // thought, then the opponent's decision
    TABLE_PLAYER_TURN = 6,   // buttons, bet box, decision timer
    TABLE_AWARD = 7,         // the pot to the winner; end of hand / table (Table_ladder.cpp)
    TABLE_GAME_OVER = 8,     // "GAME OVER" (Table_ladder.cpp)
    TABLE_PRIZE_PAID = 9,    // the prize is paid (Table_ladder.cpp)
    TABLE_SHOWDOWN = 10,     // opponent's cards revealed, hands compared
};

// Winner of a hand.
enum EHandWinner : int32_t
{
    WINNER_NONE = -1,
    WINNER_PLAYER = 0,
    WINNER_OPPONENT = 1,
    WINNER_SPLIT = 2,
};

struct SSeat
{
    CardCode cards[kSeatCards] = {};    // hole cards, then flop, turn, river (count of them valid)
    int32_t cardSlots[kSeatCards] = {}; // deck slot (0..51, the "Card" instance) of each card
    int32_t marks[kSeatCards] = {};     // SeatMarks of the last evaluation (ECardMark per card)
    int32_t count = 0;                  // cards held, 0 to 7
    int32_t handValue = 0;              // value of the last evaluation (orders one category)
    int32_t category = 0;               // EHandCategory of the last evaluation
    int32_t lastAction = ACTION_NONE;   // ActionCode of this seat's last action this hand
    int32_t chips = 0;                  // chips, the stack
    int32_t pending = 0;                // chips committed by the last action, not yet in the bet pile
    int32_t inFront = 0;                // chips put into the bet pile this betting round
    // Chips this seat has committed in the current betting round, whether they still lie in its
    // bet pile or have gone on to the pot (collecting a pile clears inFront, not this). The all-in
    // arithmetic compares these, so that it holds after the flop too.
    int32_t roundBet = 0;

    // The seat's bet pile, kept here so that every chip is accounted for at every frame. Written
    // only by the chip flow of the rules (StepChipFlow and the award): chips leave the stack into
    // betPile, and leave betPile for the pot or a stack at the moment the rules send them there.
    // The display flies the pile's picture after them.
    int32_t betPile = 0;       // chips the pile holds in front of the seat; 0 when there is none
    bool betPileShown = false; // the seat has a bet pile in front of it
    // Where the pile last went: kPileToPot, or the seat whose stack took it; -1 none. The display
    // takes it (sets it back to -1) and flies the pile's picture there.
    int32_t pileGoneTo = -1;

    // Player only.
    int32_t voluntaryAllIns = 0; // ALL IN presses this game while the opponent was not all-in
    float decisionTimeLimit = 0; // seconds the player has for the next decision
    bool timerRunning = false;   // the decision timer runs; cleared when it runs out or on a press

    // Opponent only. A non-empty text is taken (and emptied) by the presentation, which shows the
    // bubble for bubbleTime seconds.
    char speech[64] = {};  // what the opponent says ("CALL", "RAISE 200", ...)
    char thought[64] = {}; // what the opponent thinks ("Hmmm", ...)
    float bubbleTime = 0;  // seconds the bubble stays up
};

// Where a button of the player's turn lies, in design pixels (800 x 600): hit tests and the test
// driver use it whether or not the button's picture exists.
struct SButtonPlace
{
    bool shown = false;          // offered and shown this turn
    float left = 0, top = 0;     // corner of the button picture
    float width = 0, height = 0; // size of the button picture
};

struct STableState
{
    int32_t state = TABLE_LADDER_INTRO; // ETableState, -2 to 10
    int32_t returnState = -1;           // where a turn returns to; -1 none
    int32_t bettingStep = 0;            // betting round sub-step, 0 to 3
    int32_t opponentStep = 0;           // opponent's turn sub-step, 0 to 1
    int32_t playerStep = 0;             // player's turn sub-step, 0 to 3
    int32_t awardStep = 0;              // award sub-step, 0 to 4
    int32_t showdownStep = 0;           // showdown sub-step, 0 to 3
    int32_t dealStep = 0;               // next deal step, 0 to 12
    int32_t handNumber = 0;             // hands begun in this game
    int32_t cutIndex = 0;               // running index of the cut marker, 0 to 51
    int32_t cutStep = 0;                // 0 while the marker runs, 1 in the 2 seconds after the cut
    bool freshDeck = false;             // no hand has been dealt from this deck yet
    bool opponentCardsShown = false;    // the opponent's hole cards were turned up this hand

    SDeck deck; // the 52 card slots and where drawing stands

    SSeat seats[2]; // SEAT_PLAYER, SEAT_OPPONENT

    STableRung ladder[kTableRungs] = {}; // the ten opponents and their prizes (pence)
    int32_t ladderIndex = 0;             // current opponent, 0 to 9 (10 after the tenth is beaten)
    int32_t dealer = 0;                  // 0: the player holds the dealer button, 1: the opponent
    int32_t toAct = 0;                   // 1: the opponent acts next, 0: the player
    int32_t pot = 0;                     // chips in the pot
    int32_t matchChips = 0;              // chips of the match against this opponent: both starting stacks
    int32_t toCall = 0;           // chips the seat about to act must add (negative after an all-in for less)
    bool preflop = false;         // before the flop
    bool collect = false;         // from the first burn on: bets go straight to the pot
    bool turnDealt = false;       // the turn card is out
    bool riverDealt = false;      // the river card is out
    int32_t winner = WINNER_NONE; // EHandWinner of the hand
    int32_t raisesThisRound = 0;  // raises in the current betting round
    int32_t actionsThisRound = 0; // actions in the current betting round

    int32_t prizeWon = 0;        // pence: prize of the last opponent beaten, not yet paid
    int32_t prizePaid = 0;       // pence paid at the end of this game (0 when none)
    bool prizeConfirmed = false; // the platform confirmed that payment
    int32_t score = 0;           // hall-of-fame score: the sum of the player's stack increases

    char playerName[32] = {}; // the name entered for this game

    int32_t betBoxAmount = 0;                 // chips shown in the bet box
    int32_t betUnit = 0;                      // chips of a BET
    uint32_t offeredButtons = 0;              // buttons offered this turn, one bit per index (ButtonBit)
    SButtonPlace buttons[kActionButtonCount]; // the player's buttons by index (ActionCode - 2)
    SButtonPlace betPlus;                     // the bet box's "+" button
    bool betPlusGreyed = false;               // the bet box reached its maximum

    CTimer stepTimer;      // delay of the current step
    CTimer cutTimer;       // 10 seconds of cut, then the 2 seconds after it
    CTimer cutMarkerTimer; // ticks of the cut marker
    CTimer idleStopwatch;  // since the hand began or the last real press
    CTimer decisionTimer;  // one step of the player's decision time (StepDecisionTimer)
    CTimer bubbleTimer;    // how long the opponent's bubble stays up

    bool decisionTimerOn = false; // the decision timer runs for the current decision
    int32_t decisionSteps = 0;    // steps of the decision timer used up, 0 to kDecisionSteps

    bool leaveTable = false;  // a state asked RunTable to leave its loop
    const char* endedBy = ""; // how the game ended: "lost", "beat ten", "idle", "quit"
};

extern STableState tableState;

// Seams for tests and the payout lab: the same RunTable driven without the name entry screen, with
// synthetic presses made before each state step and checks made after each frame's presentation.
struct STableHooks
{
    void (*enterName)() = nullptr;  // replaces the name entry (it fills gameState.playerName)
    void (*beforeStep)() = nullptr; // each frame after BeginFrame, before the state step
    void (*afterFrame)() = nullptr; // each frame after the presentation update
    // Replaces the opponent's decisions (a scripted opponent): the action code and its amount.
    int32_t (*decideOpponent)(const SOpponentView& view, int32_t* amount) = nullptr;
};
extern STableHooks tableHooks;

// Clears the record (a new game).
void ClearTableState();

// Blinds and starting stack at the current ladder index.
int32_t SmallBlind();
int32_t BigBlind();
int32_t StartingStack();

// The raise unit of a seat: the small blind before the flop for the seat holding the dealer
// button, else the big blind.
int32_t RaiseUnit(int32_t seat);

// Scoring: the presentation calls this whenever the player's stack differs from the value last
// shown (every frame from state 2 on). A rise adds to the score; the shown value takes the new
// stack. Returns true when the shown value changed (the stack label is then re-rendered). The
// shown value starts at 0 with every game (ClearTableState), so the opening stack counts.
bool NotePlayerStackShown();
int32_t ShownPlayerChips();
