// The table presentation's small tools: printing into labels, sounds by row, and the animation
// scripts the table queues on images and nodes.
#include "app/EngineCore.h"
#include "media/Sound.h"
#include "screens/TableDisplay_local.h"

#include <cstdarg>

// Holds the presentation memory shared by the table's screen and the helpers that look up media,
// print labels and queue animations. The image scripts turn their values into start and end
// points, mostly through QueueOnImage, and append one animation to the image's list; they return
// before the animation has played. ResetImage empties that list, so a new script has to be queued
// after it, as PopInImage does. A missing image, font, sound or node makes a helper do nothing or
// return a neutral value.
STableDisplayMemory tableDisplayMemory;

namespace
{

// The bounce of a growing pile: up to 1.2 times and back in 0.25 seconds.
constexpr float kBounceSeconds = 0.25f;
constexpr float kBounceScale = 1.2f;
// Message labels grow into place.
constexpr float kPopInSeconds = 0.3f;
constexpr float kPopInFrom = 0.2f;

// One animation of `type` from (a, b) to (c, d) queued on an image that may be missing.
void QueueOnImage(CImage2D* image, int32_t type, const float (&from)[2], const float (&to)[2], float seconds,
                  bool blocking, bool pingPong = false, bool loop = false)
{
    if (!image)
        return;
    // Images use two components at most, so the third is filled with 0; node animations pass all
    // three.
    const float start[3] = {from[0], from[1], 0}, end[3] = {to[0], to[1], 0};
    image->Queue(CreateAnimation(type, start, end, seconds, blocking, pingPong, loop, 1));
}

} // namespace

CImage2D* TableImage(const char* name, int32_t index)
{
    return mediaLibrary.GetImage(name, index);
}

void ShowTableImage(const char* name, int32_t index)
{
    if (CImage2D* image = TableImage(name, index))
        image->Show();
}

void HideTableImage(const char* name, int32_t index)
{
    if (CImage2D* image = TableImage(name, index))
        image->Hide();
}

void PlayTableSound(const char* name, int32_t instance)
{
    if (CSound* sound = mediaLibrary.GetSound(name, instance))
        sound->Play();
}

bool PrintLabel(CImage2D* image, const char* fontRow, int32_t maxWidth, int32_t maxHeight, const char* format,
                ...)
{
    CText2D* font = mediaLibrary.GetText(fontRow, 0);
    // Leaving before va_start means that no path skips the matching va_end.
    if (!image || !font)
        return false;
    va_list args;
    va_start(args, format);
    bool printed = font->PrintFitV(*image, maxWidth, maxHeight, format, args).has_value();
    va_end(args);
    return printed;
}

void PlayRandomTableSound(const char* row, int32_t members)
{
    // The draw is taken before the sound is looked up, so it advances engineCore's random sequence
    // even when the sound is missing. Instances count from 0: with 4 members the draw picks 0 to
    // 3.
    PlayTableSound(row, static_cast<int32_t>(engineCore.Random(static_cast<uint32_t>(members))));
}

void StopTableSound(const char* row, int32_t instance)
{
    if (CSound* sound = mediaLibrary.GetSound(row, instance))
        sound->Stop();
}

bool IsTableSoundPlaying(const char* row, int32_t instance)
{
    CSound* sound = mediaLibrary.GetSound(row, instance);
    // A missing sound counts as not playing, so code waiting for it to end is not held up.
    return sound && sound->IsPlaying();
}

void QueueImageMove(CImage2D* image, float fromX, float fromY, float toX, float toY, float seconds,
                    bool blocking)
{
    QueueOnImage(image, ANIM_MOVE, {fromX, fromY}, {toX, toY}, seconds, blocking);
}

void QueueImageScale(CImage2D* image, float from, float to, float seconds, bool blocking, bool pingPong,
                     bool loop)
{
    QueueOnImage(image, ANIM_SCALE, {from, from}, {to, to}, seconds, blocking, pingPong, loop);
}

void QueueImageFade(CImage2D* image, float from, float to, float seconds, bool blocking)
{
    // A fade has a single value, carried in the first component; the second is unused and stays 0.
    QueueOnImage(image, ANIM_FADE, {from, 0}, {to, 0}, seconds, blocking);
}

