// An image with a canvas bound to it for as long as the layer lives: the layers into which views are rendered and
// the scratch images of the painters. Draw with Canvas(): BeginDraw, drawing, EndDraw; then draw Image() elsewhere.
#pragma once

#include "render/Canvas.h"
#include "render/Image.h"

namespace Velkor {

class OffscreenLayer {
public:
    // Makes an image of the size and binds the canvas to it. A layer whose image cannot be made or bound stays
    // unbound (no pixels), and drawing into it does nothing.
    OffscreenLayer(int width, int height);
    ~OffscreenLayer();
    OffscreenLayer(const OffscreenLayer&) = delete;
    OffscreenLayer& operator=(const OffscreenLayer&) = delete;

    // Fresh pixels of the new size (the previous pixels are lost even at the same size); the new bound flag.
    bool Resize(int width, int height);

    // True while the canvas is bound to the image: from construction or Resize until the next Resize, destruction,
    // or a drawing pass that failed for good and unbound the canvas.
    bool Bound() const { return bound_ && canvas_.HasTarget(); }
    Velkor::Image& Image() { return image_; }
    const Velkor::Image& Image() const { return image_; }
    Velkor::Canvas& Canvas() { return canvas_; }

private:
    void Bind(int width, int height);

    bool bound_ = false;
    Velkor::Image image_;
    Velkor::Canvas canvas_;
};

}  // namespace Velkor
