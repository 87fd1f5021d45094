// Insert, update and delete triggers for one data file: TriggerManager registers
// itself as a file callback of FILE (platform/files/file_callback.h), sorts the
// operations by their code into families and calls a Pre operation before and a
// Post operation after each; a derived class overrides them with its trigger
// code. With SAVEPREVIOUSBUFFER 1 it keeps a copy of the record buffer as it
// stood after the last read (codes 15, 16, 17, 24, 31, 53, 66, 67).
//
// Families: insert 1, 4, 51, 59 (PreInsert gets the code and the record length);
// delete 11; update 30, 54, 55 (PreUpdate gets the current record's id and the
// record length). A Pre operation that returns 0 refuses the operation.
//
// Two-phase set-up: a constructor cannot reach a derived Setup(), so the
// constructor only clears the fields and Construct(), called once the object is
// complete, calls Setup() and registers when FILE is set. make<T>(args...) does
// both. The destructor runs Destruct() if the host has not.
//
// Method-table order: Setup(), FunctionCalled, FunctionDone, PreDelete,
// PostDelete, PreInsert, PostInsert, PreUpdate, PostUpdate; then the destructor.
//
// Decided here, once:
// - The object is registered at most once: Setup(FILE, buffer) from a derived
//   Setup() registers, and Construct then leaves it at that.
// - Destruct frees PREVIOUSBUFFER and drops the registration; FILE keeps its
//   value. A file that dies first cuts the registration loose, so neither order
//   of ending leaves a callback to a dead object.
// - An operation that failed or was refused (a non-zero outcome in FunctionDone)
//   runs no Post operation and takes no copy; it only ends a view operation.
// - View operations nest: INVIEW stays 1 until every view-flagged operation that
//   started while it was 1 has ended, so a trigger that walks a View does not
//   end its caller's passing-over.
// - No copy is taken while BUFFER has no address or no length.
// - The interface is implemented by a private member that forwards, so an
//   override of FunctionCalled or FunctionDone never skips the copy.
// No locking: one instance serves one thread's operations at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "platform/files/file.h"
#include "platform/files/file_callback.h"
#include "platform/runtime/dyn_string.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/types.h"
#include "tolvane/utility/tolvane_api.h"

class TOLVANE_API TriggerManager {
public:
    using CSTRING = files::CallbackText;

    // A record buffer: its address and length.
    struct Group {
        void* address = nullptr;
        std::size_t length = 0;
    };

    TriggerManager();
    TriggerManager(const TriggerManager&) = delete;
    TriggerManager& operator=(const TriggerManager&) = delete;

    // Does nothing; a derived class fills FILE and BUFFER here, or calls
    // Setup(file, buffer, length).
    virtual void Setup();
    virtual rt::BYTE FunctionCalled(rt::LONG code, files::Params& params, CSTRING& errorCode,
                                    CSTRING& errorText);
    virtual rt::BYTE FunctionDone(rt::LONG code, files::Params& params, CSTRING& errorCode,
                                  CSTRING& errorText);
    virtual rt::BYTE PreDelete(CSTRING& errorCode, CSTRING& errorText);
    virtual rt::BYTE PostDelete(CSTRING& errorCode, CSTRING& errorText);
    virtual rt::BYTE PreInsert(rt::LONG code, rt::LONG length, CSTRING& errorCode,
                               CSTRING& errorText);
    virtual rt::BYTE PostInsert(CSTRING& errorCode, CSTRING& errorText);
    virtual rt::BYTE PreUpdate(rt::LONG current, rt::LONG length, CSTRING& errorCode,
                               CSTRING& errorText);
    virtual rt::BYTE PostUpdate(CSTRING& errorCode, CSTRING& errorText);
    virtual ~TriggerManager();

    // Unless FILE is set: FILE := file, BUFFER := the buffer, and registers.
    void Setup(files::File& file, void* buffer, std::size_t length);
    // Setup(), then registers when FILE is set. Call once, on a complete object.
    void Construct();
    // Frees PREVIOUSBUFFER and drops the registration.
    void Destruct();

    // The file-callback interface as the file layer calls it: it takes the copy,
    // then hands over to the virtual FunctionCalled or FunctionDone.
    files::FileCallbackInterface& FileCallback() noexcept { return callback_; }

    // A T made with `args` and constructed.
    template <class T, class... Args>
    static std::unique_ptr<T> make(Args&&... args) {
        auto made = std::make_unique<T>(std::forward<Args>(args)...);
        made->Construct();
        return made;
    }

    Group BUFFER;
    files::File* FILE = nullptr;
    rt::DynString PREVIOUSBUFFER;
    rt::BYTE SAVEPREVIOUSBUFFER = 0;
    rt::BYTE INVIEW = 0;

private:
    class TOLVANE_LOCAL Callback final : public files::FileCallbackInterface {
    public:
        explicit Callback(TriggerManager& owner) noexcept : owner_(owner) {}
        rt::BYTE FunctionCalled(rt::LONG code, files::Params& params, CSTRING& errorCode,
                                CSTRING& errorText) override;
        rt::BYTE FunctionDone(rt::LONG code, files::Params& params, CSTRING& errorCode,
                              CSTRING& errorText) override;

    private:
        TriggerManager& owner_;
    };

    TOLVANE_LOCAL void Register();
    TOLVANE_LOCAL void TakeCopy(rt::LONG code, const files::Params& params);

    Callback callback_{*this};
    files::CallbackRegistration registration_;
    rt::LONG viewDepth_ = 0;  // view-flagged operations under way while INVIEW is 1
    bool destructed_ = false;
};
