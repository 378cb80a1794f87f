/*
 * Serialises both kinds of line through one lock and writes console lines out at once; the lock is
 * not recursive, so a WriteLine or WriteError override must not call Line or Error.
 */
#include "KvtPlugin.h"

#include <cstdio>

namespace kvt_plugin {

void Output::Line(const std::string& text) {
    const std::lock_guard<std::mutex> hold(m_lock);
    WriteLine(text);
}

void Output::Error(const std::string& text) {
    const std::lock_guard<std::mutex> hold(m_lock);
    WriteError(text);
}

namespace {

void WriteWhole(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

void ConsoleOutput::WriteLine(const std::string& text) {
    WriteWhole(stdout, text);
}
void ConsoleOutput::WriteError(const std::string& text) {
    WriteWhole(stderr, text);
}

} // namespace kvt_plugin
