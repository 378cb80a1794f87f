// The updater's run without windows (started from a console or a service session, or where the
// display cannot be opened): progress and errors as lines on standard error, nobody asked
// anything, no proxy dialog.
#pragma once

#include "updater/Renewer.h"

#include <cstdio>

class ConsoleRenewerUi : public RenewerUi, private DownloadObserver {
public:
    // The lines go to the stream (standard error but in tests).
    explicit ConsoleRenewerUi(std::FILE* out = stderr) : m_out(out) {}

    void ShowUsage() override;
    DownloadResult Download(const DownloadRequest& request) override;
    void ShowError(const std::string& text) override;
    // Nobody to ask: says so, and the run goes on.
    bool AskWaitAgain(const std::string& text) override;

private:
    DownloadResult Transfer(const DownloadRequest& request);
    void Say(const std::string& text);
    void OnStatus(const std::string& text) override;
    void OnProgress(const ProgressTexts&) override {}
    // Nobody to ask: a proxy that wants other credentials than those handed over ends the run.
    bool AskProxyCredentials(std::string&, std::string&) override { return false; }

    std::FILE* m_out;
};
