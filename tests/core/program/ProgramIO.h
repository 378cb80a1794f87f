// What the tests of program input and output share: a recording target that can be told to
// refuse selections, to give any master ID, to fill only the front of a version descriptor, and
// that notes the modules offered to its scan; and storing a module's blocks in such a target.
#pragma once

#include "model/blocks/KM_TransferList.h"
#include "model/convert/KM_ModuleMethods.h"
#include "model/items/KM_Module.h"
#include "support/RecordingTransferTarget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace program_io_test {

class ScriptedTarget : public RecordingTransferTarget {
public:
    using RecordingTransferTarget::RecordingTransferTarget;

    void RefuseSelectionOf(std::uint16_t moduleId) { m_refusedSelections.insert(moduleId); }
    // Answers the ID, 0 included, as found.
    void AnswerMaster(std::uint16_t moduleId) { m_answeredMaster = moduleId; }
    // The words the target knows of a module's version descriptor (as the last one set for it
    // did); the rest of an asked descriptor are left alone.
    void KnowDescriptor(std::uint16_t moduleId, std::vector<std::uint16_t> words) {
        m_descriptors[moduleId] = std::move(words);
    }
    // "Select 0x0C00", "Deselect 0x0C00", "Scan 0x0100", in call order.
    const std::vector<std::string>& Events() const { return m_events; }
    std::vector<std::uint16_t> Selections() const { return m_selections; }

    bool GetMasterModule(std::uint16_t& moduleId) override {
        if (m_answeredMaster >= 0) {
            moduleId = static_cast<std::uint16_t>(m_answeredMaster);
            return true;
        }
        return RecordingTransferTarget::GetMasterModule(moduleId);
    }
    bool SelectModule(std::uint16_t moduleId, std::uint16_t version, std::int32_t direction,
                      const RANGE_LIST* types) override {
        m_events.push_back("Select " + Hex(moduleId));
        m_selections.push_back(moduleId);
        m_current = moduleId;
        if (m_refusedSelections.count(moduleId) != 0) {
            return false;
        }
        return RecordingTransferTarget::SelectModule(moduleId, version, direction, types);
    }
    bool DeselectModule(std::uint16_t moduleId) override {
        m_events.push_back("Deselect " + Hex(moduleId));
        return RecordingTransferTarget::DeselectModule(moduleId);
    }
    bool AddModuleToScan(std::uint16_t moduleId, MOD_INFO info) override {
        m_events.push_back("Scan " + Hex(moduleId) + " version " +
                           std::to_string(info.versions[0]));
        return true;
    }
    bool SetSelectedModuleVerDescriptor(
        const std::uint16_t descriptor[kVersionDescriptorWords]) override {
        m_descriptors[m_current].assign(descriptor, descriptor + kVersionDescriptorWords);
        return RecordingTransferTarget::SetSelectedModuleVerDescriptor(descriptor);
    }
    bool
    GetSelectedModuleVerDescriptor(std::uint16_t descriptor[kVersionDescriptorWords]) override {
        const auto known = m_descriptors.find(m_current);
        if (known == m_descriptors.end()) {
            return RecordingTransferTarget::GetSelectedModuleVerDescriptor(descriptor);
        }
        for (std::size_t word = 0; word < known->second.size(); ++word) {
            descriptor[word] = known->second[word];
        }
        return true;
    }

    static std::string Hex(std::uint16_t value) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%04X", value);
        return text;
    }

private:
    std::set<std::uint16_t> m_refusedSelections;
    std::map<std::uint16_t, std::vector<std::uint16_t>> m_descriptors;
    std::vector<std::string> m_events;
    std::vector<std::uint16_t> m_selections;
    std::int32_t m_answeredMaster = -1;
    std::uint16_t m_current = 0;
};

// Writes the module's list of the class into the target, as a controller would hold it for a
// read, leaving the target started for input.
inline void Store(RecordingTransferTarget& target, KM_Module& module,
                  std::uint32_t transferClass = TRANSFER_CLASS_PROG) {
    KM_TransferList* list = nullptr;
    ASSERT_TRUE(target.StartTransfer(KS_TransferIF::eOutput));
    ASSERT_TRUE(KM_ModuleMethods::FindTransferList(&module, &target, transferClass, &list));
    ASSERT_TRUE(target.SelectModule(module.GetModuleID(), module.GetVersion(),
                                    KS_TransferIF::eOutput, nullptr));
    ASSERT_TRUE(target.SetSelectedModuleVerDescriptor(module.GetVerDescriptor()));
    list->ClearTransferFlags();
    ASSERT_TRUE(list->DoTransfer(target));
    ASSERT_TRUE(target.DeselectModule(module.GetModuleID()));
    list->ClearTransferFlags();
    ASSERT_TRUE(target.StartTransfer(KS_TransferIF::eInput));
}

} // namespace program_io_test
