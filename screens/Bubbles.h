// The rising bubbles: 2D pictures that drift from below the bottom of the 800 x 600 design screen to
// above its top, spinning and growing, with a bubbling sound now and then. A post-frame callback
// of the video device, registered by the scene set-up, keeps them going; the screens switch them
// and start bursts through bubbleSwitches (media/SceneState.h).
//
// The bubble items are the media library's "Bubbles" instances 0 to 63 and the sounds its
// "Bubble#Sounds" instances 0 to 3. Main thread only.
#pragma once

// The post-frame callback: respawns the bubbles that have finished rising (16 of them, 64 during
// a burst) and runs the burst timer. Always true, so it stays registered.
bool UpdateBubbles();

// The opacity of a new bubble at design x while the depth fade is on (0 and 1 both draw opaque).
float BubbleDepthAlpha(float x);

// Forgets what the bubbles keep between frames (their resolved pictures and the burst timer),
// for a scene that is torn down and built again.
void ResetBubbles();
