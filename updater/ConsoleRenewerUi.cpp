/*
 * Writes an update run's texts to one stream. Download wraps Transfer, which hands this object to
 * HttpDownload::Run as the observer, so the status lines of a running transfer come back through
 * OnStatus to the same stream.
 */
#include "updater/ConsoleRenewerUi.h"

void ConsoleRenewerUi::ShowUsage() {
    std::fprintf(m_out, "%s\n", Renewer::kUsage);
}

DownloadResult ConsoleRenewerUi::Download(const DownloadRequest& request) {
    const DownloadResult result = Transfer(request);
    // As the dialog does: a failure with a text is shown here, the run only logs it.
    if (result.outcome == DownloadResult::Outcome::kFailed && !result.errorText.empty()) {
        ShowError(result.errorText);
    }
    return result;
}

void ConsoleRenewerUi::ShowError(const std::string& text) {
    Say(text);
}

bool ConsoleRenewerUi::AskWaitAgain(const std::string& text) {
    Say(text + "\nWithout a display nobody is asked: the update goes on while it runs.");
    return false;
}

DownloadResult ConsoleRenewerUi::Transfer(const DownloadRequest& request) {
    HttpDownload download(request);
    std::string error;
    // The URL is checked before OpenFile, so a refused one leaves an earlier file where it is.
    if (!download.SplitUrl()) {
        return {DownloadResult::Outcome::kFailed, "no https URL: " + request.url};
    }
    if (!download.OpenFile(error)) {
        return {DownloadResult::Outcome::kFailed, error};
    }
    Say(download.FileFromServerText());
    return download.Run(*this);
}

void ConsoleRenewerUi::Say(const std::string& text) {
    std::fprintf(m_out, "Renewer: %s\n", text.c_str());
    // A stream redirected to a file may be buffered; the flush lets the line out at once.
    std::fflush(m_out);
}

void ConsoleRenewerUi::OnStatus(const std::string& text) {
    Say(text);
}
