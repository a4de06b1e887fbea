#include "media/SceneState.h"

SCardRecord cardTable[52];
SBubbleSwitches bubbleSwitches;

void StartBubbleBurst(float seconds)
{
    bubbleSwitches.burstSeconds = seconds;
    bubbleSwitches.burst = true;
}
