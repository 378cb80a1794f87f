// One linkage between two modules of a program: the output network variable of one module that
// feeds the input network variable of another, with the output's attribute record. The linkage
// code carries linkages in lists of these while it takes them out of one program and puts them
// into another, so it names items, not table rows.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_NetVar.h"

#include <cstdint>

class KVT_CORE_API KP_NetLink {
public:
    KP_NetLink(std::uint16_t outModule, std::uint16_t outNV, std::uint16_t inModule,
               std::uint16_t inNV, const KM_NVAttributes& attributes)
        : m_outModule(outModule), m_outNV(outNV), m_inModule(inModule), m_inNV(inNV),
          m_attributes(attributes) {}
    virtual ~KP_NetLink() = default;
    KP_NetLink(const KP_NetLink&) = default;
    KP_NetLink& operator=(const KP_NetLink&) = default;

    void GetOutput(std::uint16_t& moduleId, std::uint16_t& nvItemId) const {
        moduleId = m_outModule;
        nvItemId = m_outNV;
    }
    void GetInput(std::uint16_t& moduleId, std::uint16_t& nvItemId) const {
        moduleId = m_inModule;
        nvItemId = m_inNV;
    }
    const KM_NVAttributes& GetAttributes() const { return m_attributes; }

private:
    std::uint16_t m_outModule;
    std::uint16_t m_outNV;
    std::uint16_t m_inModule;
    std::uint16_t m_inNV;
    KM_NVAttributes m_attributes;
};
