// The relation manager: opens and closes its primary file through the file manager.
#include "platform/classes/relation_manager.h"

namespace app {

RelationManager::RelationManager() = default;
RelationManager::~RelationManager() = default;

void RelationManager::Init(FileManager& file, rt::BYTE logging) {
    me_ = &file;
    logging_ = logging;
}

rt::BYTE RelationManager::Open(rt::BYTE related) {
    (void)related;  // no related files are declared
    if (!me_) return static_cast<rt::BYTE>(Level::Fatal);
    return me_->Open();
}

rt::BYTE RelationManager::Close(rt::BYTE related) {
    (void)related;
    if (!me_) return static_cast<rt::BYTE>(Level::Fatal);
    return me_->Close();
}

void RelationManager::Kill() {
    me_ = nullptr;
    logging_ = 0;
}

}  // namespace app
