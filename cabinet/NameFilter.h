// The name filter: decides whether a player's name may be shown in the hall of fame. A built-in
// list of offensive words is searched inside the name; the operator can reject further exact names
// with "AdditionalSwearList.txt" and let refused names through with "OverrideSwearList.txt" (both
// optional, one name a line, in the current directory, read afresh at every check).
//
// Called by the name entry when a name is confirmed and by the high-score store for every entry
// it adds. Main thread only.
#pragma once

// True when the name must not be used. A null or empty name is accepted.
bool IsRejectedName(const char* name);
