// The size of a module's version descriptor (its version followed by seven more words), on its
// own for those who hold descriptors without walking a definition.
#pragma once

// Words in a module's version descriptor.
inline constexpr int kVersionDescriptorWords = 8;
