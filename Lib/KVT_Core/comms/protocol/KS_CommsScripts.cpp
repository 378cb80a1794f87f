/*
 * Finds the CommsScripts tag under an iterator's current record and reads it into a local copy, so
 * a failed read leaves the caller's scripts unchanged.
 */
#include "comms/protocol/KS_CommsScripts.h"

#include "services/mdb/KD_Iterator.h"

bool LoadCommsScripts(const KD_RecIterator& iterator, KS_CommsScripts& scripts) {
    KD_TagIterator tags(iterator);
    tags.StartAtCurrent(iterator);
    tags.SetTagFilter("CommsScripts");
    tags.First();
    if (tags.IsDone()) {
        return false;
    }
    KS_CommsScripts loaded;
    if (!tags.GetData(&loaded, sizeof(loaded))) {
        return false;
    }
    scripts = loaded;
    return true;
}
