// File callbacks: objects a program registers on a File so that the file layer
// tells them of every operation on it, before and after it runs.
//
// Contract (kept by file.cpp and view.cpp):
// - Reported: File::add (code 1), del (11), put (30), get by key (15), next (16),
//   previous (17), open (100), create (101), close (102), setStart (103), setEnd
//   (104), records (105), send (106); a View's open, close, setStart, setEnd, next
//   and previous under the same codes, with the view flag set. Declarations, bind,
//   setName, setOrder and accessors are not reported, nor the close a File makes
//   when it is bound again or dies.
// - Each operation calls FunctionCalled on its file's callbacks in registration
//   order. The first that returns 0 refuses the operation: nothing is done, the
//   buffer and the data file stay as they were, and error() is kRefusedByCallback
//   with the refusing callback's two texts as detail. Then every callback whose
//   FunctionCalled was called, and that is still registered, gets FunctionDone
//   with the operation's outcome (kRefusedByCallback when refused); its result is
//   ignored. error() afterwards describes the operation itself, whatever the
//   callbacks did to the file meanwhile.
// - Both texts are empty when a callback is called; a refusing callback may fill
//   them with a code and a message of its own.
// - A View operation makes no file operation inside it. Operations a callback
//   makes on the same file meanwhile are reported like any other, without the
//   view flag, on the same thread: callbacks may re-enter, and may register or
//   drop callbacks; one dropped meanwhile is called no more.
// - Callbacks must not throw, nor destroy the File or View whose operation they
//   are told of.
// - A callback registered twice is held once, until its last token is dropped.
//   A File that dies first cuts its tokens loose; dropping them then does nothing.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/runtime/fixed_string.h"
#include "platform/runtime/types.h"

namespace files {

class File;

// Operation codes handed to the callbacks.
inline constexpr rt::LONG kOpAdd = 1;
inline constexpr rt::LONG kOpDelete = 11;
inline constexpr rt::LONG kOpGet = 15;
inline constexpr rt::LONG kOpNext = 16;
inline constexpr rt::LONG kOpPrevious = 17;
inline constexpr rt::LONG kOpPut = 30;
inline constexpr rt::LONG kOpOpen = 100;
inline constexpr rt::LONG kOpCreate = 101;
inline constexpr rt::LONG kOpClose = 102;
inline constexpr rt::LONG kOpSetStart = 103;
inline constexpr rt::LONG kOpSetEnd = 104;
inline constexpr rt::LONG kOpRecords = 105;
inline constexpr rt::LONG kOpSend = 106;

// The parameter block handed to both callbacks: 128 bytes, zero but for the LONGs
// at the offsets below, little-endian. Offsets are not all aligned, so the LONGs
// are read and written byte-wise.
struct Params {
    static constexpr std::size_t kSize = 128;
    unsigned char bytes[kSize] = {};

    // The LONG at `offset`; 0 for an offset whose four bytes do not fit.
    rt::LONG longAt(std::size_t offset) const noexcept {
        rt::LONG v = 0;
        if (offset <= kSize - sizeof v) std::memcpy(&v, bytes + offset, sizeof v);
        return v;
    }
    void setLongAt(std::size_t offset, rt::LONG v) noexcept {
        if (offset <= kSize - sizeof v) std::memcpy(bytes + offset, &v, sizeof v);
    }
};
static_assert(sizeof(Params) == Params::kSize);
static_assert(std::endian::native == std::endian::little, "the block is little-endian");
using PARAMS = Params;

// 0 in FunctionCalled; in FunctionDone the operation's error code.
inline constexpr std::size_t kParamsOutcome = 0;
// The record length in bytes.
inline constexpr std::size_t kParamsRecordLength = 44;
// The id of the file's current record before the operation: 0 none, -1 when it
// does not fit a LONG.
inline constexpr std::size_t kParamsCurrentRecord = 52;
// 1 for an operation made through a View.
inline constexpr std::size_t kParamsViewOperation = 122;

using CallbackText = rt::CString<256>;

class FileCallbackInterface {
public:
    // Before the operation: 0 refuses it.
    virtual rt::BYTE FunctionCalled(rt::LONG code, Params& params, CallbackText& errorCode,
                                    CallbackText& errorText) = 0;
    // After it, or after its refusal; the result is ignored.
    virtual rt::BYTE FunctionDone(rt::LONG code, Params& params, CallbackText& errorCode,
                                  CallbackText& errorText) = 0;

protected:
    virtual ~FileCallbackInterface();
};

namespace detail {
// A file's callbacks in registration order. Serials are never reused, so that an
// operation can tell a callback dropped (or dropped and added again) meanwhile.
struct CallbackList {
    struct Entry {
        FileCallbackInterface* callback;
        std::uint64_t serial;
        int tokens;
    };
    std::vector<Entry> entries;
    std::uint64_t nextSerial = 1;
};
}  // namespace detail

// A registration token: the callback stays registered while a token for it lives.
class CallbackRegistration {
public:
    CallbackRegistration() noexcept = default;
    ~CallbackRegistration() { reset(); }
    CallbackRegistration(CallbackRegistration&& other) noexcept
        : list_(std::move(other.list_)), callback_(other.callback_) {
        other.callback_ = nullptr;
    }
    CallbackRegistration& operator=(CallbackRegistration&& other) noexcept {
        if (this != &other) {
            reset();
            list_ = std::move(other.list_);
            callback_ = other.callback_;
            other.callback_ = nullptr;
        }
        return *this;
    }
    CallbackRegistration(const CallbackRegistration&) = delete;
    CallbackRegistration& operator=(const CallbackRegistration&) = delete;

    // Drops the token: the callback is removed when no other token holds it.
    void reset() noexcept;
    // Whether the token holds a registration on a file that lives.
    bool active() const noexcept { return callback_ && !list_.expired(); }

private:
    friend class File;
    CallbackRegistration(std::weak_ptr<detail::CallbackList> list,
                         FileCallbackInterface* callback) noexcept
        : list_(std::move(list)), callback_(callback) {}

    std::weak_ptr<detail::CallbackList> list_;
    FileCallbackInterface* callback_ = nullptr;
};

}  // namespace files
