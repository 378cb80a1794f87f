// The record loop every pass of the module builder runs.
#include "model/builder/KM_ModuleBuilder.h"

#include "model/builder/KM_BuilderLog.h"
#include "model/items/KM_Module.h"
#include "services/mdb/KD_Iterator.h"

// Without an item iterator the loop is skipped, and the call logs 0 records and answers true.
bool KM_ModuleBuilder::ProcessRecords(KD_ModuleDefinition* /*definition*/, KM_Module* module,
                                      RECORD_PASS* pass) {
    std::string tag;
    pass->recordIterator->GetTagFilter(tag);
    int processed = 0;
    KD_TagIterator* items = pass->itemIterator;
    if (items != nullptr) {
        for (items->First(); !items->IsDone(); items->Next()) {
            KD_RecIterator* records = pass->recordIterator;
            // Each item restarts the record iterator, and the handler runs at most once per item,
            // with the iterator standing on the first match.
            records->StartAtCurrent(*items);
            records->First();
            if (records->IsDone()) {
                continue; // no record of the pass for this node's version and type
            }
            // The count starts at 0, so a failure on the third record logs number 2. Without
            // StopOnFailure the walk goes on and the failed record is counted too.
            if (!pass->handler(module, items, records)) {
                KS_LOG_MSG(kBuilderSource, KS_LogType::W,
                           "WARNING: Failed to process <%s> record number %d\n", tag.c_str(),
                           processed);
                if (pass->StopOnFailure) {
                    KS_LOG_MSG(kBuilderSource, KS_LogType::W,
                               "Failed after processing %d <%s> records\n", processed, tag.c_str());
                    return false;
                }
            }
            ++processed;
        }
    }
    KS_LOG_MSG(kBuilderSource, KS_LogType::B, "Processed %d <%s> records\n", processed,
               tag.c_str());
    return true;
}

bool KM_ModuleBuilder::AddItemWithNewID(KM_Module* module, std::unique_ptr<KM_ItemABC> item) {
    // With a null module the item is not passed on and is destroyed along with the parameter.
    return module != nullptr && module->AddItemWithNewID(std::move(item));
}
