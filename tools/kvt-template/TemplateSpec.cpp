/*
 * Turns the module words of the command line into the map from which the template's modules are
 * built. ParseModules splits each word with Fields, converts its parts with ParseNumber and enters
 * one MOD_INFO under the ID. It stops at the first word it refuses and leaves the earlier modules
 * in the map, so the map counts only when the result is true.
 */
#include "TemplateSpec.h"

#include "model/items/KM_Module.h"
#include "services/KS_RangeList.h"

#include <charconv>
#include <cstdint>
#include <sstream>

namespace template_spec {

namespace {

bool ParseNumber(const std::string& text, int base, std::uint16_t& value) {
    std::string digits = text;
    // std::from_chars takes no "0x" itself, so a lower-case prefix is cut first: "0xFF01" is read
    // as "FF01".
    if (base == 16 && digits.rfind("0x", 0) == 0) {
        digits = digits.substr(2);
    }
    const char* last = digits.data() + digits.size();
    const auto [end, error] = std::from_chars(digits.data(), last, value, base);
    // Reaching the end refuses trailing characters, and the error code refuses values above 65535.
    return !digits.empty() && error == std::errc() && end == last;
}

std::vector<std::string> Fields(const std::string& word) {
    std::vector<std::string> fields;
    std::istringstream stream(word);
    for (std::string field; std::getline(stream, field, ':');) {
        fields.push_back(field);
    }
    return fields;
}

} // namespace

bool ParseModules(const std::vector<std::string>& words, KP_ModuleInfoMap& modules) {
    modules.clear();
    for (const std::string& word : words) {
        const std::vector<std::string> fields = Fields(word);
        const bool onlyItsType = fields.size() == 4 && fields[3] == "only";
        std::uint16_t id = 0;
        std::uint16_t version = 0;
        MOD_INFO info;
        if ((fields.size() != 3 && !onlyItsType) || !ParseNumber(fields[0], 16, id) ||
            !ParseNumber(fields[1], 10, version) || !ParseNumber(fields[2], 10, info.type) ||
            modules.count(id) != 0) {
            return false;
        }
        std::fill(std::begin(info.versions), std::end(info.versions), std::uint16_t{0xFFFF});
        info.versions[0] = version;
        // The range added has equal ends: a word "100:6:3:only" allows type 3 to 3.
        const std::uint16_t compatible = onlyItsType ? info.type : KM_Module::kTypeAll;
        AddToRangeList(&info.compatibleTypes, RANGE_PAIR{compatible, compatible});
        modules[id] = info;
    }
    return !modules.empty();
}

} // namespace template_spec
