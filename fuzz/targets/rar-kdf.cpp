// RAR archives of both formats with key derivation at every new salt and count (up to 2^18
// rounds): the slow path the rar4 and rar5 targets leave out.
#include "fuzz/RarHarness.h"

TIDEWICK_RAR_FUZZ_TARGET(true)
