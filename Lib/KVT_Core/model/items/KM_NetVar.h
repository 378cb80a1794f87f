// A network variable of the module: its three attributes, its two sets of option values, and the
// two keys by which the program's linkage code knows it.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ItemABC.h"

#include <cstdint>
#include <set>

// The attribute record a network variable hands out.
struct KM_NVAttributes {
    std::uint32_t words[3] = {};
};

class KVT_CORE_API KM_NetVar : public KM_ItemABC {
public:
    KM_NetVar(std::uint32_t key32, std::uint16_t key16);

    void GetNVKey(std::uint32_t& key32, std::uint16_t& key16) const;
    void GetNVAttributes(KM_NVAttributes& attributes) const;
    void SetNVAttributes(std::uint32_t first, std::uint32_t second, std::uint32_t third);

    // From the record's options: each of bits 1 and 2 of the first word that is set becomes a
    // value of the first set; each of bits 1, 2, 4 and 8 of the second word, of the second.
    void SetOptionsFromWords(std::uint32_t firstWord, std::uint32_t secondWord);
    // Without an options record: the first attribute is the first set, the second the second.
    void SetOptionsFromAttributes();
    const std::set<std::uint32_t>& GetFirstOptions() const { return m_firstOptions; }
    const std::set<std::uint32_t>& GetSecondOptions() const { return m_secondOptions; }

private:
    KM_NVAttributes m_attributes;
    std::set<std::uint32_t> m_firstOptions;
    std::set<std::uint32_t> m_secondOptions;
    std::uint32_t m_key32;
    std::uint16_t m_key16;
};
