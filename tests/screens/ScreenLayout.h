// The layout every captured screen of the game keeps: which texts label which pictures, and the
// texts that are meant to sit on each other, with why. The screen tests check each frame they save
// against it (ExpectTidyCaptures) besides what they check themselves.
#pragma once

#include "tests/support/ScreenCapture.h"

#include <gtest/gtest.h>

#include <string>

inline ScreenCapture::SLayoutRules GameLayoutRules()
{
    ScreenCapture::SLayoutRules rules;
    rules.labels = {{"[text]ActionButton", "ActionButton"},
                    {"BetBoxText", "BetBox"},
                    {"BubbleText", "SpeechBubble"},
                    {"BubbleText", "ThinkBubble"},
                    {"[name]OpponentBar", "[box]OpponentBar"},
                    {"[cash]OpponentBar", "[box]OpponentBar"},
                    {"PotValue", "Pot"},
                    {"BankText", "BankCreditBox"},
                    {"CreditText", "BankCreditBox"}};
    // The beaten opponent's name is a large half-faded watermark behind the banner above it.
    rules.overlaps = {{"YouBeatMessage", "YouBeatNameMessage"}};
    rules.apart = {"ActionButton", "BetBox", "BetPlus"};
    rules.fills = {"FSAlpha"};
    return rules;
}

// Every frame saved since the device was opened keeps the game's layout.
inline void ExpectTidyCaptures()
{
    for (const std::string& name : ScreenCapture::CapturedNames())
        for (const std::string& fault :
             ScreenCapture::LayoutFaults(*ScreenCapture::CapturedLayout(name), GameLayoutRules()))
            ADD_FAILURE() << name << ": " << fault;
}
