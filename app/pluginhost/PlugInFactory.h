// Finds the plug-in libraries of a folder and loads each into a handler of its own.
#pragma once

#include "pluginload/PlugInLibrary.h"

#include <memory>
#include <string>
#include <vector>

class KI_OrvProg;
class PlugInHandler;

class PlugInFactory {
public:
    // The facade must outlive the factory and every handler it makes.
    explicit PlugInFactory(KI_OrvProg& facade) : m_facade(facade) {}
    virtual ~PlugInFactory() = default;

    // Loads every "*.o6p" of the folder in byte order of the names and appends those that pass,
    // and the refusal of each that someone else could have changed; a missing folder has none.
    void AttachPlugIns(const std::string& folder,
                       std::vector<std::unique_ptr<PlugInHandler>>& handlers,
                       std::vector<PlugInLibrary::UnsafeRefusal>& refusedAsUnsafe);

    // The libraries' absolute paths, in byte order of their names.
    static std::vector<std::string> FindLibraries(const std::string& folder);

private:
    KI_OrvProg& m_facade;
};
