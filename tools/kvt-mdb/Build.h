// kvt-mdb build: builds one module of a module-database folder with defaults set, as a new
// program would, and lists its items and the default bytes of its segments.
#pragma once

#include "program/KP_Program.h"

#include <cstdint>
#include <memory>
#include <string>

class KM_Module;

// 0 when both phases of the build succeeded; the build's failure lines go to stderr.
int BuildModule(const std::string& folder, const std::string& moduleId, const std::string& version,
                const std::string& type);

// A module built with defaults as BuildModule builds it, without listing it. A module whose
// type parameter is a link to another module's (a secondary that takes its type from the
// master) is typed as in a program that holds that module too: the newest version of it, in
// the same type when that version has it. The module and that program live as long as this.
class DefaultModule {
public:
    DefaultModule() = default;
    ~DefaultModule();
    DefaultModule(const DefaultModule&) = delete;
    DefaultModule& operator=(const DefaultModule&) = delete;

    // 0 when both phases succeeded, else the exit status.
    int Build(const std::string& folder, const std::string& moduleId, const std::string& version,
              const std::string& type);
    // The module made, if any (even after a failed type phase).
    KM_Module* Module() const { return m_module; }
    // Which module the type came through, for the listing; empty for a module typed alone.
    const std::string& TypedBeside() const { return m_typedBeside; }

private:
    // Builds the module the type parameter links to into a program of its own and makes it the
    // module's program; false (with the reason on stderr) when it cannot be built.
    bool BuildLinkedModule(std::uint16_t linkedId, std::uint16_t type);

    KM_Module* m_module = nullptr;
    std::unique_ptr<KP_Program> m_program;
    std::uint16_t m_linkedId = 0;
    std::string m_typedBeside;
};
