// Local HTTPS servers and an HTTP proxy for the tests of web requests (tests/support/
// https-test-server.py): each runs as a process of its own on 127.0.0.1, with certificates made
// for the test run by tests/support/make-test-certificates. Needs KVT_TEST_SUPPORT_DIR.
#pragma once

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace https_test {

// The certificates of this test process, made on first use and removed at exit.
class Certificates {
public:
    static const Certificates& Get() {
        static const Certificates s_certificates;
        return s_certificates;
    }
    ~Certificates() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // The test CA, which a client is told to trust.
    std::string CaFile() const { return m_folder + "/ca.pem"; }
    // "localhost" (valid for localhost and 127.0.0.1), "other-host" (other.example only),
    // "expired" (valid in 2020) and "unknown-ca" (signed by a CA no client trusts).
    std::string Certificate(const std::string& name) const {
        return m_folder + "/" + name + ".pem";
    }
    std::string Key(const std::string& name) const { return m_folder + "/" + name + ".key"; }
    bool Made() const { return m_made; }

private:
    Certificates()
        : m_folder(testing::TempDir() + "https-test-certificates-" + std::to_string(getpid())) {
        const std::string command = std::string("'") + KVT_TEST_SUPPORT_DIR +
                                    "/make-test-certificates' '" + m_folder + "' >/dev/null";
        m_made = std::system(command.c_str()) == 0;
    }

    std::string m_folder;
    bool m_made = false;
};

// One request as the server or proxy saw it.
struct SeenRequest {
    std::string method;
    std::string path;
    // Only the proxy says; the credentials themselves are never written down.
    bool authorised = false;
    // "Name: value" in the order they came.
    std::vector<std::string> headers;
};

// A server or proxy process, stopped when the object goes. The arguments are the script's (see
// its help); the log of requests is added.
class Server {
public:
    explicit Server(std::vector<std::string> arguments, const std::string& body = "") {
        arguments.insert(arguments.begin(),
                         std::string(KVT_TEST_SUPPORT_DIR) + "/https-test-server.py");
        if (!body.empty()) {
            WriteWholeFile(m_folder / "body", body);
            arguments.push_back("--body");
            arguments.push_back(m_folder / "body");
        }
        arguments.push_back("--log");
        arguments.push_back(m_folder / "requests.log");
        arguments.push_back("--exit-with-input");
        Start(arguments);
    }
    ~Server() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_output >= 0) {
            ::close(m_output);
        }
        if (m_input >= 0) {
            ::close(m_input);
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // An HTTPS server with the named certificate answering the statuses in turn (the last
    // repeats) with the body; more of the script's arguments after them.
    static std::unique_ptr<Server> Https(const std::string& certificate,
                                         const std::string& statuses, const std::string& body = "",
                                         const std::vector<std::string>& more = {}) {
        const Certificates& certificates = Certificates::Get();
        std::vector<std::string> arguments{"--cert",     certificates.Certificate(certificate),
                                           "--key",      certificates.Key(certificate),
                                           "--statuses", statuses};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return std::make_unique<Server>(std::move(arguments), body);
    }

    // A proxy that answers CONNECT with the statuses in turn and tunnels only with these
    // credentials.
    static std::unique_ptr<Server> Proxy(const std::string& connectStatuses,
                                         const std::string& user, const std::string& password) {
        return std::make_unique<Server>(
            std::vector<std::string>{"--role", "proxy", "--connect-statuses", connectStatuses,
                                     "--user", user, "--password", password});
    }

    std::uint16_t Port() const { return m_port; }
    bool Running() const { return m_port != 0; }
    // The URL of the path on this server, by address or by host name.
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(m_port) + path;
    }
    std::string ProxyUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // The body bytes of the files served so far that the client took (a file server's log).
    std::uint64_t BodyBytesSent() const {
        std::uint64_t sent = 0;
        std::ifstream log(m_folder / "requests.log");
        std::string line;
        while (std::getline(log, line)) {
            if (line.rfind("sent\t", 0) == 0) {
                sent += std::stoull(line.substr(5));
            }
        }
        return sent;
    }

    // Every request seen so far.
    std::vector<SeenRequest> Requests() const {
        std::vector<SeenRequest> requests;
        std::ifstream log(m_folder / "requests.log");
        std::string line;
        while (std::getline(log, line)) {
            std::vector<std::string> fields;
            std::istringstream split(line);
            std::string field;
            while (std::getline(split, field, '\t')) {
                fields.push_back(field);
            }
            if (fields.size() < 3) {
                continue;
            }
            requests.push_back(SeenRequest{fields[0],
                                           fields[1],
                                           fields[2] == "authorised",
                                           {fields.begin() + 3, fields.end()}});
        }
        return requests;
    }

private:
    void Start(const std::vector<std::string>& arguments) {
        int pipeEnds[2] = {-1, -1};
        int lifeline[2] = {-1, -1};
        ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
        // The process ends when its standard input does: also when this process dies without
        // stopping it (a crashed test), so no server outlives its test.
        ASSERT_EQ(::pipe2(lifeline, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, lifeline[0], STDIN_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        ::close(lifeline[0]);
        m_output = pipeEnds[0];
        m_input = lifeline[1];
        ASSERT_EQ(spawned, 0) << "cannot start " << argv[0];
        m_port = static_cast<std::uint16_t>(std::atoi(ReadLine().c_str()));
        ASSERT_NE(m_port, 0) << "the test server did not start";
    }

    // The first line the process writes: its port. Python starts slowly on a loaded machine.
    std::string ReadLine() {
        std::string line;
        pollfd readable{m_output, POLLIN, 0};
        while (::poll(&readable, 1, 30000) == 1) {
            char c = 0;
            if (::read(m_output, &c, 1) != 1 || c == '\n') {
                break;
            }
            line += c;
        }
        return line;
    }

    TempFolder m_folder;
    pid_t m_pid = 0;
    int m_output = -1;
    int m_input = -1;
    std::uint16_t m_port = 0;
};

} // namespace https_test
