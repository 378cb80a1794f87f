// A plain item of any kind for the model's tests, whose ID and module the test sets and whose
// destruction is counted.
#pragma once

#include "model/items/KM_ItemABC.h"

#include <memory>

class TestItem : public KM_ItemABC {
public:
    explicit TestItem(std::int32_t type, std::uint16_t id = 0, int* destroyed = nullptr)
        : m_destroyed(destroyed) {
        SetItemType(static_cast<ITEM_TYPE>(type));
        InitItem(nullptr, id);
    }
    ~TestItem() override {
        if (m_destroyed != nullptr) {
            ++*m_destroyed;
        }
    }

private:
    int* m_destroyed;
};

inline std::unique_ptr<TestItem> MakeItem(std::int32_t type, std::uint16_t id,
                                          int* destroyed = nullptr) {
    return std::make_unique<TestItem>(type, id, destroyed);
}
