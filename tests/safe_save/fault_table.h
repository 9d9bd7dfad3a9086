// The faults of WH_SAVE_FAULTS (see save_faults.h), parsed again whenever the
// variable changes (each scope gives it a new generation, so that counts are
// never carried from one to the next); shared by the POSIX and Windows
// replacements.
#pragma once

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace wh_save_faults {

// The ERROR `kill`: the call ends the process as kill -9 would (POSIX).
constexpr int killed = -9;

class FaultTable {
public:
    // The error the call on `path` is to fail with, or 0.
    int errorFor(const char* call, const std::string& path, const std::string& now) {
        if (now != text_) parse(now);
        for (Entry& e : entries_) {
            if (e.call != call || path.find(e.part) == std::string::npos) continue;
            if (e.skip > 0) {
                --e.skip;
                return 0;
            }
            if (e.times == 0) return e.error;
            if (e.times > 0) {
                if (--e.times == 0) e.times = -1;
                return e.error;
            }
        }
        return 0;
    }

private:
    struct Entry {
        std::string call, part;
        int error = 0, skip = 0, times = 1; // times -1: used up
    };

    void parse(const std::string& text) {
        text_ = text;
        entries_.clear();
        std::istringstream words(text);
        for (std::string word; words >> word;) {
            Entry e;
            const auto at = word.find('@');
            if (at != std::string::npos) {
                e.part = word.substr(at + 1);
                word.resize(at);
            }
            const auto equals = word.find('=');
            if (equals == std::string::npos) continue;
            e.call = word.substr(0, equals);
            const char* p = word.c_str() + equals + 1;
            char* end = nullptr;
            e.error = int(std::strtol(p, &end, 10));
            if (std::strncmp(p, "kill", 4) == 0) {
                e.error = killed;
                end = const_cast<char*>(p) + 4;
            }
            for (p = end; *p == '+' || *p == '*'; p = end) {
                const char what = *p;
                const int n = int(std::strtol(p + 1, &end, 10));
                (what == '+' ? e.skip : e.times) = n;
            }
            entries_.push_back(e);
        }
    }

    std::string text_;
    std::vector<Entry> entries_;
};

} // namespace wh_save_faults
