// How a bar that a plug-in draws itself tells the driver what it shows. The driver's "gauge ID"
// reader reads a wxGauge directly; a window of its own kind derives from GaugeReport as well
// (class MyBar : public wxControl, public kvt_plugin::GaugeReport) and answers the four values
// from what it paints. Header only: a plug-in includes it without linking the driver.
#pragma once

#include <wx/colour.h>

namespace kvt_plugin {

class GaugeReport {
public:
    virtual ~GaugeReport() = default;
    virtual int GaugeValue() const = 0;
    virtual int GaugeMinimum() const = 0;
    virtual int GaugeMaximum() const = 0;
    // The colour the bar's filled part is painted in.
    virtual wxColour GaugeColour() const = 0;
};

} // namespace kvt_plugin
