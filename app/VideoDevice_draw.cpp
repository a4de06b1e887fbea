// Drawing pictures and reading frames back: the 2D draw operation of the video device (source
// region, per-corner colour, the picture's alpha, rotation about the destination's centre) on
// the 3D device and on the 2D display, presenting, and screenshots.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/VideoDevice.h"
#include "platform/Display2D.h"
#include "platform/WindowSystem.h"

// Pictures are drawn as textured quads in a screen-pixel projection (y down), so that rotation
// and per-corner colours work the same on OpenGL and on the software renderer.
void CVideoDevice::Begin2DPass()
{
    irr::core::matrix4 projection;
    projection.buildProjectionMatrixOrthoLH(static_cast<float>(width), -static_cast<float>(height), -1.0f,
                                            1.0f);
    irr::core::matrix4 view;
    view.setTranslation(
        irr::core::vector3df(-static_cast<float>(width) / 2, -static_cast<float>(height) / 2, 0));
    videoDriver->setTransform(irr::video::ETS_PROJECTION, projection);
    videoDriver->setTransform(irr::video::ETS_VIEW, view);
    videoDriver->setTransform(irr::video::ETS_WORLD, irr::core::IdentityMatrix);
    in2DPass = true;
}

void CVideoDevice::DrawPicture(IDisplayItem& item, const SImagePlacement& placement)
{
    if (display)
    {
        display->Blit(item.Surface(), placement.source.left, placement.source.top, placement.source.right,
                      placement.source.bottom, placement.left, placement.top, placement.right,
                      placement.bottom, placement.colour, placement.rotation);
        return;
    }
    if (!videoDriver || backendInUse == BACKEND_NULL)
        return;
    bool software = backendInUse == BACKEND_BURNINGS;
    uint8_t opacity = static_cast<uint8_t>(placement.colour >> 24);
    uint32_t pictureWidth = 0, pictureHeight = 0;
    irr::video::ITexture* texture = item.PictureTexture(opacity, software, pictureWidth, pictureHeight);
    if (!texture)
        return;

    // The software renderer copies an upright, untinted picture at its own size with its blitter,
    // many times faster than rasterising two triangles.
    const SPixelRect& source = placement.source;
    if (software && placement.rotation == 0 && (placement.colour | 0xFF000000u) == 0xFFFFFFFFu &&
        source.right > source.left && source.bottom > source.top &&
        placement.right - placement.left == static_cast<float>(source.right - source.left) &&
        placement.bottom - placement.top == static_cast<float>(source.bottom - source.top) &&
        texture->getSize() == texture->getOriginalSize())
    {
        videoDriver->draw2DImage(texture,
                                 irr::core::position2di(static_cast<irr::s32>(std::lround(placement.left)),
                                                        static_cast<irr::s32>(std::lround(placement.top))),
                                 irr::core::recti(source.left, source.top, source.right, source.bottom),
                                 nullptr, irr::video::SColor(0xFFFFFFFF), true);
        return;
    }

    if (!in2DPass)
        Begin2DPass();

    irr::video::SColor colour(placement.colour);
    if (software)
        colour.setAlpha(255);
    pictureMaterial.setTexture(0, texture);
    // A picture drawn at its own size and upright maps texels to pixels one to one: filtering
    // would change nothing but costs the software renderers most of their time.
    bool oneToOne = placement.rotation == 0 &&
                    placement.right - placement.left ==
                        static_cast<float>(std::abs(placement.source.right - placement.source.left)) &&
                    placement.bottom - placement.top ==
                        static_cast<float>(std::abs(placement.source.bottom - placement.source.top));
    pictureMaterial.TextureLayer[0].BilinearFilter = !oneToOne;
    if (software)
        pictureMaterial.MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL;
    else
    {
        pictureMaterial.MaterialType = irr::video::EMT_ONETEXTURE_BLEND;
        pictureMaterial.MaterialTypeParam = irr::video::pack_textureBlendFunc(
            irr::video::EBF_SRC_ALPHA, irr::video::EBF_ONE_MINUS_SRC_ALPHA, irr::video::EMFN_MODULATE_1X,
            irr::video::EAS_TEXTURE | irr::video::EAS_VERTEX_COLOR);
    }
    videoDriver->setMaterial(pictureMaterial);

    // Regions are in the picture's own pixels, whatever size the renderer gave the texture.
    float inverseWidth = 1.0f / static_cast<float>(pictureWidth);
    float inverseHeight = 1.0f / static_cast<float>(pictureHeight);
    float u0 = placement.source.left * inverseWidth, u1 = placement.source.right * inverseWidth;
    float v0 = placement.source.top * inverseHeight, v1 = placement.source.bottom * inverseHeight;

    float centreX = (placement.left + placement.right) / 2;
    float centreY = (placement.top + placement.bottom) / 2;
    float halfWidth = (placement.right - placement.left) / 2;
    float halfHeight = (placement.bottom - placement.top) / 2;
    float radians = placement.rotation * irr::core::DEGTORAD;
    float cosine = std::cos(radians), sine = std::sin(radians);
    const float corners[4][2] = {{-halfWidth, -halfHeight},
                                 {halfWidth, -halfHeight},
                                 {halfWidth, halfHeight},
                                 {-halfWidth, halfHeight}};
    const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    irr::video::S3DVertex vertices[4];
    for (int i = 0; i < 4; ++i)
    {
        // Clockwise on the screen: y grows downwards.
        float px = corners[i][0] * cosine - corners[i][1] * sine + centreX;
        float py = corners[i][0] * sine + corners[i][1] * cosine + centreY;
        vertices[i] = irr::video::S3DVertex(px, py, 0, 0, 0, -1, colour, uv[i][0], uv[i][1]);
    }
    static const irr::u16 indices[6] = {0, 1, 2, 0, 2, 3};
    videoDriver->drawIndexedTriangleList(vertices, 4, indices, 2);
}

