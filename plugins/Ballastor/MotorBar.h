// A bar drawn by the plug-in itself in red or green: a theme may paint a wxGauge in its own
// colours and ignore the ones the measurement gives it. It tells the plug-in driver what it
// shows, as a wxGauge would.
#pragma once

#include "Ballastor/MotorGauge.h"

#include "common/GaugeReport.h"

#include <wx/window.h>

class MotorBar : public wxWindow, public kvt_plugin::GaugeReport {
public:
    static const wxColour kRed;
    static const wxColour kGreen;

    MotorBar(wxWindow* parent, int id, int range);

    void ShowBar(const GaugeBar& bar);

    // A bar only shows a measurement: neither Tab nor a click gives it the focus, which it
    // would not show.
    bool AcceptsFocus() const override { return false; }

    int GaugeValue() const override { return m_bar.value; }
    int GaugeMinimum() const override { return 0; }
    int GaugeMaximum() const override { return m_bar.range; }
    wxColour GaugeColour() const override { return m_bar.green ? kGreen : kRed; }

private:
    void OnPaint();

    GaugeBar m_bar;
};
