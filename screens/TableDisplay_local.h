// What the parts of the table's screen (TableDisplay*.cpp, PlayerTurn.cpp, LadderScreen.cpp,
// TableScreen.cpp) share: object lookups that tolerate missing media, text printing into labels,
// the few animation scripts the table queues (fly, bounce, fade, arrival calls), sounds, the
// presentation memory, and the screen functions TableScreen.cpp hands to the table's state
// machine. Not for use outside the table's screen.
#pragma once

#include "media/Animation.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/Node3D.h"
#include "media/Text2D.h"

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Fonts, as the scene set-up styles them.
// ---------------------------------------------------------------------------------------------
inline constexpr const char* kNameFont = "EnterName#Font";
inline constexpr const char* kChipsFont = "BettingChips#Font";
inline constexpr const char* kTitleFont = "BankCreditText#Font";
inline constexpr const char* kBannerFont = "OptionButtons#Font";
inline constexpr const char* kSpeechFont = "Speech#Font";

inline constexpr int32_t kNoLimit = -1; // a free dimension of a text box

// Design-pixel places the presentation and the ladder both use.
inline constexpr float kPlayerStackX = 580, kPlayerStackY = 590;     // "PlayerChips"
inline constexpr float kOpponentStackX = 560, kOpponentStackY = 154; // "OpponentChips"

// The bottom of the screen: the player's hand name (48 high, centred at y 546) stands above the
// player's name and stack (at y 590). Texts are fitted to their ink, so a 48-pixel name at y 590
// would reach below the screen and up into the hand name: the name and the stack are fitted to
// the row left between the hand name and the screen's bottom edge.
inline constexpr float kPlayerHandY = 546;
inline constexpr int32_t kPlayerHandHeight = 48;
inline constexpr float kScreenEdgeMargin = 2; // kept free at the screen's edges
inline constexpr int32_t kBottomRowHeight = static_cast<int32_t>(
    600 - kScreenEdgeMargin - (kPlayerHandY + kPlayerHandHeight / 2) - kScreenEdgeMargin);

// ---------------------------------------------------------------------------------------------
// Presentation memory: the values last shown, so that a text is rendered only when its value
// changed. -1 means "nothing shown yet" and forces the next draw.
// ---------------------------------------------------------------------------------------------
struct STableDisplayMemory
{
    int32_t ladderIndex = -1;             // table and blinds labels
    int32_t playerChips = -1;             // "PlayerChips" label (the score keeps its own memory)
    int32_t opponentChips = -1;           // "OpponentChips" label
    int32_t cardCount = -1;               // "CardCount" label
    int32_t pot = -1;                     // "PotValue" label
    int32_t betPile[2] = {-1, -1};        // the two bet pile labels
    bool pileShown[2] = {false, false};   // a seat's bet pile picture stands for the pile it has
    bool pileFlying[2] = {false, false};  // a seat's bet pile picture flies after chips sent on
    bool nameRefresh = false;             // "PlayerName" waits to be printed for the table
    int32_t timerSteps = 0;               // ticks of the decision timer bar taken, 0 to 25
    bool timerShown = false;              // the bar runs for the current decision
    bool potMoving = false;               // "Pot" flies to a stack
    bool splitMoving[2] = {false, false}; // the two "PotSplit" labels fly to the stacks
    int32_t glowsShown = 0;               // card glows in use this hand
    int32_t handCategory[2] = {-1, -1};   // hand names printed in the two hand labels
    bool splitMessageShown = false;       // "SPLIT POT" stands in "SplitDeckMessage"
};
extern STableDisplayMemory tableDisplayMemory;

// ---------------------------------------------------------------------------------------------
// Objects come from TableImage and mediaLibrary.GetNode; every lookup may come back empty (a table
// run without media), and callers then skip the work.
// ---------------------------------------------------------------------------------------------

