// One program: the ordered modules of a controller system, which it owns, whether anything in
// it has changed since it was read, opened or saved, and whether its linkage is known valid.
// The program's name, its standard and template flags and its description texts live in public
// parameters of its master module; the program reads and writes them there.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ItemTypes.h"
#include "model/items/KM_ModuleHost.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KM_Module;

class KVT_CORE_API KP_Program : public KM_ModuleHost {
public:
    // The module property that makes a module the master; the first in list order wins.
    static constexpr std::uint32_t kMasterProperty = 1;
    // The words of the master's program flags parameter.
    static constexpr std::uint32_t kStandardFlags = 0xA5A5;
    static constexpr std::uint32_t kTemplateFlags = 0x55AA;
    static constexpr const char* kNameParam = "PublicProgramNameString";
    static constexpr const char* kFlagsParam = "PublicProgramFlagsParam";

    KP_Program() = default;
    // Hands every module, in list order, to the module builder, which gives its definition back
    // to the module database and deletes it.
    ~KP_Program() override;
    KP_Program(const KP_Program&) = delete;
    KP_Program& operator=(const KP_Program&) = delete;

    int NumModules() const override { return static_cast<int>(m_modules.size()); }
    // Appends the module and becomes its owner. False for null or a module ID already in the
    // program; the refused module stays the caller's, who destroys it.
    bool AddModule(KM_Module* module);
    // Takes the module out of the list without destroying it: the caller owns it now. An index
    // outside the list does nothing.
    void RemoveModuleAt(int index);
    // The module at the index; false, the out pointer untouched, outside the list.
    bool GetModulePtr(int index, KM_Module*& module) const override;
    // The ID of the module at the index; false, untouched, outside the list.
    bool GetModuleID(int index, std::uint16_t& moduleId) const;
    // The first module with the ID (stored when module is not null); false, untouched, for none.
    bool GetModulePtrByModID(std::uint16_t moduleId, KM_Module** module) const override;
    // The first module, in list order, that carries the master property; null for none.
    KM_Module* GetMaster() const;

    // The master's name parameter up to its first zero byte ("" when its bytes cannot be read);
    // the string is left as it was without a master or a name parameter.
    void GetName(std::string& name) const;
    // Writes the name, without a terminating zero, into the master's name parameter, whatever
    // the GUI mode; nothing without a master or a name parameter.
    void SetName(std::string name);
    bool IsStandard() const;
    bool IsTemplate() const;
    // One word holds both flags: setting either writes the other's complement, so the last call
    // decides. Nothing without a master or a flags parameter.
    void SetStandard(bool standard);
    void SetTemplate(bool isTemplate);
    // A copy of all the bytes of the master's data parameter of that public name ("" when they
    // cannot be read); null without a master or such a parameter.
    std::unique_ptr<std::string> GetPublicString(const std::string& publicName) const;
    // Writes the text into the master's data parameter of that public name as an edit in the
    // current GUI mode; false without a master or such a parameter, else the write's result.
    bool SetPublicString(const std::string& text, const std::string& publicName);

    // Clears the flag bits on every parameter of every module, and with resetChanged their
    // changed state.
    void ClearParamFlags(ITEM_FLAGS mask, bool resetChanged);

    bool IsChanged() const { return m_changed; }
    void SetChanged(bool changed) override { m_changed = changed; }
    bool HasValidLinkage() const { return m_hasValidLinkage; }
    void SetValidLinkage(bool valid) { m_hasValidLinkage = valid; }

    // Gives every module an item that reports itself changed, under a new automatic ID.
    void AddChangedParams();

private:
    struct ModuleDestroyer {
        void operator()(KM_Module* module) const;
    };
    using OwnedModule = std::unique_ptr<KM_Module, ModuleDestroyer>;

    // Writes the word into the master's flags parameter whatever the GUI mode.
    void WriteFlags(std::uint32_t flags);

    std::vector<OwnedModule> m_modules;
    bool m_changed = false;
    bool m_hasValidLinkage = false;
};
