// Until the table appends its hand and game lines through the hooks that game/ wires, the rules
// reach the records, the line format and the file through this one header. It goes when they no
// longer call AppendHandHistory themselves; the records are poker/HandRecord.h.
#pragma once

#include "game/HandHistoryLines.h"
#include "poker/HandRecord.h"
