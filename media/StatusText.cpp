/*
 * Draws status text into an owned image that starts hidden.
 */
#include "media/StatusText.h"

CStatusText::CStatusText(float x, float y)
{
    font.Create("Arial", 10);
    image = std::make_unique<CImage2D>();
    image->SetPosition(x, y);
    image->Hide();
}

void CStatusText::Print(const char* text)
{
    // The fixed format keeps percent signs in the text literal.
    font.Print(*image, "%s", text);
}

IStatusText* MakeStatusText(float x, float y)
{
    return new CStatusText(x, y);
}
