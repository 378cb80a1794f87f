// The base of the program view's layouts: until the table layout exists the view stays empty.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class Surface;
class InfoPane;
class KI_OrvProg;

class LayoutManager {
public:
    LayoutManager(Surface& view, InfoPane& info);
    virtual ~LayoutManager();
    LayoutManager(const LayoutManager&) = delete;
    LayoutManager& operator=(const LayoutManager&) = delete;

    // viewKind: 0 the program view, 1 the diagnostics view.
    virtual void Build(KI_OrvProg& facade, int viewKind);
    virtual void Redraw();
    // The check before a write; the base refuses nothing.
    virtual bool CheckValues();
    // Per table, in order.
    virtual std::vector<bool> TableExpandedStates() const;
    virtual void CollapseTableAt(std::size_t index);
    virtual bool FindParameter(const std::string& name);

protected:
    Surface& m_view;
    InfoPane& m_info;
};
