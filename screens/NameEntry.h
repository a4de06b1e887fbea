// The name entry: the on-screen keyboard that opens every paid game. Fills gameState.playerName.
// Called as the first step of RunTable; runs its own frame loop and returns when the name is
// confirmed, or at once when the quit flag is set.
#pragma once

void EnterPlayerName();
