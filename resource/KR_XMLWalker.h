// Collects the texts of one text file: every element with an OrvaneID, at any depth.
#pragma once

#include "KR_ResourceDatabase.h"

#include <tinyxml2.h>

namespace KR {

class XMLWalker : public tinyxml2::XMLVisitor {
public:
    explicit XMLWalker(TextTable& texts) : m_texts(texts) {}

    // The declaration tells whether the texts are UTF-8.
    bool Visit(const tinyxml2::XMLDeclaration& declaration) override;
    bool VisitEnter(const tinyxml2::XMLElement& element,
                    const tinyxml2::XMLAttribute* firstAttribute) override;

private:
    TextTable& m_texts;
    bool m_utf8 = false;
};

} // namespace KR
