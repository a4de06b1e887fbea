// The steps of the table scene's set-up after the media table has loaded: the scenery, the
// anchors, the cards and their glows, the text styles, the dimmer and the screen items.
// SceneSetUp.cpp runs them in this order; each step leaves out what the media library could not
// make.
#pragma once

#include <cstdint>

class CNode3D;

namespace SceneParts
{

// The table (scaled, unlit, its mesh turned up and moved), the sea bed under its foot, the chest.
void PlaceScenery();
// The three anchors on the sea bed, each swaying endlessly from its own point of the sway.
void PlaceAnchors();
// The 52 card models on the table; fills the card table. With `withFaces` every face texture is
// made now; otherwise each waits for CardFace or MakeCardFaces.
void PlaceCards(bool withFaces);
// The five card glows, hidden, flat on the table.
void PlaceCardGlows();
// The sizes and effects of the six fonts.
void StyleTexts();
// "FSAlpha" becomes the screen dimmer: 800 x 600 of black at alpha 0x6F.
void MakeDimmer();
// The QUIT button and the anchors of the round and blinds labels.
void PrepareScreenItems();

// Where an anchor's sway starts: a step of its back-and-forth path of `pathSteps` steps, drawn at
// random but never `previousStart` (the previous anchor's) when the path has another step.
int32_t AnchorStartStep(int32_t pathSteps, int32_t previousStart);

} // namespace SceneParts
