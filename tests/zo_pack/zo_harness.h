// ZO-Pack's modules through the built module file, driven as a host does.
#pragma once

#include <string>

#include "module_driver.h"

namespace zo_test {

using wh::int32;
using wh_test::SentStreaming;
using wh_test::SentValue;
using Events = wh_host::EventListBuilder;

inline const wh_test::BuiltModuleFile& packFile() { return wh_test::builtModuleFile("ZO-Pack"); }

class Module : public wh_test::DrivenModule {
public:
    explicit Module(const std::string& id, int32 blockSize = 64, float sampleRate = 48000.0f)
        : DrivenModule("ZO-Pack", id, blockSize, sampleRate) {}
};

} // namespace zo_test
