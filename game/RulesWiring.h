// The wiring of the table's rules: the cabinet's services (poker/TableServices.h: the payout
// band, the ladder, the prize payment, the game number, the hall of fame and the hand history)
// and the table's screen (poker/TablePresenter.h, from screens/). ConnectEngineServices calls it
// once at start; programs that play games without the engine run (the payout lab, the table
// tests) call it themselves.
#pragma once

void ConnectRulesServices();
