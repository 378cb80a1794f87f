#include "program/KP_ProgramIO.h"

KP_ProgramIO::~KP_ProgramIO() = default;

bool KP_ProgramIO::InputProgram(KP_Program*, KS_TransferIF*, const KP_ModuleIdList&, TRANSFER_CLASS,
                                bool, bool) {
    return false;
}

bool KP_ProgramIO::OutputProgram(KP_Program*, KS_TransferIF*, TRANSFER_CLASS, bool, bool, bool) {
    return false;
}

bool KP_ProgramIO::TransferProgramData(KP_Program*, std::uint32_t, KS_TransferIF*,
                                       KP_TransferListTable&, bool& more) {
    more = false;
    return false;
}

void KP_ProgramIO::CreateModulesInTarget(KP_Program*, KS_TransferIF*) {}

bool KP_ProgramIO::OpenProgram(KP_FileTransfer*, KS_FileInfo*, KP_Program*, TRANSFER_CLASS) {
    return false;
}

bool KP_ProgramIO::SaveProgram(KP_FileTransfer*, KP_Program*, TRANSFER_CLASS, bool, bool) {
    return false;
}

void KP_ProgramIO::ReadDraftState(KP_Program*, KP_FileTransfer*) {}
