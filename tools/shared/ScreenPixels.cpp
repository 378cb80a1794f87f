#include "shared/ScreenPixels.h"

// Xlib last: its macros (None, Status, Bool) would clash with any header after it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <memory>

namespace gui_test {

namespace {

// The 8-bit value of the channel that the mask selects in the pixel.
unsigned char Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    const unsigned long value = (pixel & mask) >> std::countr_zero(mask);
    const unsigned long maximum = mask >> std::countr_zero(mask);
    return static_cast<unsigned char>(value * 255 / maximum);
}

} // namespace

wxImage ReadScreen(const wxRect& area) {
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display || area.IsEmpty()) {
        return wxImage();
    }
    XImage* pixels = XGetImage(display.get(), DefaultRootWindow(display.get()), area.GetX(),
                               area.GetY(), static_cast<unsigned>(area.GetWidth()),
                               static_cast<unsigned>(area.GetHeight()), AllPlanes, ZPixmap);
    if (pixels == nullptr) {
        return wxImage();
    }
    wxImage image(area.GetWidth(), area.GetHeight());
    for (int y = 0; y < area.GetHeight(); ++y) {
        for (int x = 0; x < area.GetWidth(); ++x) {
            const unsigned long pixel = XGetPixel(pixels, x, y);
            image.SetRGB(x, y, Channel(pixel, pixels->red_mask), Channel(pixel, pixels->green_mask),
                         Channel(pixel, pixels->blue_mask));
        }
    }
    XDestroyImage(pixels);
    return image;
}

} // namespace gui_test