void CVideoDevice::CaptureFrame()
{
    if (capturedFrame)
        capturedFrame->drop();
    capturedFrame = nullptr;
    if (backendInUse == BACKEND_OPENGL)
    {
        std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
        if (!Platform::ReadGlBackBuffer(width, height, rgba.data()))
            return;
        capturedFrame =
            videoDriver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(width, height));
        auto* target = static_cast<uint32_t*>(capturedFrame->lock());
        for (int32_t row = 0; row < height; ++row)
            for (int32_t column = 0; column < width; ++column)
            {
                const uint8_t* pixel = &rgba[(static_cast<size_t>(height - 1 - row) * width + column) * 4];
                target[row * width + column] = irr::video::SColor(255, pixel[0], pixel[1], pixel[2]).color;
            }
        capturedFrame->unlock();
    }
    else
        capturedFrame = Screenshot();
}

bool CVideoDevice::Present()
{
    if (display)
        return display->Present();
    if (captureNextFrame)
    {
        captureNextFrame = false;
        CaptureFrame();
    }
    // The console device of the software renderer would print the frame to stdout as text: its
    // picture stays in the back buffer, where screenshots read it.
    if (backendInUse != BACKEND_OPENGL)
        return true;
    return videoDriver->endScene();
}

irr::video::IImage* CVideoDevice::Screenshot()
{
    if (capturedFrame)
    {
        irr::video::IImage* frame = capturedFrame;
        capturedFrame = nullptr;
        return frame;
    }
    if (display)
    {
        irr::IrrlichtDevice* files = FileDevice();
        if (!files)
            return nullptr;
        irr::video::IImage* image = files->getVideoDriver()->createImage(
            irr::video::ECF_A8R8G8B8, irr::core::dimension2du(width, height));
        if (!display->ReadPixels(static_cast<uint32_t*>(image->lock()), width, height))
        {
            image->unlock();
            image->drop();
            return nullptr;
        }
        image->unlock();
        return image;
    }
    if (!videoDriver)
        return nullptr;
    if (backendInUse == BACKEND_OPENGL)
    {
        CaptureFrame();
        irr::video::IImage* frame = capturedFrame;
        capturedFrame = nullptr;
        return frame;
    }
    return videoDriver->createScreenShot();
}

bool CVideoDevice::SaveScreenshot(const char* fileName)
{
    irr::video::IImage* image = Screenshot();
    if (!image)
        return false;
    irr::IrrlichtDevice* files = FileDevice();
    bool written = files && files->getVideoDriver()->writeImageToFile(image, fileName);
    image->drop();
    return written;
}
