// The relation manager (RelationManager): a file with the files related to it, as
// procedures open and close them.
//
// A RelationManager is initialised on one file manager, its primary file, and
// procedures open and close that file through it with Open(0) and Close(0). No
// relations between files are declared in this system, so every operation acts on
// the primary file alone, whatever its argument. Opening, counting and reporting
// are the file manager's.
//
// Decisions:
// - Init(file, logging) takes the primary file manager and the logging flag; the
//   flag is kept as given and changes nothing here.
// - Before Init, and after Kill, Open and Close return 3 (fatal) and do nothing.
// - Kill forgets the file manager; it neither closes the file nor kills the file
//   manager, which a dictionary's Kill does (and which closes the file).
#pragma once

#include "platform/classes/file_manager.h"
#include "platform/runtime/types.h"

namespace app {

class RelationManager {
public:
    RelationManager();
    virtual ~RelationManager();
    RelationManager(const RelationManager&) = delete;
    RelationManager& operator=(const RelationManager&) = delete;

    void Init(FileManager& file, rt::BYTE logging);
    virtual rt::BYTE Open(rt::BYTE related);
    virtual rt::BYTE Close(rt::BYTE related);
    virtual void Kill();

    // The primary file manager; null before Init and after Kill.
    FileManager* Me() const noexcept { return me_; }
    rt::BYTE Logging() const noexcept { return logging_; }

private:
    FileManager* me_ = nullptr;
    rt::BYTE logging_ = 0;
};

}  // namespace app
