// Walks the system builder through the modules of the template it opened into the facade: the
// master first, then the others by ID, and converts a module to the type the user chose.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>

class KI_OrvProg;

class TemplateModuleWalker {
public:
    // failed is shown when a module cannot take the type chosen for it.
    TemplateModuleWalker(KI_OrvProg& facade, std::function<void()> conversionFailed);

    // Opens the template into the facade and stands on its first module. False when the file
    // cannot be opened or has no modules.
    bool Start(const std::string& templatePath, std::string& moduleName);
    // Stands on the first of the IDs (the master's place, never skipped).
    bool Begin(std::list<std::uint16_t> moduleIds, std::string& moduleName);
    // Moves to the next module to configure; false at the end.
    bool Next(std::string& moduleName);
    // The modules above 0x3000 and below 0x4000 are never configured after the first.
    static bool Skips(std::uint16_t moduleId);

    // Converts the module to the type unless it has it already. False when the facade offers
    // no types for the module, or the conversion failed (then the failure is shown).
    bool ApplyType(const std::string& moduleName, const std::string& typeName);

private:
    bool NameCurrent(std::string& moduleName) const;

    KI_OrvProg& m_facade;
    std::function<void()> m_conversionFailed;
    std::list<std::uint16_t> m_moduleIds;
    std::list<std::uint16_t>::const_iterator m_position;
};
