// The table presentation's small tools: printing into labels, sounds by row, and the animation
// scripts the table queues on images and nodes.
#include "app/EngineCore.h"
#include "media/Sound.h"
#include "poker/TableDisplay_local.h"

#include <cstdarg>

// Shared by the display code; it remembers what is already on the screen, such as the hand
// category last printed for each seat, so that a label is printed again only on a change.
STableDisplayMemory tableDisplayMemory;

namespace
{

// The bounce of a growing pile: up to 1.2 times and back in 0.25 seconds.
constexpr float kBounceSeconds = 0.25f;
constexpr float kBounceScale = 1.2f;
// Message labels grow into place.
constexpr float kPopInSeconds = 0.3f;
// Starting scale; PopInImage grows the label from here to 1.
constexpr float kPopInFrom = 0.2f;

} // namespace

// Returns false when the image or the font is missing or the print fails, so callers may pass the
// result of a lookup unchecked.
bool PrintLabel(CImage2D* image, const char* fontRow, int32_t maxWidth, int32_t maxHeight, const char* format,
                ...)
{
    CText2D* font = mediaLibrary.GetText(fontRow, 0);
    if (!image || !font)
        return false;
    va_list args;
    va_start(args, format);
    bool printed = font->PrintFitV(*image, maxWidth, maxHeight, format, args).has_value();
    va_end(args);
    return printed;
}

// The size belongs to the font object, not to the call, so it is swapped for this one print.
bool PrintLabelAtSize(CImage2D* image, const char* fontRow, int32_t size, const char* format, ...)
{
    CText2D* font = mediaLibrary.GetText(fontRow, 0);
    if (!image || !font)
        return false;
    int32_t styledSize = font->size;
    font->size = size;
    va_list args;
    va_start(args, format);
    bool printed = font->PrintV(*image, format, args).has_value();
    va_end(args);
    // Put back on the failing path too, or later prints with this font would keep the borrowed
    // size.
    font->size = styledSize;
    return printed;
}

// `members` must not be negative: the cast would turn -1 into 4294967295.
void PlayRandomTableSound(const char* row, int32_t members)
{
    PlayTableSound(row, static_cast<int32_t>(engineCore.Random(static_cast<uint32_t>(members))));
}

void StopTableSound(const char* row, int32_t instance)
{
    if (CSound* sound = mediaLibrary.GetSound(row, instance))
        sound->Stop();
}

// A missing sound counts as not playing, so code waiting for the end of a sound is not held up by
// it.
bool IsTableSoundPlaying(const char* row, int32_t instance)
{
    CSound* sound = mediaLibrary.GetSound(row, instance);
    return sound && sound->IsPlaying();
}

void QueueImageMove(CImage2D* image, float fromX, float fromY, float toX, float toY, float seconds,
                    bool blocking)
{
    if (!image)
        return;
    const float from[3] = {fromX, fromY, 0}, to[3] = {toX, toY, 0};
    image->Queue(CreateAnimation(ANIM_MOVE, from, to, seconds, blocking, false, false, 1));
}

// One factor serves both x and y, so the picture keeps its proportions.
void QueueImageScale(CImage2D* image, float from, float to, float seconds, bool blocking, bool pingPong,
                     bool loop)
{
    if (!image)
        return;
    const float start[3] = {from, from, 0}, end[3] = {to, to, 0};
    image->Queue(CreateAnimation(ANIM_SCALE, start, end, seconds, blocking, pingPong, loop, 1));
}

void QueueImageFade(CImage2D* image, float from, float to, float seconds, bool blocking)
{
    if (!image)
        return;
    const float start[3] = {from, 0, 0}, end[3] = {to, 0, 0};
    image->Queue(CreateAnimation(ANIM_FADE, start, end, seconds, blocking, false, false, 1));
}

// The delay is the length of a blocking animation.
void QueueImageHide(CImage2D* image, float delay)
{
    if (image)
        image->Queue(CreateAnimation(ANIM_HIDE, nullptr, nullptr, delay, true, false, false, 1));
}

void QueueImageCall(CImage2D* image, AnimationCall call, intptr_t argument)
{
    if (image)
        image->Queue(CreateCallAnimation(call, argument, 0));
}

// Does nothing while any animation is queued, an earlier bounce included, so repeated calls do not
// pile up.
void BounceImage(CImage2D* image)
{
    if (!image || !image->visible)
        return;
    // A bounce already running is replaced only when nothing else (a flight) is queued.
    if (!image->animations.empty())
        return;
    QueueImageScale(image, 1.0f, kBounceScale, kBounceSeconds, false, true, false);
}

// Drops the animations and undoes what they may have left half done: scale, alpha, colour and
// blinking. The position is kept.
void ResetImage(CImage2D* image, bool visible)
{
    if (!image)
        return;
    image->RemoveAllAnimations();
    image->blinkPeriod = 0;
    image->scaleX = image->scaleY = 1;
    image->alpha = 1;
    image->colour = 0xFFFFFFFF;
    image->visible = visible;
}

void PopInImage(CImage2D* image, float x, float y)
{
    if (!image)
        return;
    // Has to come before the scale is queued, since the reset removes every queued animation.
    ResetImage(image, true);
    image->SetPosition(x, y);
    QueueImageScale(image, kPopInFrom, 1.0f, kPopInSeconds, false, false, false);
}

void QueueNodeMove(CNode3D* node, const irr::core::vector3df& from, const irr::core::vector3df& to,
                   float seconds, bool blocking)
{
    if (!node)
        return;
    const float start[3] = {from.X, from.Y, from.Z}, end[3] = {to.X, to.Y, to.Z};
    node->Queue(CreateAnimation(ANIM_MOVE, start, end, seconds, blocking, false, false, 1));
}

// The starting angle is read when the turn is queued, not when it begins to play; a turn queued
// behind another still starts from the present rotation.
void QueueNodeTurn(CNode3D* node, const irr::core::vector3df& to, float seconds, bool blocking)
{
    if (!node)
        return;
    irr::core::vector3df from = node->GetRotation();
    const float start[3] = {from.X, from.Y, from.Z}, end[3] = {to.X, to.Y, to.Z};
    node->Queue(CreateAnimation(ANIM_ROTATE, start, end, seconds, blocking, false, false, 1));
}
