// Whether a binary is a pre-release build: its version record says "SpecialBuild=BETA".
#pragma once

#include <string>

// True only for the exact value "BETA"; false for any other value, no value, or a file whose
// record cannot be read.
bool IsPreReleaseBuild(const std::string& binaryPath);
