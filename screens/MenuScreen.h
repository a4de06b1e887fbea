// The menu screen: the game's attract, rules, hall-of-fame and coin-up screen in one. It shows the
// title, the credit and bank read from the platform, and the buttons PLAY ("INSERT COINS" or
// "START"), RULES, HALL OF FAME and MENU over a small animated scene, and runs its own frame loop
// until the player buys a game, leaves, or waits too long.
//
// Called by the game loop before the first match and after each. Main thread only.
#pragma once

// True when the player started a game (the platform has taken the price); false when the player
// left with MENU, the menu timed out or the quit flag was set.
bool RunMenuScreen();
