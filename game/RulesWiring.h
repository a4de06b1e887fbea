// The wiring of the cabinet's services into the table's rules (poker/TableServices.h): the payout
// band, the ladder, the prize payment, the game number, the hall of fame, the name filter and the
// hand history. ConnectEngineServices calls it once at start; programs that play games without
// the engine run (the payout lab, the table tests) call it themselves.
#pragma once

void ConnectRulesServices();
