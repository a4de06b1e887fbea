// The table scene's shared state: the card table, the bubble switches and the camera moves.
//
// The scene set-up (game/) fills the card table and runs the bubbles as a post-frame callback; the
// screens (the menu in game/, the name entry and the table in poker/) read the card table, switch
// the bubbles and frame the table with camera moves. Main thread only.
#pragma once

#include <cstdint>

class CNode3D;
namespace irr::video
{
class ITexture;
}

// One record per card model ("Card" instances 0 to 51, in deck order): the node, the face texture
// (entry i of the 52 card texture names) and the index of the material that carries the face.
struct SCardRecord
{
    CNode3D* node = nullptr;
    irr::video::ITexture* face = nullptr;
    int32_t faceMaterial = -1;
};
extern SCardRecord cardTable[52];

// What the screens tell the bubbles. A screen that wants a burst sets burst and burstSeconds
// (StartBubbleBurst does both); the bubbles' frame callback takes the pending duration.
struct SBubbleSwitches
{
    bool on = false;        // nothing happens while this is false
    bool depthFade = false; // new bubbles take their alpha from their x position
    bool burst = false;     // 64 larger, noisier bubbles while set
    float burstSeconds = 0; // pending burst duration, 0 when none
};
extern SBubbleSwitches bubbleSwitches;

// Switches a burst on for `seconds` (a later call in the same frame wins).
void StartBubbleBurst(float seconds);

// A camera move: position, target and field of view animated from where the camera is to the
// given values over `duration` seconds after `delay` seconds. Null when the device is not 3D.
struct SCameraMove;
SCameraMove* MoveCamera(float x, float y, float z, float targetX, float targetY, float targetZ,
                        float fieldOfView, float duration, float delay);
// Once per frame by the screen that owns the move: true while it runs; clears `move` at its end.
bool StepCameraMove(SCameraMove*& move);
// Ends a move at once (with `jump`, first sets the camera to the move's end values); clears `move`.
bool EndCameraMove(SCameraMove*& move, bool jump);
