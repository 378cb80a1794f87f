// kvt-mdb frames: builds one module with defaults, as "build" does, and prints every framed
// sub-block that its transfer lists of one device write (blocks a list only reads are left out).
#pragma once

#include <string>

// 0 when the module was built and every block of the device's lists was written; the blocks
// that fail are named on stderr.
int PrintModuleFrames(const std::string& folder, const std::string& moduleId,
                      const std::string& version, const std::string& type,
                      const std::string& device);
