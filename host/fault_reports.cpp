/*
 * Takes fault reports into fixed slots without allocating. add copies at most maxBytes of a report
 * into the next free slot and only counts reports once all slots are full. lines escapes each kept
 * text only when it is printed, and adds "..." to any text that was cut.
 */
#include "fault_reports.h"

#include <cstring>
#include <string_view>

#include "value_print.h"

namespace wh_host {

bool FaultReports::add(const char* utf8Text) noexcept {
    if (!utf8Text) return false;
    if (kept_ == room) {
        ++dropped_;
        return true;
    }
    Report& r = reports_[kept_++];
    std::size_t length = 0;
    while (length < maxBytes && utf8Text[length]) ++length;
    std::memcpy(r.text.data(), utf8Text, length);
    r.length = static_cast<std::uint16_t>(length);
    // A report is marked cut only when the limit was reached and more text follows, so a report of
    // exactly 400 bytes is kept whole with no "...".
    r.cut = length == maxBytes && utf8Text[length] != '\0';
    return true;
}

std::vector<std::string> FaultReports::lines() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < kept_; ++i) {
        const Report& r = reports_[i];
        out.push_back(escapeText(std::string_view(r.text.data(), r.length)) + (r.cut ? "..." : ""));
    }
    return out;
}

} // namespace wh_host
