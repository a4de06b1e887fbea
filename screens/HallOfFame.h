// The hall of fame: the ten best entries of the high-score store as rows of name, score and date
// over the menu, the best at the top in a larger size and the lower rows fading towards grey; a new
// entry blinks in red. The menu decides when it is shown and hidden. Main thread only.
#pragma once

struct SHighScoreEntry;

// Fills and shows a row for every entry the store has at positions 0 to 9; rows without an entry
// keep what they showed. `highlight` (an entry of the store, or null) is shown in red, blinking.
void ShowHallOfFame(const SHighScoreEntry* highlight);

// Hides and resets all thirty items: no blinking, white, no animations.
void HideHallOfFame();
