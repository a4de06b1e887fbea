// The two runners: each frame they walk an object's animation list in order, step every animation
// up to the first blocking one, apply the values to the image or node, drop the finished ones and
// uninstall themselves (or delete the object after a delete event) when nothing is left to run.
#include <algorithm>
#include <cmath>

#include "app/VideoDevice.h"
#include "media/Animation.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/Node3D.h"

namespace
{

// Marks an animation for removal once the walk is over (no list is built, so the walk never
// allocates).
void SetAside(CAnimation* animation)
{
    if (animation)
        animation->setAside = true;
}

void RemoveSetAside(std::vector<CAnimation*>& animations)
{
    auto kept = std::remove_if(animations.begin(), animations.end(),
                               [](CAnimation* animation)
                               {
                                   if (!animation->setAside)
                                       return false;
                                   delete animation;
                                   return true;
                               });
    animations.erase(kept, animations.end());
}

uint32_t TintFrom(const float value[3])
{
    auto channel = [](float component)
    { return static_cast<uint32_t>(static_cast<int32_t>(component)) & 0xFF; };
    return 0xFF000000u | (channel(value[0]) << 16) | (channel(value[1]) << 8) | channel(value[2]);
}

// An image's alpha of 0 means "never faded": it is drawn opaque. A fade that arrives at (or starts
// from) 0 means the opposite, so it leaves the smallest opacity that still draws nothing; otherwise
// the image would flash opaque between the end of a fade-out and the hide queued behind it.
const float kFadedOut = 1.0f / 1024.0f;

float FadeAlpha(float value)
{
    return value > 0.0f ? value : kFadedOut;
}

// Applies an event shared by both runners to an object's animation list and per-frame callback;
// true when it was one of them.
template <class Callback>
bool ApplyListEvent(CAnimation* animation, std::vector<CAnimation*>& list, Callback& frameCallback)
{
    switch (animation->type)
    {
        case ANIM_CALL:
            if (animation->function)
                animation->function(animation->argument);
            SetAside(animation);
            return true;
        case ANIM_SET_CALLBACK:
            frameCallback = reinterpret_cast<Callback>(animation->callbackFunction);
            SetAside(animation);
            return true;
        case ANIM_REMOVE:
            if (animation->removeIndex >= 0 && static_cast<size_t>(animation->removeIndex) < list.size())
                SetAside(list[animation->removeIndex]);
            SetAside(animation);
            return true;
        default:
            return false;
    }
}

} // namespace

bool RunImageAnimations(CImage2D* image)
{
    // A hidden image that is not blinking stays frozen.
    if (!image->IsVisible() && image->BlinkPeriod() == 0)
        return true;
    bool advanced = false;
    bool deleteFired = false;
    for (size_t i = 0; i < image->animations.size(); ++i)
    {
        CAnimation* animation = image->animations[i];
        if (animation->setAside)
            continue;
        if (animation->AtEnd())
        {
            SetAside(animation);
            continue;
        }
        animation->Step();
        advanced = true;
        deleteFired = false;
        const float* value = animation->current;
        bool fired = animation->Fired();
        switch (animation->type)
        {
            case ANIM_MOVE:
                if (image->IsVisible())
                    image->SetPosition(value[0], value[1]);
                break;
            case ANIM_SCALE:
                if (image->IsVisible())
                    image->SetScale(value[0]);
                break;
            case ANIM_FADE:
                if (image->IsVisible())
                    image->SetAlpha(FadeAlpha(value[0]));
                break;
            case ANIM_ROTATE:
                if (image->IsVisible())
                    image->SetRotation(value[0]);
                break;
            case ANIM_FRAME:
                if (image->IsVisible())
                    image->SetFrame(static_cast<int32_t>(value[0]));
                break;
            case ANIM_TINT:
                image->SetColour(TintFrom(value));
                break;
            case ANIM_SHOW:
                if (fired)
                    image->Show(), image->SetBlinkPeriod(0);
                break;
            case ANIM_HIDE:
                if (fired)
                    image->Hide(), image->SetBlinkPeriod(0);
                break;
            case ANIM_BLINK:
                if (fired)
                    image->SetBlinkPeriod(0.25f);
                break;
            case ANIM_TOGGLE:
                if (fired)
                    image->SetVisible(!image->IsVisible()), image->SetBlinkPeriod(0);
                break;
            case ANIM_SOUND:
            case ANIM_SOUND_LOOP:
                if (fired && animationServices.playSound && image->soundRow)
                    animationServices.playSound(image->soundRow, image->soundIndex,
                                                animation->type == ANIM_SOUND_LOOP);
                break;
            case ANIM_SOUND_STOP:
                if (fired && animationServices.stopSound && image->soundRow)
                    animationServices.stopSound(image->soundRow, image->soundIndex);
                break;
            case ANIM_DELETE:
                deleteFired = fired;
                break;
            case ANIM_LOAD_PICTURE:
                if (fired)
                {
                    // pack and archive names need the archive's password, as at scene set-up
                    image->Load(animation->pictureName.c_str(), mediaLibrary.ArchivePassword(), nullptr);
                    SetAside(animation);
                }
                break;
            default:
                if (fired)
                    ApplyListEvent(animation, image->animations, image->frameCallback);
                break;
        }
        if (animation->blocking)
            break;
    }
    RemoveSetAside(image->animations);

    if (!advanced || deleteFired)
    {
        image->DropFrameCallback();
        if (deleteFired)
            delete image; // unregisters from every list and frees its animations
    }
    return true;
}

bool RunNodeAnimations(CNode3D* node, bool keep)
{
    bool advanced = false;
    bool deleteFired = false;
    for (size_t i = 0; i < node->animations.size(); ++i)
    {
        CAnimation* animation = node->animations[i];
        if (animation->setAside)
            continue;
        if (animation->AtEnd())
        {
            SetAside(animation);
            continue;
        }
        animation->Step();
        advanced = true;
        deleteFired = false;
        const float* value = animation->current;
        bool fired = animation->Fired();
        switch (animation->type)
        {
            case ANIM_MOVE:
                node->SetPosition(irr::core::vector3df(value[0], value[1], value[2]));
                break;
            case ANIM_SCALE:
                node->SetScale(irr::core::vector3df(value[0], value[1], value[2]));
                break;
            case ANIM_FADE:
                node->SetTransparency(std::clamp(value[0], 0.0f, 1.0f));
                break;
            case ANIM_ROTATE:
                node->SetRotation(irr::core::vector3df(value[0], value[1], value[2]));
                break;
            case ANIM_TINT:
            {
                irr::video::SColor specular(TintFrom(value));
                node->SetMaterial(nullptr, true, &specular, nullptr, nullptr, nullptr);
                break;
            }
            case ANIM_SHOW:
                if (fired)
                    node->Show();
                break;
            case ANIM_HIDE:
                if (fired)
                    node->Hide(), node->blinkPeriod = 0;
                break;
            case ANIM_TOGGLE:
                if (fired)
                    node->SetVisible(!node->IsVisible()), node->blinkPeriod = 0;
                break;
            case ANIM_DELETE:
                deleteFired = fired;
                break;
            default:
                if (fired)
                    ApplyListEvent(animation, node->animations, node->frameCallback);
                break;
        }
        if (animation->blocking)
            break;
    }
    RemoveSetAside(node->animations);

    if (keep)
        return true;
    if (!advanced || deleteFired)
    {
        node->frameCallback = nullptr;
        if (deleteFired)
            delete node; // leaves the scene and the node list with its animations
    }
    return true;
}

bool RunNodeAnimationsKeeping(CNode3D* node)
{
    return RunNodeAnimations(node, true);
}
