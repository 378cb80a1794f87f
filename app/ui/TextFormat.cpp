/*
 * Converts the text and its arguments to wide strings, has SafeFormat fill the directives, and
 * wraps the result in a wxString again. The converted strings are locals of the calling function,
 * so the views handed to the formatter stay valid until it returns.
 */
#include "ui/TextFormat.h"

#include "base/SafeFormat.h"

#include <string>
#include <vector>

namespace {

// Wide copies of the arguments, and views of them for the formatter.
class WideArguments {
public:
    explicit WideArguments(std::initializer_list<wxString> arguments) {
        for (const wxString& argument : arguments) {
            m_texts.push_back(argument.ToStdWstring());
        }
        // Views are taken only once m_texts is complete: a push_back may reallocate it and move
        // the strings, and a view of a short string kept inside its own object would dangle.
        for (const std::wstring& text : m_texts) {
            m_views.emplace_back(text);
        }
    }
    std::span<const std::wstring_view> Views() const { return m_views; }

private:
    std::vector<std::wstring> m_texts;
    std::vector<std::wstring_view> m_views;
};

} // namespace

namespace TextFormat {

wxString Numbers(const wxString& text, std::initializer_list<std::int32_t> numbers) {
    const std::wstring wide = text.ToStdWstring();
    return wxString(SafeFormat::Numbers<wchar_t>(wide, std::span(numbers.begin(), numbers.size())));
}

wxString Texts(const wxString& text, std::initializer_list<wxString> texts) {
    const std::wstring wide = text.ToStdWstring();
    const WideArguments arguments(texts);
    return wxString(SafeFormat::Texts<wchar_t>(wide, arguments.Views()));
}

wxString Numbered(const wxString& text, std::initializer_list<wxString> arguments) {
    const std::wstring wide = text.ToStdWstring();
    const WideArguments wideArguments(arguments);
    return wxString(SafeFormat::Numbered<wchar_t>(wide, wideArguments.Views()));
}

} // namespace TextFormat
