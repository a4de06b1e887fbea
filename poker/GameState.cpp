/*
 * Holds the one state block the screens share, and resets it by assigning a default-built value.
 */
#include "poker/GameState.h"

SGameState gameState;

void ClearGameState()
{
    gameState = SGameState{};
}
