#include "views/ReportDevice.h"

ReportFont PointFont(const ReportDevice& device, int points, bool bold) {
    // Rounded to the nearest pixel, as the printer's own point fonts are.
    const int dpi = device.Dpi().GetHeight();
    return ReportFont{(points * dpi + 36) / 72, bold};
}
