// The engine's status text: the video device's once-a-second mark, printed with "Arial" at size 10
// into an image that the video device shows on its layer 31. The engine connects MakeStatusText to
// the video device, which makes one for every device it creates and deletes it at shutdown.
#pragma once

#include "app/DisplayItem.h"
#include "media/Image2D.h"
#include "media/Text2D.h"

#include <memory>

class CStatusText : public IStatusText
{
public:
    // The font first, then the image: hidden, at (x, y) design pixels.
    CStatusText(float x, float y);

    IDisplayItem& Item() override { return *image; }
    void Print(const char* text) override;

    CText2D font;
    std::unique_ptr<CImage2D> image;
};

IStatusText* MakeStatusText(float x, float y);
