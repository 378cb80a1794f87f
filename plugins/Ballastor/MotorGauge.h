// One motor's measurement: voltage, current and impedance with their bars, and the lowest
// resistance measured while both voltage and current were high enough to trust.
#pragma once

struct GaugeBar {
    int value = 0; // whole units, at most the range: a value past it stands at its end
    int range = 0;
    bool green = false; // else red
};

class MotorGauge {
public:
    static constexpr int kStartResistance = 1000; // milliohms
    static constexpr int kVoltageRange = 25;      // volts
    static constexpr int kCurrentRange = 50;      // amperes
    static constexpr int kImpedanceRange = 100;   // hundredths of an ohm
    static constexpr float kGreenVoltage = 2.0f;  // at least
    static constexpr float kGreenCurrent = 10.0f; // above

    // Takes the reading's magnitudes.
    void SetReading(float voltage, float current, float impedance);
    // U, I and Z 0, R back to its start; the bars keep what they show until the next reading.
    void Clear();

    float Voltage() const { return m_voltage; }
    float Current() const { return m_current; }
    float Impedance() const { return m_impedance; }
    int Resistance() const { return m_resistance; }
    const GaugeBar& VoltageBar() const { return m_voltageBar; }
    const GaugeBar& CurrentBar() const { return m_currentBar; }
    const GaugeBar& ImpedanceBar() const { return m_impedanceBar; }

private:
    float m_voltage = 0;
    float m_current = 0;
    float m_impedance = 0;
    int m_resistance = kStartResistance;
    GaugeBar m_voltageBar{0, kVoltageRange, false};
    GaugeBar m_currentBar{0, kCurrentRange, false};
    GaugeBar m_impedanceBar{0, kImpedanceRange, false};
};
