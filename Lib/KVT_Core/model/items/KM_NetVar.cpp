/*
 * Holds a network variable's keys and attributes, and fills its two option sets either bit by bit
 * from option words or directly from attributes set earlier.
 */
#include "model/items/KM_NetVar.h"

namespace {

void AddSetBits(std::uint32_t word, std::initializer_list<std::uint32_t> bits,
                std::set<std::uint32_t>& options) {
    // Bits outside the list are dropped: the word 6 with the list 1, 2 adds only 2.
    for (std::uint32_t bit : bits) {
        if ((word & bit) != 0) {
            options.insert(bit);
        }
    }
}

} // namespace

KM_NetVar::KM_NetVar(std::uint32_t key32, std::uint16_t key16) : m_key32(key32), m_key16(key16) {
    SetItemType(ITEM_TYPE_NET_VAR);
}

void KM_NetVar::GetNVKey(std::uint32_t& key32, std::uint16_t& key16) const {
    key32 = m_key32;
    key16 = m_key16;
}

void KM_NetVar::GetNVAttributes(KM_NVAttributes& attributes) const {
    attributes = m_attributes;
}

void KM_NetVar::SetNVAttributes(std::uint32_t first, std::uint32_t second, std::uint32_t third) {
    m_attributes.words[0] = first;
    m_attributes.words[1] = second;
    m_attributes.words[2] = third;
}

void KM_NetVar::SetOptionsFromWords(std::uint32_t firstWord, std::uint32_t secondWord) {
    m_firstOptions.clear();
    m_secondOptions.clear();
    AddSetBits(firstWord, {1, 2}, m_firstOptions);
    AddSetBits(secondWord, {1, 2, 4, 8}, m_secondOptions);
}

void KM_NetVar::SetOptionsFromAttributes() {
    // The whole attribute becomes one value, not split into bits: 3 gives {3}, where
    // SetOptionsFromWords would give {1, 2}. SetNVAttributes must therefore run first.
    m_firstOptions = {m_attributes.words[0]};
    m_secondOptions = {m_attributes.words[1]};
}
