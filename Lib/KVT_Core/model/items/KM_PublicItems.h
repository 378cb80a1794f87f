// The small items that carry module-wide facts: the publication of an item under a name, a
// reference to a name another module (or this one) publishes, a bitmap name, an icon number.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ItemABC.h"

#include <cstdint>
#include <string>

// The module publishes the item of the target ID under the name.
class KVT_CORE_API KM_PublicTarget : public KM_ItemABC {
public:
    KM_PublicTarget(const std::string& publicName, std::uint16_t targetId);
    const std::string& GetPublicName() const { return m_publicName; }
    std::uint16_t GetTargetID() const { return m_targetId; }

private:
    std::string m_publicName;
    std::uint16_t m_targetId;
};

// The item that the module of the ID publishes under the name.
class KVT_CORE_API KM_PublicLink : public KM_ItemABC {
public:
    KM_PublicLink(std::uint16_t moduleId, const std::string& publicName);
    std::uint16_t GetModuleID() const { return m_moduleId; }
    const std::string& GetPublicName() const { return m_publicName; }

private:
    std::uint16_t m_moduleId;
    std::string m_publicName;
};

class KVT_CORE_API KM_Bitmap : public KM_ItemABC {
public:
    explicit KM_Bitmap(const std::string& bitmapName);
    const std::string& GetBitmapName() const { return m_bitmapName; }

private:
    std::string m_bitmapName;
};

class KVT_CORE_API KM_Icon : public KM_ItemABC {
public:
    explicit KM_Icon(std::uint16_t iconNumber);
    std::uint16_t GetIconNumber() const { return m_iconNumber; }

private:
    std::uint16_t m_iconNumber;
};
