// A stand-in for the update-check thread's steps: services by URL that answer a body or fail,
// the answers to text 118, and every call in order as one line each.
#pragma once

#include "update/LocalVersions.h"
#include "update/UpdateCheckSteps.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class StandInSteps : public UpdateCheckSteps {
public:
    explicit StandInSteps(std::string url = "") : m_url(std::move(url)) {}

    void SetURL(const std::string& url) override {
        calls.push_back("url " + url);
        m_url = url;
    }
    bool FetchAnswer(std::string& body) override {
        calls.push_back("fetch " + m_url);
        const auto service = services.find(m_url);
        if (service == services.end() || !service->second) {
            return false;
        }
        body += *service->second;
        return true;
    }
    void Step() override { calls.push_back("step"); }
    void Close() override { calls.push_back("close"); }
    void ShowMessage(UpdateMessage message) override {
        calls.push_back(message == UpdateMessage::kCannotConnect ? "box 132" : "box 119");
    }
    bool AskContinueWithoutVersion(const std::string& fileName) override {
        calls.push_back("box 118 " + fileName);
        const bool yes = answers118.empty() || answers118.front();
        if (!answers118.empty()) {
            answers118.erase(answers118.begin());
        }
        return yes;
    }
    void ShowResults(const UpdateLists& updates) override {
        calls.push_back("results");
        results = updates;
    }
    void Log(const std::string& line) override { log.push_back(line); }

    // The body each URL answers; no body: the request fails.
    std::map<std::string, std::optional<std::string>> services;
    // Yes or No for each text 118 in turn; Yes when none is left.
    std::vector<bool> answers118;

    std::vector<std::string> calls;
    std::vector<std::string> log;
    std::optional<UpdateLists> results;

private:
    std::string m_url;
};

// Module databases and text files as the core would list them, and how often each list was
// asked for.
class StandInSources : public DataFileSources {
public:
    struct Database {
        std::string headerName;
        std::string fileName;
        std::uint32_t major;
        std::uint32_t minor;
    };
    struct TextFile {
        std::string name;
        std::int16_t major;
        std::int16_t minor;
    };

    void ForEachModuleDatabase(const ModuleDatabaseVisit& visit) override {
        ++walks;
        for (const Database& database : databases) {
            visit(database.headerName, database.fileName, database.major, database.minor);
        }
    }
    void ForEachTextFile(const TextFileVisit& visit) override {
        ++walks;
        for (const TextFile& file : textFiles) {
            visit(file.name, file.major, file.minor);
        }
    }

    std::vector<Database> databases;
    std::vector<TextFile> textFiles;
    int walks = 0;
};
