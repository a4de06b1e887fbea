/*
 * Holds the shared card and bubble state and moves the scene camera along timed lines. MoveCamera
 * builds a move from the camera's present pose, StepCameraMove advances it once per call, and
 * EndCameraMove cuts it short. A move lives on the heap until a step finds its three animations at
 * their end or EndCameraMove is called; both null the caller's pointer.
 */
#include "media/SceneState.h"

#include <algorithm>
#include <vector>

#include "app/Timer.h"
#include "app/VideoDevice.h"
#include "media/Animation.h"

SCardRecord cardTable[52];
SBubbleSwitches bubbleSwitches;

void StartBubbleBurst(float seconds)
{
    bubbleSwitches.burstSeconds = seconds;
    bubbleSwitches.burst = true;
}

// Position and target move in a straight line paced by their longest axis; the field of view moves
// on its own (x only). The delay is a countdown armed when the move is made.
struct SCameraMove
{
    CAnimation position;
    CAnimation target;
    CAnimation fieldOfView;
    CTimer delay;
};

namespace
{

// The camera moves that have been started and not yet finished or ended.
std::vector<SCameraMove*> cameraMoves;

void MakeLine(CAnimation& animation, int32_t type, const float* from, const float* to, float duration)
{
    animation.type = type;
    std::copy(from, from + 3, animation.from);
    std::copy(to, to + 3, animation.to);
    std::copy(from, from + 3, animation.pivot);
    animation.duration = duration;
    if (type == ANIM_MOVE)
        animation.GenerateDominantAxis();
    else
        animation.GeneratePerAxis();
}

void PlaceCamera(const float* position, const float* target, float fieldOfView)
{
    // Without a camera the move still advances; only the placing is skipped.
    irr::scene::ICameraSceneNode* camera = videoDevice.Camera();
    if (!camera)
        return;
    camera->setPosition(irr::core::vector3df(position[0], position[1], position[2]));
    camera->setTarget(irr::core::vector3df(target[0], target[1], target[2]));
    camera->setFOV(fieldOfView);
}

// Nulls only the pointer passed in; any other copy of it dangles afterwards.
void Forget(SCameraMove*& move)
{
    auto listed = std::find(cameraMoves.begin(), cameraMoves.end(), move);
    if (listed != cameraMoves.end())
        cameraMoves.erase(listed);
    delete move;
    move = nullptr;
}

} // namespace

SCameraMove* MoveCamera(float x, float y, float z, float targetX, float targetY, float targetZ,
                        float fieldOfView, float duration, float delay)
{
    irr::scene::ICameraSceneNode* camera = videoDevice.Camera();
    if (!videoDevice.Is3D() || !camera)
        return nullptr;
    SCameraMove* move = new SCameraMove();
    // The start is taken now, not when the delay runs out, so a camera moved meanwhile jumps back
    // to this line on the first step. Earlier moves are not cancelled: if two are stepped, the
    // later step overwrites the whole pose.
    const irr::core::vector3df& position = camera->getPosition();
    const irr::core::vector3df& target = camera->getTarget();
    const float positionFrom[3] = {position.X, position.Y, position.Z};
    const float positionTo[3] = {x, y, z};
    const float targetFrom[3] = {target.X, target.Y, target.Z};
    const float targetTo[3] = {targetX, targetY, targetZ};
    const float fieldFrom[3] = {camera->getFOV(), 0, 0};
    const float fieldTo[3] = {fieldOfView, 0, 0};
    MakeLine(move->position, ANIM_MOVE, positionFrom, positionTo, duration);
    MakeLine(move->target, ANIM_MOVE, targetFrom, targetTo, duration);
    MakeLine(move->fieldOfView, ANIM_ROTATE, fieldFrom, fieldTo, duration);
    move->delay.SetCountdown(delay, 0, true);
    cameraMoves.push_back(move);
    return move;
}

bool StepCameraMove(SCameraMove*& move)
{
    // Here false does not mean finished: without 3D the move is kept and the pointer stays set, so
    // EndCameraMove must still free it.
    if (!move || !videoDevice.Is3D())
        return false;
    if (!move->delay.Expired())
        return true;
    bool advanced = false;
    for (CAnimation* animation : {&move->position, &move->target, &move->fieldOfView})
        if (!animation->AtEnd())
        {
            animation->Step();
            advanced = true;
        }
    // The end is noticed one call late: if call 10 takes the last step, it still returns true, and
    // call 11 deletes the move and returns false.
    if (advanced)
    {
        PlaceCamera(move->position.current, move->target.current, move->fieldOfView.current[0]);
        return true;
    }
    Forget(move);
    return false;
}

bool EndCameraMove(SCameraMove*& move, bool jump)
{
    if (!move)
        return false;
    // Without a jump the camera stays where the last step left it; with one, even a move still in
    // its delay goes straight to its end.
    if (jump)
    {
        float position[3], target[3], fieldOfView[3];
        move->position.FinalValue(position);
        move->target.FinalValue(target);
        move->fieldOfView.FinalValue(fieldOfView);
        PlaceCamera(position, target, fieldOfView[0]);
    }
    Forget(move);
    return true;
}
