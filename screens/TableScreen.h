// The table's screen as the table's state machine sees it: InstallTableScreen fills tablePresenter
// (poker/TablePresenter.h) with the name entry, the table presentation, the player's turn and the
// ladder's screen. The composition root calls it when it wires the table (game/RulesWiring.cpp).
#pragma once

void InstallTableScreen();
