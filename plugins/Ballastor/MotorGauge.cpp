#include "Ballastor/MotorGauge.h"

#include <algorithm>
#include <cmath>

namespace {

// The whole part of a magnitude, standing at the bar's end past its range.
int BarValue(float magnitude, int range) {
    return magnitude >= static_cast<float>(range) ? range : static_cast<int>(magnitude);
}

} // namespace

void MotorGauge::SetReading(float voltage, float current, float impedance) {
    m_voltage = std::fabs(voltage);
    m_current = std::fabs(current);
    m_impedance = std::fabs(impedance);
    const bool voltageGreen = m_voltage >= kGreenVoltage;
    const bool currentGreen = m_current > kGreenCurrent;
    m_voltageBar = {BarValue(m_voltage, kVoltageRange), kVoltageRange, voltageGreen};
    m_currentBar = {BarValue(m_current, kCurrentRange), kCurrentRange, currentGreen};
    m_impedanceBar = {BarValue(m_impedance * 100.0f, kImpedanceRange), kImpedanceRange,
                      voltageGreen && currentGreen};
    if (voltageGreen && currentGreen && m_impedance > 0.0f) {
        // Limited first: a magnitude past any resistance kept cannot lower it.
        const float milliohms = std::min(m_impedance * 1000.0f, float(kStartResistance));
        m_resistance = std::min(m_resistance, static_cast<int>(milliohms));
    }
}

void MotorGauge::Clear() {
    m_voltage = 0;
    m_current = 0;
    m_impedance = 0;
    m_resistance = kStartResistance;
}
