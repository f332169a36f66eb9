#include "wrapper/ShortOfMemory.h"

#include <cxxabi.h>

#include <atomic>
#include <new>
#include <optional>
#include <typeinfo>

#include "wrapper/Arguments.h"
#include "wrapper/Wrapper.h"
#include "wrapper/base/Failure.h"
#include "wrapper/base/Status.h"
#include "wrapper/base/StdErr.h"
#include "wrapper/base/Texts.h"
#include "wrapper/output/Interrupt.h"
#include "wrapper/win/Api.h"

namespace wrapper {

namespace {

// The arguments of the run under way, for an end that std::terminate reaches; taken by the first such end.
std::atomic<const std::vector<std::u16string>*> runArguments{nullptr};
// The status of a run whose record is written; -1 before.
std::atomic<int> finishedStatus{-1};
// The thread that runs the end; 0 (no thread's id) before.
std::atomic<win::DWORD> endingThread;
// Whether the end has begun: a failure inside it starts no second one.
std::atomic<bool> endBegun{false};

}  // namespace

void NoteFinished(int status) noexcept {
    finishedStatus = status;
}

void NoteStarted() noexcept {
    finishedStatus = -1;
    endingThread = 0;
    endBegun = false;
}

void NoteEndBegun() noexcept {
    endBegun = true;
}

bool TakeTheEnd() noexcept {
    const win::DWORD self = win::GetCurrentThreadId();
    win::DWORD ending = 0;
    return endingThread.compare_exchange_strong(ending, self) || ending == self;
}

void WaitForTheEnd() {
    for (;;) win::Sleep(win::INFINITE);
}

int RunToTheEnd(const std::vector<std::u16string>& arguments) {
    runArguments = &arguments;
    std::optional<int> status;
    // Outlives the run's unwinding: the end short of memory keeps the signals too.
    std::optional<InterruptWatch> interrupts;
    try {
        status = RunWrapper(arguments, interrupts);
    } catch (const std::bad_alloc&) {
        // Out of the catch before the end: the failure's own object is released first.
    }
    runArguments = nullptr;
    return status ? *status : EndShortOfMemory(arguments);
}

int EndOnTerminate() {
    if (!TakeTheEnd()) WaitForTheEnd();
    // The type query, not std::current_exception: that would link the exception_ptr machinery.
    const std::type_info* failure = abi::__cxa_current_exception_type();
    if (failure != nullptr && *failure == typeid(std::bad_alloc)) {
        if (const std::vector<std::u16string>* arguments = runArguments.exchange(nullptr)) {
            return EndShortOfMemory(*arguments);
        }
    }
    SayOnStdErr(texts::kBaseInternalFailure);
    return kNoReport;
}

int EndShortOfMemory(const std::vector<std::u16string>& arguments) noexcept {
    SayOnStdErr(texts::kBaseOutOfMemory);
    if (const int status = finishedStatus; status >= 0) return status;
    // The end itself ran out (a failure's text takes the heap): its record may be under way on the log's
    // thread, so none is begun beside it.
    if (endBegun) return kNoReport;
    // The run's own arguments went with its unwinding: read again, without the heap.
    const std::optional<Arguments> parsed = ParseArguments(arguments);
    if (!parsed) return kNoReport;
    const RunEvent event = parsed->mode == Mode::Check ? RunEvent::None : RunEvent::NoAnswer;
    Outcome outcome{kNoReport, event, "no report: "};
    outcome.text += texts::kBaseOutOfMemory;
    return FinishRun(*parsed, outcome);
}

}  // namespace wrapper
