// The interface texts by id: the text library's text in the current language, else the built-in
// English text. Binds the text library at start-up, lists and switches its languages. Texts
// cross here from the core's ISO-8859-1 strings into wxString. Safe from any thread.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include "services/StringCache.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class KD_Resource;

class LangString {
public:
    // Shows a failure of InitResources to the user.
    using Report = std::function<void(const wxString& text)>;

    static constexpr const char* kInitFailedText = "Resource Database did not initialise.";

    // The program's one object, made on first use: the core's text library, the librarian's
    // folder of text files and the preference "LanguageName".
    static LangString* Instance();
    static void DestroyInstance();

    // Binds the text library (none when null) and runs InitResources with the folder and the
    // language name. A failure is reported once, through a message box unless a test gives
    // another report.
    LangString(KD_Resource* resource, std::string textFolder, std::string languageName,
               Report report = ShowReport);
    ~LangString();
    LangString(const LangString&) = delete;
    LangString& operator=(const LangString&) = delete;

    // The text of the id: from the cache or the text library, else the built-in text of an id
    // below 201. False, with the output as it was, for a higher id the library lacks.
    bool Get(std::uint32_t id, wxString& text);

    // Initialises the text library with the folder and sets the language: the name given, else
    // "English", else the library's first. False (and reported) when the library does not work;
    // every lookup then gives the built-in texts.
    bool InitResources();

    // The library's language names and the index of the current language (0 when it has none).
    void GetLanguages(wxArrayString& languages, std::uint32_t& current);

    // Switches to the language of the index (the first for an index past the list, or when the
    // library refuses it); every text cache is emptied, so each text is looked up again.
    void SetLanguage(std::uint32_t index);

    // Whether the last InitResources found a working text library.
    bool Works() const;

private:
    static void ShowReport(const wxString& text);
    // Under the lock: the text of the cache or the library, or null.
    const std::string* Lookup(std::uint32_t id);
    // Under the lock.
    void SetLanguages(std::uint32_t index);
    bool InitLocked();

    mutable std::mutex m_lock;
    KD_Resource* m_resource;
    const std::string m_textFolder;
    const std::string m_languageName;
    Report m_report;
    bool m_working = false;
    // Texts fetched from the library; joins the core's caches, so a language change anywhere
    // empties it too.
    StringCache m_cache;
};
