// Hands the media library the makers of scene objects: images (".image" blanks and pictures),
// model nodes and 3D rectangles, image placement, node hiding, and the freeing of images and nodes
// (chained in front of the destroy function already installed, which frees sounds and texts).
//
// Called once by the engine at start, after the media library's own creators are installed.
#pragma once

class CMediaLibrary;

void InstallSceneObjectCreators(CMediaLibrary& library);
