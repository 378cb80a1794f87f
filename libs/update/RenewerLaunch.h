// Starts the updater for the downloads the update dialog wrote. The process to wait for and the
// proxy's user name and password go through a pipe on the updater's standard input, so no other
// process can read them from the updater's command line or environment, and no file or log holds
// them. The updater inherits no descriptor but its standard ones. No wx.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct RenewerLaunch {
    // The updater's full path.
    std::string program;
    // Empty when the update check met no proxy that asked for credentials.
    std::string proxyUserName;
    std::string proxyPassword;
    // The process the updater waits for before it replaces anything: the program when it is
    // closing; none when it keeps running.
    std::optional<pid_t> programProcess;
};

// The updater's command line after its own name: the words "UserName" and "Password" in the
// credentials' places (the credentials travel on standard input).
std::vector<std::string> RenewerArguments(const RenewerLaunch& launch);

// Starts the updater in a session of its own, so it outlives the program and a signal to the
// program's terminal does not stop it halfway. Its standard input holds the process to wait for
// and the password and user name (none without a user name), then ends. The process id; none, with
// the reason in error, when it could not start.
std::optional<pid_t> StartRenewer(const RenewerLaunch& launch, std::string& error);