void QueueImageHide(CImage2D* image, float delay)
{
    // The delay is passed as the animation's duration, and it blocks: whatever is queued behind it
    // waits until the image has been hidden.
    if (image)
        image->Queue(CreateAnimation(ANIM_HIDE, nullptr, nullptr, delay, true, false, false, 1));
}

void QueueImageCall(CImage2D* image, AnimationCall call, intptr_t argument)
{
    // Without an image the call is dropped rather than made at once, so nothing may rely on it
    // arriving when media is missing.
    if (image)
        image->Queue(CreateCallAnimation(call, argument, 0));
}

void BounceImage(CImage2D* image)
{
    if (!image || !image->IsVisible())
        return;
    // A bounce already running is replaced only when nothing else (a flight) is queued.
    if (!image->Animations().empty())
        return;
    // Ping-pong without a loop gives one trip from 1 to 1.2 and back, which leaves the image at
    // its normal size. Since any queued animation ends the function above, a bounce asked for
    // during another bounce is dropped.
    QueueImageScale(image, 1.0f, kBounceScale, kBounceSeconds, false, true, false);
}

void ResetImage(CImage2D* image, bool visible)
{
    if (!image)
        return;
    // Removing the animations also discards hides and calls still waiting in the list. Position
    // and picture are left alone, so a caller that needs another place sets it afterwards.
    image->RemoveAllAnimations();
    image->SetBlinkPeriod(0);
    image->SetScale(1);
    image->SetAlpha(1);
    image->SetColour(0xFFFFFFFF);
    image->SetVisible(visible);
}

// How far the picture reaches left (or up) of its position, by its anchor.
static float Reach(int32_t anchor, int32_t nearEdge, int32_t farEdge, float size, float scale)
{
    if (anchor == nearEdge)
        return 0;
    if (anchor == farEdge)
        return size;
    if (anchor == ANCHOR_CENTRE)
        return size / 2;
    // Any other anchor is an offset in unscaled picture pixels, so it needs the scale here, while
    // `size` already includes it: anchor 10 at scale 1.5 reaches 15 pixels.
    return static_cast<float>(anchor) * scale;
}

void KeepOnScreen(CImage2D* image, float margin)
{
    if (!image)
        return;
    constexpr float kScreenWidth = 800, kScreenHeight = 600;
    float width = static_cast<float>(image->Width()) * image->ScaleX();
    float height = static_cast<float>(image->Height()) * image->ScaleY();
    float left = ImageLeftEdge(image);
    float top = image->Y() - Reach(image->AnchorY(), ANCHOR_TOP, ANCHOR_BOTTOM, height, image->ScaleY());
    // A picture 200 wide, centred at x 750 with no margin, spans 650 to 850 and is moved 50 left,
    // to x 700. The right edge is tested first, so a picture wider than the screen is lined up on
    // the right and still overhangs on the left.
    if (left + width > kScreenWidth - margin)
        image->SetPosition(image->X() - (left + width - (kScreenWidth - margin)), image->Y());
    else if (left < margin)
        image->SetPosition(image->X() + (margin - left), image->Y());
    // X is read again here, so the vertical correction keeps the horizontal one made above.
    if (top + height > kScreenHeight - margin)
        image->SetPosition(image->X(), image->Y() - (top + height - (kScreenHeight - margin)));
    else if (top < margin)
        image->SetPosition(image->X(), image->Y() + (margin - top));
}

float ImageLeftEdge(const CImage2D* image)
{
    if (!image)
        return 0;
    float width = static_cast<float>(image->Width()) * image->ScaleX();
    return image->X() - Reach(image->AnchorX(), ANCHOR_LEFT, ANCHOR_RIGHT, width, image->ScaleX());
}

void PopInImage(CImage2D* image, float x, float y)
{
    if (!image)
        return;
    // The reset comes first because it clears the animation list; done last, it would remove the
    // scale-in queued below.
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

void QueueNodeTurn(CNode3D* node, const irr::core::vector3df& to, float seconds, bool blocking)
{
    if (!node)
        return;
    // The start is the rotation at the time of queuing, not when the turn begins, so a second turn
    // queued behind an unfinished one would start from the same old rotation.
    irr::core::vector3df from = node->GetRotation();
    const float start[3] = {from.X, from.Y, from.Z}, end[3] = {to.X, to.Y, to.Z};
    node->Queue(CreateAnimation(ANIM_ROTATE, start, end, seconds, blocking, false, false, 1));
}
