// The table's screen: the camera's move to the table at the start of a game and each frame, and the
// hooks through which the table's state machine tells the screen what happened and asks what is
// still in motion (every hook names the screen function that does the work).
#include "screens/TableScreen.h"

#include "app/VideoDevice.h"
#include "media/SceneState.h"
#include "poker/TablePresenter.h"
#include "screens/NameEntry.h"
#include "screens/TableDisplay.h"
#include "screens/TableDisplay_local.h"

namespace
{

// The camera's move to the table, stepped each frame of a game.
SCameraMove* tableCamera = nullptr;

void StartTableScreen()
{
    float fieldOfView = videoDevice.Camera() ? videoDevice.Camera()->getFOV() : 0.0f;
    tableCamera = MoveCamera(0, -17.689f, 23.8f, 0, 0, 0, fieldOfView, 1, 0);
    PrepareTableDisplay();
    videoDevice.KeepStillScene(true);
}

void TableScreenFrame()
{
    StepCameraMove(tableCamera);
    UpdateTableDisplay();
}

void EndTableScreen()
{
    EndCameraMove(tableCamera, false);
    tableCamera = nullptr;
    videoDevice.KeepStillScene(false);
}

} // namespace

void InstallTableScreen()
{
    STablePresenter& p = tablePresenter;
    p.enterName = EnterPlayerName;
    p.startGame = StartTableScreen;
    p.ladderBuilt = ShowLadderBuilt;
    p.frame = TableScreenFrame;
    p.endGame = EndTableScreen;

    p.ladderIntro = ShowLadderIntro;
    p.ladderSettled = ShowLadderSettled;
    p.opponentBeaten = ShowOpponentBeaten;
    p.nextOpponent = ShowNextOpponent;
    p.gameOver = ShowGameOver;
    p.gameOverDone = HideGameOver;
    p.prizeScreen = ShowPrizeScreen;
    p.prizeNotPaid = ShowPrizeNotPaid;
    p.prizeFrame = StepPrizeScreen;

    p.deckLaidOut = LayOutDeckForCut;
    p.cutMarker = MarkCutCard;
    p.deckCut = FinishCut;
    p.handStarted = StartHandDisplay;
    p.cardDealt = DealCardDisplay;
    p.opponentCardRevealed = RevealOpponentCard;
    p.handNamesChanged = ShowHandNames;
    p.bubblesHidden = HideBubbles;
    p.handCleared = ClearHandFromTable;
    p.tableHidden = HideTableDisplay;

    p.opponentHandNamed = ShowOpponentHandName;
    p.showdownResult = ShowShowdownResult;
    p.awardStarted = ShowAwardStarted;
    p.potSentToSeat = SendPotToSeat;
    p.potSplit = SendSplitPot;
    p.splitPotLanded = HideSplitPot;

    p.buttonsOffered = LayOutPlayerButtons;
    p.betBoxChanged = ShowBetBoxChanged;
    p.buttonPressed = ShowPressedButton;
    p.controlsHidden = HidePlayerControlsScreen;
    p.pollPress = PollPlayerPress;

    p.cardsMoving = IsAnyCardMoving;
    p.opponentCardMoving = IsOpponentCardMoving;
    p.betPilesMoving = IsAnyBetPileMoving;
    p.potMoving = IsPotMoving;
    p.splitPotMoving = IsSplitPotMoving;
}
