/*
 * Fills the library's creator table with function pointers, and keeps the destroy function it
 * displaces so that one destroy call runs both.
 */
#include "media/SceneObjects.h"

#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/Node3D.h"

namespace
{

void (*chainedDestroy)(SMediaObject& object) = nullptr;

void DestroySceneObject(SMediaObject& object)
{
    delete object.image;
    object.image = nullptr;
    delete object.node;
    object.node = nullptr;
    if (chainedDestroy)
        chainedDestroy(object);
    object = SMediaObject();
}

} // namespace

void InstallSceneObjectCreators(CMediaLibrary& library)
{
    library.creators.createImage = CreateMediaImage;
    library.creators.createModel = CreateMediaModel;
    library.creators.createRectangle = CreateMediaRectangle;
    library.creators.placeImage = PlaceMediaImage;
    library.creators.hideNode = HideMediaNode;
    // On a second installation, saving DestroySceneObject as its own successor would make it call
    // itself without end.
    if (library.creators.destroy != DestroySceneObject)
    {
        chainedDestroy = library.creators.destroy;
        library.creators.destroy = DestroySceneObject;
    }
}
