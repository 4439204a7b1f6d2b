/*
 * Binding leaves both an image and a canvas on it, or neither; on teardown the canvas lets go
 * before the pixels are cleared.
 */
#include "render/OffscreenLayer.h"

namespace Velkor {

OffscreenLayer::OffscreenLayer(int width, int height)
{
    Bind(width, height);
}

OffscreenLayer::~OffscreenLayer()
{
    canvas_.Reset();
    image_.Clear();
    bound_ = false;
}

bool OffscreenLayer::Resize(int width, int height)
{
    canvas_.Reset();
    image_.Clear();
    bound_ = false;
    Bind(width, height);
    return bound_;
}

void OffscreenLayer::Bind(int width, int height)
{
    if (!image_.Create(width, height)) {
        return;
    }
    if (canvas_.BeginImage(image_)) {
        bound_ = true;
    } else {
        // Pixels without a canvas would be useless.
        image_.Clear();
    }
}

}  // namespace Velkor
