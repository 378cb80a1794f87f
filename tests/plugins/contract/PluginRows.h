// What each plug-in built must answer the program: one line per plug-in, its target name, the
// name it gives GetName, whether it refuses a mode other than the first, and the version its
// file records (empty: not checked).
#pragma once

#include <string>
#include <vector>

struct ExpectedPlugin {
    std::string name;
    std::string displayName;
    bool checksMode;
    std::string fileVersion;
};

inline const std::vector<ExpectedPlugin> kExpectedPlugins{
    {"Probe", "Connection Probe", true, "1.0.0.0"},
    {"ProbeFF01", "Connection Probe FF01", true, "1.0.0.0"},
    {"Leverfix", "VJ Joystick Calibration", true, "1.0.0.0"},
    {"TPN", "TPN Emulation", false, "1.2.0.0"},
    {"Spinwell", "Gyro Tuning Tool", false, "0.5.0.0"},
    {"Ballastor", "QV2 Power Module Load Compensation", false, "1.0.0.0"},
    {"Caretrack", "QV2 Power Module Service Data Manager", false, "1.1.0.0"},
    {"QVRemote", "QV Configuration Utility", true, "1.2.0.0"},
};
