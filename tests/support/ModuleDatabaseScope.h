// Keeps the process's module database and librarian as a test found them: what is registered
// while the scope lives is taken out again, and the librarian's folders are put back. The
// database is one per process and adds to every earlier scan, so a module a test registered
// would otherwise join the protocols' module families in every later test of the process.
#pragma once

#include "comms/protocol/KS_CommsProtocolABC.h"
#include "services/CSingleton.h"
#include "services/files/KS_Librarian.h"
#include "services/mdb/KS_ModuleDatabase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <mutex>
#include <optional>
#include <set>

class KS_ModuleDatabasePeer {
public:
    static std::set<std::uint16_t> RegisteredModules(const KS_ModuleDatabase& database) {
        std::set<std::uint16_t> modules;
        for (const auto& [moduleId, info] : database.m_registry) {
            modules.insert(moduleId);
        }
        return modules;
    }

    // Takes the module's registration out; false, and it stays, while its definition is lent.
    static bool Unregister(KS_ModuleDatabase& database, std::uint16_t moduleId) {
        const std::lock_guard<std::mutex> guard(database.m_lock);
        const auto useCount = database.m_useCounts.find(moduleId);
        if (useCount != database.m_useCounts.end() && useCount->second > 0) {
            return false;
        }
        database.m_useCounts.erase(moduleId);
        database.m_registry.erase(moduleId);
        return true;
    }
};

class ModuleDatabaseScope {
public:
    ModuleDatabaseScope() {
        if (const KS_Librarian* librarian = CSingleton<KS_Librarian>::Instance()) {
            m_librarian = *librarian;
        }
        if (const KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance()) {
            m_modules = KS_ModuleDatabasePeer::RegisteredModules(*database);
        }
    }
    // The protocols' definition cache gives its borrows back first: it would otherwise hold on
    // to a definition of a module about to be taken out. A definition still lent after that
    // was never given back by the test, and its module stays registered.
    ~ModuleDatabaseScope() {
        KS_CommsProtocolABC::ClearDefinitionCache();
        if (KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance()) {
            for (const std::uint16_t moduleId :
                 KS_ModuleDatabasePeer::RegisteredModules(*database)) {
                if (m_modules.count(moduleId) == 0 &&
                    !KS_ModuleDatabasePeer::Unregister(*database, moduleId)) {
                    ADD_FAILURE() << "module 0x" << std::hex << moduleId
                                  << " is still lent and stays registered";
                }
            }
        }
        if (KS_Librarian* librarian = CSingleton<KS_Librarian>::Instance();
            librarian != nullptr && m_librarian.has_value()) {
            *librarian = *m_librarian;
        }
    }
    ModuleDatabaseScope(const ModuleDatabaseScope&) = delete;
    ModuleDatabaseScope& operator=(const ModuleDatabaseScope&) = delete;

private:
    std::optional<KS_Librarian> m_librarian;
    std::set<std::uint16_t> m_modules;
};

// Gives every test of the process a scope of its own, from before its fixture is made until
// after it is destroyed: per-process fixture databases register their modules again in each
// test that asks for them.
class ModuleDatabaseScopePerTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo& /*test*/) override { m_scope.emplace(); }
    // GoogleTest tells the listeners of a test's end last-added first, so a failure added here
    // is reported with the test by the result printer.
    void OnTestEnd(const testing::TestInfo& /*test*/) override { m_scope.reset(); }

private:
    std::optional<ModuleDatabaseScope> m_scope;
};
