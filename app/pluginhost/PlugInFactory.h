// Finds the plug-in libraries of a folder and loads each into a handler of its own.
#pragma once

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

    // Loads every "*.o6p" of the folder in byte order of the names and appends those that pass;
    // a missing folder has none.
    void AttachPlugIns(const std::string& folder,
                       std::vector<std::unique_ptr<PlugInHandler>>& handlers);

    // The libraries' absolute paths, in byte order of their names.
    static std::vector<std::string> FindLibraries(const std::string& folder);

private:
    KI_OrvProg& m_facade;
};
