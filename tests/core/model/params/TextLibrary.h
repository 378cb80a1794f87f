// Points the text library at the sample texts of module 0 in a language ("English", "German").
#pragma once

#include "services/KD_Resource.h"

#include <cstdint>
#include <string>

class TextLibrary {
public:
    // Texts of module 0 in the sample text files, and ids without a text.
    static constexpr std::uint32_t kUnknownErrorId = 1000;  // "Unknown error"
    static constexpr std::uint32_t kDatabaseErrorId = 1002; // "Database error"
    static constexpr std::uint32_t kMissingId = 0x7FFF;
    static constexpr std::uint32_t kOtherMissingId = 0x7FFE;

    TextLibrary() : m_resource(CSingleton<KD_Resource>::Instance()) {}

    bool Use(const std::string& language) {
        std::uint32_t index = 0;
        return m_resource != nullptr &&
               m_resource->ResourceInit(std::string(KVT_TEST_DATA_DIR) + "/MDB") &&
               m_resource->GetSupportedLanguagesIndex(&index, language) &&
               m_resource->SetLanguages(index, index);
    }

private:
    KD_Resource* m_resource;
};
