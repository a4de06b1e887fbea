// The table scene: built once before the first menu (loading picture, lights, camera, the game's
// media table, the placed and styled models, the text styles) and destroyed after the game loop.
// Main thread only.
#pragma once

// Shows the loading picture, loads the game's media table and sets up the scene. False when the
// media library could not be loaded (logged, and the quit flag is set).
bool SetUpTableScene();

// Hides and destroys every 2D item and 3D node of the game's media.
void TearDownTableScene();

// The media library's progress callback while the table loads: keeps the loading picture and the
// bubbles on screen.
void OnLoadingProgress();

struct SMediaEntry;
// The media table the set-up loads: the game's own unless a test names another (null: the game's).
void UseSceneMediaTable(const SMediaEntry* table);
