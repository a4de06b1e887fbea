// tidewick-admin report: the cabinet's page, one self-contained HTML file (inline style, no script,
// nothing loaded from elsewhere) written from the files the game keeps in its variable folder: the
// journal's meters, the payout meters with their bands and price groups, the hall of fame, the money
// record with its open items on top, and the last games of the hand history hand by hand, newest
// first. Every text read from a file is escaped before it reaches the page.
//
// Admin_report.cpp holds the command, the page's frame and the sections of the meters, the hall of
// fame and the money record; Admin_report_games.cpp the recalled games. Both use the helpers here.
#pragma once

#include <cstdint>
#include <string>

// A whole number for people, thousands grouped with commas: "1,234", "-40".
std::string ReportNumber(int64_t value);
// Pence as "£12.05", "£1,004.00", "-£0.40".
std::string ReportPounds(int64_t pence);

// The section "Last games" for the hand history of `variableFolder` (HandHistory.1.jsonl, then
// HandHistory.jsonl): up to `games` games, newest first, each under the anchor "game-N". Appends
// the section to `page` and the games' links to `contents`; false when no history could be read
// (the section then says why, and `problem` holds one line for the operator). `lastGame` gets the
// number of the last game the history holds, -1 when it holds none.
bool AppendRecalledGames(const std::string& variableFolder, int32_t games, std::string& page,
                         std::string& contents, std::string& problem, int64_t& lastGame);
