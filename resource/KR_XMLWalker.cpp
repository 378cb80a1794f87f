/*
 * Fills the caller's table while tinyxml2 walks a document. The declaration comes before the
 * elements, and its encoding decides whether their texts pass through Utf8To8Bit; without a
 * declaration they are stored unchanged.
 */
#include "KR_XMLWalker.h"

#include "KR_TextFile.h"

#include <cstring>

namespace KR {

bool XMLWalker::Visit(const tinyxml2::XMLDeclaration& declaration) {
    m_utf8 = DeclaresUtf8(declaration.Value());
    return true;
}

bool XMLWalker::VisitEnter(const tinyxml2::XMLElement& element,
                           const tinyxml2::XMLAttribute* firstAttribute) {
    const tinyxml2::XMLNode* firstChild = element.FirstChild();
    for (const tinyxml2::XMLAttribute* attribute = firstAttribute; attribute != nullptr;
         attribute = attribute->Next()) {
        std::int32_t number = 0;
        if (std::strcmp(attribute->Name(), "OrvaneID") != 0 ||
            !ReadDecimal(attribute->Value(), number) || firstChild == nullptr) {
            // An element without children adds no entry, even when its number is valid.
            continue;
        }
        // The first child's value: the text, or a comment's text, or a child element's name.
        const char* value = firstChild->Value();
        const std::string text = value == nullptr ? std::string() : std::string(value);
        m_texts[number] = m_utf8 ? Utf8To8Bit(text) : text;
    }
    // True makes the walk go on into the children, which may carry numbers themselves.
    return true;
}

} // namespace KR
