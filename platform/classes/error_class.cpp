// The error manager: message table, formatting, levels and the per-thread,
// per-manager context (procedure-name stack and placeholder values).
//
// Each thread keeps one ThreadBlock: a map from manager to that thread's context
// with it. Every block is listed in a process-wide registry so that a dying manager
// can erase its context from all threads. Lock order: registry, then a block; a
// thread touching its own block takes only the block's lock.
#include "platform/classes/error_class.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/runtime/runtime_error.h"

namespace app {
namespace {

constexpr std::array<ErrorEntry, 2> kDefaultErrors{{
    {kMsgNoRecords, Level::Notify, "No Records", "There are no records available to process."},
    {kMsgProcedureNotDefined, Level::Notify, "Procedure not defined",
     "The Procedure %Message has not been defined."},
}};

struct ThreadContext {
    std::vector<std::string> procedures;
    std::string file;
    std::string field;
    std::string errorText;
    std::string message;
};

struct ThreadBlock {
    std::mutex mutex;
    std::unordered_map<const ErrorClass*, ThreadContext> contexts;
};

struct Registry {
    std::mutex mutex;
    std::unordered_set<ThreadBlock*> blocks;
};

// Leaked: managers may die after static destruction has begun.
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

// Set once the thread's block is gone, so that a manager used from a later
// thread_local destructor finds no context instead of a dead one. Trivially
// destructible, so it stays readable to the thread's very end.
thread_local bool t_blockGone = false;

class ThreadBlockHolder {
public:
    ThreadBlockHolder() {
        std::lock_guard lock(registry().mutex);
        registry().blocks.insert(&block);
    }
    ~ThreadBlockHolder() {
        std::lock_guard lock(registry().mutex);
        registry().blocks.erase(&block);
        t_blockGone = true;
    }
    ThreadBlock block;
};

ThreadBlock* threadBlock() {
    if (t_blockGone) return nullptr;
    thread_local ThreadBlockHolder holder;
    return &holder.block;
}

// The calling thread's context with one manager, locked while the reference lives;
// created on first use. Empty while the thread is ending and its block is gone.
class ContextRef {
public:
    ContextRef() = default;
    ContextRef(std::mutex& m, ThreadContext& ctx) : lock_(m), ctx_(&ctx) {}
    explicit operator bool() const { return ctx_ != nullptr; }
    ThreadContext* operator->() const { return ctx_; }
    ThreadContext& operator*() const { return *ctx_; }

private:
    std::unique_lock<std::mutex> lock_;
    ThreadContext* ctx_ = nullptr;
};

ContextRef contextOf(const ErrorClass* manager) {
    ThreadBlock* block = threadBlock();
    if (!block) return {};
    return ContextRef(block->mutex, block->contexts[manager]);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return low(x) == low(y);
    });
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

const std::string* placeholderValue(const ThreadContext& ctx, std::string_view name) {
    if (equalsNoCase(name, "File")) return &ctx.file;
    if (equalsNoCase(name, "ErrorText")) return &ctx.errorText;
    if (equalsNoCase(name, "Message")) return &ctx.message;
    if (equalsNoCase(name, "Field")) return &ctx.field;
    return nullptr;
}

std::string substitute(std::string_view in, const ThreadContext& ctx) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        if (in[i] != '%') {
            out += in[i++];
            continue;
        }
        std::size_t end = i + 1;
        while (end < in.size() && isLetter(in[end])) ++end;
        const std::string* value = placeholderValue(ctx, in.substr(i + 1, end - i - 1));
        if (value) {
            out += *value;
        } else {
            out.append(in.substr(i, end - i));
        }
        i = end;
    }
    return out;
}

}  // namespace

// ---- ErrorStatusClass ---------------------------------------------------------

ErrorStatusClass::ErrorStatusClass() = default;
ErrorStatusClass::~ErrorStatusClass() = default;

int ErrorStatusClass::LastCode() const {
    std::lock_guard lock(mutex_);
    return code_;
}

std::string ErrorStatusClass::LastText() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void ErrorStatusClass::Record(int code, std::string_view text) {
    std::lock_guard lock(mutex_);
    code_ = code;
    text_.assign(text);
}

// ---- ErrorClass ---------------------------------------------------------------

ErrorClass::ErrorClass() : status_(&ownStatus_) {
    AddErrors(kDefaultErrors);
}

ErrorClass::~ErrorClass() {
    std::lock_guard regLock(registry().mutex);
    for (ThreadBlock* block : registry().blocks) {
        std::lock_guard lock(block->mutex);
        block->contexts.erase(this);
    }
}

void ErrorClass::Init(ErrorStatusClass& status) {
    std::lock_guard lock(mutex_);
    status_ = &status;
}

void ErrorClass::Init() {
    std::lock_guard lock(mutex_);
    status_ = &ownStatus_;
}

Level ErrorClass::ThrowMessage(int id, std::string_view message) {
    if (auto ctx = contextOf(this)) ctx->message.assign(message);
    return Throw(id);
}

Level ErrorClass::ThrowFile(int id, std::string_view file) {
    if (auto ctx = contextOf(this)) ctx->file.assign(file);
    return Throw(id);
}

Level ErrorClass::Throw(int id) {
    Entry entry;
    ErrorStatusClass* status;
    {
        std::lock_guard lock(mutex_);
        auto it = table_.find(id);
        if (it != table_.end()) {
            entry = it->second;
        } else {
            entry = {Level::Notify, "Unknown error",
                     "Error " + std::to_string(id) + " is not in the error table."};
        }
        status = status_;
    }
    const Level level =
        (entry.level == Level::Benign || entry.level == Level::Fatal) ? entry.level : Level::Notify;
    ShownMessage shown{id, level, "", "", ""};
    {
        const ThreadContext none;
        ContextRef ref = contextOf(this);
        const ThreadContext& ctx = ref ? *ref : none;
        shown.title = substitute(entry.title, ctx);
        shown.text = substitute(entry.text, ctx);
        if (!ctx.procedures.empty()) shown.procedure = ctx.procedures.back();
    }

    status->Record(id, shown.text);
    if (level == Level::Benign) return level;
    showMessage(shown);
    if (level == Level::Fatal) rt::raiseRuntimeError(id, shown.text);
    return level;
}

void ErrorClass::SetFile(std::string_view file) {
    if (auto ctx = contextOf(this)) ctx->file.assign(file);
}

void ErrorClass::SetField(std::string_view field) {
    if (auto ctx = contextOf(this)) ctx->field.assign(field);
}

void ErrorClass::SetErrorText(std::string_view text) {
    if (auto ctx = contextOf(this)) ctx->errorText.assign(text);
}

void ErrorClass::SetProcedureName(std::string_view name) {
    if (auto ctx = contextOf(this)) ctx->procedures.emplace_back(name);
}

void ErrorClass::SetProcedureName() {
    if (auto ctx = contextOf(this); ctx && !ctx->procedures.empty()) ctx->procedures.pop_back();
}

std::string ErrorClass::GetProcedureName() const {
    auto ctx = contextOf(this);
    return (ctx && !ctx->procedures.empty()) ? ctx->procedures.back() : std::string();
}

std::size_t ErrorClass::ProcedureDepth() const {
    auto ctx = contextOf(this);
    return ctx ? ctx->procedures.size() : 0;
}

void ErrorClass::AddErrors(std::span<const ErrorEntry> entries) {
    std::lock_guard lock(mutex_);
    for (const ErrorEntry& e : entries) {
        table_.insert_or_assign(e.id, Entry{e.level, std::string(e.title), std::string(e.text)});
    }
}

}  // namespace app
