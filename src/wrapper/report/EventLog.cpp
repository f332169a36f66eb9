/*
 * Turns a run's outcome into one Windows event and hands back whichever of the two log calls
 * failed.
 */
#include "wrapper/report/EventLog.h"

#include "wrapper/base/Encoding.h"
#include "wrapper/report/Texts.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

MaybeFailure ReportRunEvent(const Outcome& outcome) {
    using namespace win;
    if (outcome.event == RunEvent::None) return std::nullopt;
    // NotRepaired, for one, gives a warning whose id has 0xA0000000 above the event's number.
    const EventKind kind = KindOf(outcome.event);
    const EventText text = Utf8ToUtf16(outcome.text);
    const WCHAR* strings[] = {text.c_str()};
    const unique_event_source source(RegisterEventSourceW(nullptr, u"ics-repair"));
    if (source && ReportEventW(source.get(), kind.type, 0, kind.messageId, nullptr, 1, 0, strings, nullptr)) {
        return std::nullopt;
    }
    // The error is read while `source` is still open: closing it first could replace the code.
    return Failure{texts::kReportCannotReportEvent, source ? "ReportEventW" : "RegisterEventSourceW", GetLastError()};
}

}  // namespace wrapper
