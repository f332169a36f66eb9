#include "wrapper/report/EventLog.h"

#include <string>

#include "wrapper/base/Encoding.h"
#include "wrapper/report/Texts.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

namespace {

using namespace win;

constexpr WCHAR kEventSource[] = u"ics-repair";

Failure CannotReport(std::string_view call) {
    return {texts::kReportCannotReportEvent, call, GetLastError()};
}

}  // namespace

MaybeFailure ReportRunEvent(const Outcome& outcome) {
    if (outcome.event == RunEvent::None) return std::nullopt;
    const EventKind kind = KindOf(outcome.event);
    const unique_event_source source(RegisterEventSourceW(nullptr, kEventSource));
    if (!source) return CannotReport("RegisterEventSourceW");
    const EventText text = Utf8ToUtf16(outcome.text);
    const WCHAR* strings[] = {text.c_str()};
    if (!ReportEventW(source.get(), kind.type, 0, kind.messageId, nullptr, 1, 0, strings, nullptr)) {
        return CannotReport("ReportEventW");
    }
    return std::nullopt;
}

}  // namespace wrapper
