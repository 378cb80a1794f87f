// The texts the module database gives for a version or a type, on their own for those who
// show them without the database.
#pragma once

#include <string>

// The name text and the information text of a version or a type.
struct ConversionStrings {
    std::string name;
    std::string info;
};
