// The faults that modules report to the host, audio and GUI alike. A module
// reports just after something failed, memory perhaps, so taking a report
// allocates nothing and throws nothing: the room is reserved with the host,
// the text is copied in as it came and escaped only when it is printed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wh_host {

class FaultReports {
public:
    static constexpr std::size_t room = 8;       // reports kept
    static constexpr std::size_t maxBytes = 400; // of one report; the rest is cut

    // Keeps the report while there is room, else counts it. A null text is no report.
    bool add(const char* utf8Text) noexcept;

    bool empty() const noexcept { return kept_ == 0; }
    // The kept reports in order, escaped to one line each, "..." where cut.
    std::vector<std::string> lines() const;
    // Reports that came when the room was full.
    std::size_t dropped() const noexcept { return dropped_; }

private:
    struct Report {
        std::array<char, maxBytes> text;
        std::uint16_t length;
        bool cut;
    };
    std::array<Report, room> reports_{};
    std::size_t kept_ = 0;
    std::size_t dropped_ = 0;
};

} // namespace wh_host