// Objects of the table by media-table name; null (and nothing done) when missing.
CImage2D* TableImage(const char* name, int32_t index = 0);
void ShowTableImage(const char* name, int32_t index = 0);
void HideTableImage(const char* name, int32_t index = 0);
void PlayTableSound(const char* name, int32_t instance = 0);

// Prints into a label fitted to the box (kNoLimit for a free side). False when the image or font
// is missing or the text prints nothing.
bool PrintLabel(CImage2D* image, const char* fontRow, int32_t maxWidth, int32_t maxHeight, const char* format,
                ...) __attribute__((format(printf, 5, 6)));

// One member of a sound group, drawn with engineCore.Random(members).
void PlayRandomTableSound(const char* row, int32_t members);
void StopTableSound(const char* row, int32_t instance);
bool IsTableSoundPlaying(const char* row, int32_t instance);

// Image scripts. Each appends to the image's animation list (a blocking animation holds the ones
// queued after it).
void QueueImageMove(CImage2D* image, float fromX, float fromY, float toX, float toY, float seconds,
                    bool blocking = true);
void QueueImageScale(CImage2D* image, float from, float to, float seconds, bool blocking, bool pingPong,
                     bool loop);
void QueueImageFade(CImage2D* image, float from, float to, float seconds, bool blocking = false);
void QueueImageHide(CImage2D* image, float delay);
void QueueImageCall(CImage2D* image, AnimationCall call, intptr_t argument);
// The short bounce of a growing pile or a label that changed.
void BounceImage(CImage2D* image);
// Clears an image's animations and puts it back to full size and opacity, hidden or shown.
void ResetImage(CImage2D* image, bool visible);
// Moves a label whose picture would reach past an edge of the 800 x 600 screen (less `margin`)
// back inside it (labels placed near an edge grow with their text).
void KeepOnScreen(CImage2D* image, float margin = 0);
// The left edge of an image's picture as drawn, design pixels.
float ImageLeftEdge(const CImage2D* image);
// Shows a message label at a place with a short scale-in.
void PopInImage(CImage2D* image, float x, float y);

// Node scripts: a move from `from` (the end of what is queued before it), and a turn from the
// node's rotation now; a turn queued before a blocking move runs beside it.
void QueueNodeMove(CNode3D* node, const irr::core::vector3df& from, const irr::core::vector3df& to,
                   float seconds, bool blocking);
void QueueNodeTurn(CNode3D* node, const irr::core::vector3df& to, float seconds, bool blocking);

// ---------------------------------------------------------------------------------------------
// Parts of the table shared between the presentation's files and the ladder steps.
// ---------------------------------------------------------------------------------------------
// A game's card back, drawn with engineCore.Random(4), on all 52 cards.
void ChooseCardBack();
// All 52 cards hidden, their movements stopped.
void HideAllCards();
// "SPLIT POT" over the table.
void ShowSplitPotMessage();
// The table and blinds labels, printed when the ladder index changed (LadderScreen.cpp).
void UpdateLadderLabels();
// The five card glows hidden, their pulses stopped.
void ClearCardGlows();
// Both hand-name labels hidden, white, at full opacity.
void ClearHandLabels();
// Both bet pile pictures hidden at once, flying or not (the end of a match).
void HideBetPiles();
// The player's turn on the screen (PlayerTurn.cpp).
void LayOutPlayerButtons(uint32_t offered);
void ShowPressedButton(int32_t code);
void ShowBetBoxChanged();
int32_t PollPlayerPress();
void HidePlayerControlsScreen();

// The ladder's screen and the end of a game (LadderScreen.cpp).
void ShowLadderBuilt();
void ShowLadderIntro();
void ShowLadderSettled();
void ShowOpponentBeaten();
void ShowNextOpponent();
void ShowGameOver();
void HideGameOver();
void ShowPrizeScreen();
void ShowPrizeNotPaid();
void StepPrizeScreen(bool over);

// Shows a seat's stack label with its current value (also when the value did not change).
void ShowStackLabel(int32_t seat);
