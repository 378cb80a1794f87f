// The tables in which the GUI shows a module's parameters: a display group lists the rows,
// displays and text lines of one table with its title and header switches; a display row puts
// several displays on one line; the module header is the group that stands for the module.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ItemABC.h"

#include <cstdint>
#include <string>

class KM_Module;

class KVT_CORE_API KM_DisplayGroup : public KM_ItemWithListABC {
public:
    KM_DisplayGroup();
    // Takes its title out of the group-name cache.
    ~KM_DisplayGroup() override;
    KM_DisplayGroup(const KM_DisplayGroup&) = default;
    KM_DisplayGroup& operator=(const KM_DisplayGroup&) = default;

    // 0 when the current GUI mode may not see the group, so such a table offers no lines.
    int GetNumChildren() const override;
    virtual bool IsDisplayGroup() const;
    // The title in the current language (the debug name when it has no text), cached by the
    // group's unique hash until the caches are cleared. Always true.
    virtual bool GetName(std::string& title) const;
    using KM_ItemABC::GetName;
    virtual bool HasHeaderRow() const;
    virtual bool HasHeaderColumn() const;

    // The item whose icon the table shows, 0 for none.
    std::uint16_t GetIconItemID() const { return GetReferenceID(); }
    void SetHeaderRow(bool on) { m_headerRow = on ? 1 : 0; }
    void SetHeaderColumn(bool on) { m_headerColumn = on ? 1 : 0; }

    // Accepts item type 30 only: a module header is not an ordinary group.
    static bool SafeCast(KM_ItemABC* item, KM_DisplayGroup*& out);

private:
    std::uint8_t m_headerRow = 0;
    std::uint8_t m_headerColumn = 0;
};

class KVT_CORE_API KM_DisplayRow : public KM_ItemWithListABC {
public:
    KM_DisplayRow();

    // Its own view mask, then: visible when it holds no parameter display or one of its
    // displays is visible.
    bool CanView() const override;

    // Filled by the builder; no operation reads them.
    void SetViewFilter(std::uint16_t filter) { m_viewFilter = filter; }
    std::uint16_t GetViewFilter() const { return m_viewFilter; }
    void SetConditionItemID(std::uint16_t id) { m_conditionId = id; }
    std::uint16_t GetConditionItemID() const { return m_conditionId; }

private:
    std::uint16_t m_viewFilter = 0;
    std::uint16_t m_conditionId = 0;
};

// The group that stands for a module in the GUI's tables; made by the module, not in its item
// map, with item ID 0.
class KVT_CORE_API KM_ModuleHeader : public KM_DisplayGroup {
public:
    explicit KM_ModuleHeader(KM_Module* module);
    KM_ModuleHeader(const KM_ModuleHeader&) = delete;
    KM_ModuleHeader& operator=(const KM_ModuleHeader&) = delete;

    // A header has no lines of its own.
    int GetNumChildren() const override;
    bool IsDisplayGroup() const override;
    // The module's name in the current language; not cached.
    bool GetName(std::string& title) const override;
    using KM_ItemABC::GetName;
    bool HasHeaderRow() const override;
    bool HasHeaderColumn() const override;

    KM_Module* GetModule() const { return m_module; }

private:
    KM_Module* m_module;
};
