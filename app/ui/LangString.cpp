/*
 * Resolves a text id in three steps: the cache, then the text library, then the built-in English
 * texts. The constructor binds the library and picks a language; Get then copies the text under
 * m_lock and converts it to wxString. InitResources and SetLanguage both switch through
 * SetLanguages, which empties the caches first, so no text cached in the old language is served
 * after the change.
 */
#include "ui/LangString.h"

#include "base/BuiltInTexts.h"
#include "base/VeskUserPrefs.h"
#include "ui/CoreText.h"
#include "ui/MessageBox.h"

#include "services/CSingleton.h"
#include "services/KD_Resource.h"
#include "services/files/KS_Librarian.h"

#include <wx/strconv.h>

namespace {

LangString* g_instance = nullptr;

constexpr const char* kFallbackLanguage = "English";

std::string TextFolder() {
    std::string folder;
    if (KS_Librarian* librarian = CSingleton<KS_Librarian>::Instance()) {
        librarian->GetFullDirectory(KVT_FILE_LANGUAGE, folder);
    }
    return folder;
}

} // namespace

LangString* LangString::Instance() {
    if (g_instance == nullptr) {
        g_instance = new LangString(CSingleton<KD_Resource>::Instance(), TextFolder(),
                                    VeskUserPrefs::Instance()->languageName);
    }
    return g_instance;
}

// Nulling the pointer lets a later Instance call build a new object; pointers kept from before are
// dangling.
void LangString::DestroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

LangString::LangString(KD_Resource* resource, std::string textFolder, std::string languageName,
                       Report report)
    : m_resource(resource), m_textFolder(std::move(textFolder)),
      m_languageName(std::move(languageName)), m_report(std::move(report)), m_cache(false) {
    // Runs once all members are set, because a failure calls m_report at once.
    InitResources();
}

LangString::~LangString() = default;

void LangString::ShowReport(const wxString& text) {
    ShowMessageBox(text, wxOK | wxICON_NONE);
}

// The box is shown outside the lock: its event loop may paint windows that ask for texts.
bool LangString::InitResources() {
    bool working = false;
    {
        // The mutex is not recursive: a repaint that called Get on this thread while it was held
        // would hang.
        std::lock_guard<std::mutex> guard(m_lock);
        working = InitLocked();
    }
    if (!working) {
        m_report(kInitFailedText);
    }
    return working;
}

bool LangString::InitLocked() {
    std::uint32_t version = 0;
    // Each test runs only if the one before it held, so a null library is never called, and
    // interface version 0 counts as not working.
    m_working = m_resource != nullptr && m_resource->ResourceInit(m_textFolder) &&
                m_resource->GetInterfaceVersion(version) && version >= 1;
    if (!m_working) {
        return false;
    }
    std::uint32_t index = 0;
    if (!m_resource->GetSupportedLanguagesIndex(&index, m_languageName) &&
        !m_resource->GetSupportedLanguagesIndex(&index, kFallbackLanguage)) {
        // Set again so that nothing a failed search left in index is used.
        index = 0;
    }
    SetLanguages(index);
    return true;
}

// The caller holds m_lock. If the library refuses the index, the first language is set instead.
void LangString::SetLanguages(std::uint32_t index) {
    StringCache::ClearAll();
    if (m_resource != nullptr && !m_resource->SetLanguages(index, index)) {
        m_resource->SetLanguages(0, 0);
    }
}

// The text library takes any index and then finds no texts at all: an index past its list is
// refused here, which gives the first language.
void LangString::SetLanguage(std::uint32_t index) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> names;
    std::uint32_t primary = 0;
    std::uint32_t second = 0;
    // With three names, index 2 stays and index 3 becomes 0. If the list cannot be had, the index
    // goes on unchecked and SetLanguages deals with a refusal.
    if (m_resource != nullptr && m_resource->GetSupportedLanguagesList(names, primary, second) &&
        index >= names.size()) {
        index = 0;
    }
    SetLanguages(index);
}

void LangString::GetLanguages(wxArrayString& languages, std::uint32_t& current) {
    languages.clear();
    current = 0;
    std::vector<std::string> names;
    std::uint32_t primary = 0;
    std::uint32_t second = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_resource == nullptr ||
            !m_resource->GetSupportedLanguagesList(names, primary, second)) {
            return;
        }
    }
    for (const std::string& name : names) {
        languages.push_back(FromCoreText(name));
    }
    current = names.empty() ? 0 : primary;
}

bool LangString::Works() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_working;
}

// The pointer returned belongs to the cache and is good only while the caller holds m_lock, since
// a language change empties the cache.
const std::string* LangString::Lookup(std::uint32_t id) {
    if (const std::string* cached = m_cache.Get(id)) {
        return cached;
    }
    // Id 0 is never a library text; without a working library every text is built in.
    if (id == 0 || !m_working) {
        return nullptr;
    }
    auto text = std::make_unique<std::string>();
    if (!m_resource->GetResourceString(id, *text)) {
        return nullptr;
    }
    // The cache takes over the string here; a text the library lacks is not stored, so it is asked
    // for again next time.
    std::string* stored = text.release();
    m_cache.Insert(id, stored);
    return stored;
}

bool LangString::Get(std::uint32_t id, wxString& text) {
    std::string found;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const std::string* looked = Lookup(id);
        if (looked == nullptr) {
            const auto builtIn = BuiltInTexts::Find(id);
            if (!builtIn) {
                return false;
            }
            found = *builtIn;
        } else {
            // Copied before the lock is released, as another thread may then empty the cache.
            found = *looked;
        }
    }
    text = FromCoreText(found);
    return true;
}
