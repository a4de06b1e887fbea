// The table scene: built once before the first menu (loading picture, lights, camera, the game's
// media table, the placed and styled models, the text styles) and destroyed after the game loop.
// Main thread only.
#pragma once

#include <cstdint>

namespace irr::video
{
class ITexture;
}

// Shows the loading picture, loads the game's media table and sets up the scene. False when the
// media library could not be loaded (logged, and the quit flag is set). With `menuFirst` (the game
// loop, whose first screen is the menu) what the menu does not show is left for later, so that the
// first menu frame comes sooner: the 52 card face textures (most of the set-up's time; the menu
// needs three) and the screen dimmer "FSAlpha". The card table then holds no face until CardFace
// or MakeCardFaces makes it (a card model shows the face its model was made with till then), and
// FinishTableScene makes the rest.
bool SetUpTableScene(bool menuFirst = false);

// Makes what SetUpTableScene left for later: every card face still missing and the screen
// dimmer. Before the table or the name entry shows anything.
void FinishTableScene();

// The face texture of card `card` (0 to 51) of the card table, made on first need and put on the
// card's face material. Null when the card has no model or its picture cannot be made.
irr::video::ITexture* CardFace(int32_t card);
// Makes up to `most` of the card faces still missing; true when none is left to make.
bool MakeCardFaces(int32_t most);

// Hides and destroys every 2D item and 3D node of the game's media.
void TearDownTableScene();

// The media library's progress callback while the table loads: keeps the loading picture and the
// bubbles on screen.
void OnLoadingProgress();

struct SMediaEntry;
// The media table the set-up loads: the game's own unless a test names another (null: the game's).
void UseSceneMediaTable(const SMediaEntry* table);
