// A user-interface host that resolves skin resources below a folder and
// counts what the caches ask of it, and the drawing side made of the
// stand-in Cairo factory and graphics host.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cairo_drawing.h"
#include "graphics_host.h"
#include "mp_sdk_gui_host.h"
#include "recording_context.h"

namespace skin_test {

// A file the host opened: its bytes, counted references.
class OpenedFile final : public wh::IProtectedFile2 {
public:
    explicit OpenedFile(std::string bytes, int* live) : bytes_(std::move(bytes)), live_(live) {
        ++*live_;
    }
    wh::int32 queryInterface(const wh::MpGuid&, void** object) override {
        if (object) *object = nullptr;
        return wh::MP_NOSUPPORT;
    }
    wh::int32 addRef() override { return ++refs_; }
    wh::int32 release() override {
        const wh::int32 left = --refs_;
        if (left == 0) {
            --*live_;
            delete this;
        }
        return left;
    }
    wh::int32 readFileData(char* buffer, wh::int64 size, wh::int32) override {
        if (!buffer || size < 0 || static_cast<std::size_t>(size) > bytes_.size())
            return wh::MP_FAIL;
        bytes_.copy(buffer, static_cast<std::size_t>(size));
        return wh::MP_OK;
    }
    wh::int32 readFileSize(wh::int64* size) override {
        *size = static_cast<wh::int64>(bytes_.size());
        return wh::MP_OK;
    }

private:
    std::string bytes_;
    int* live_;
    wh::int32 refs_ = 1;
};

class SkinHost final : public wh::IMpUserInterfaceHost2 {
public:
    explicit SkinHost(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::vector<std::string> resolved;  // "name|type" of every request
    std::map<std::string, int> opens;   // opened path -> count
    int liveFiles = 0;                  // files not yet released
    wh::IMpUnknown* graphics = nullptr; // answered for WH_IID_GRAPHICS_HOST

    wh::int32 queryInterface(const wh::MpGuid& iid, void** object) override {
        if (!object) return wh::MP_NOSUPPORT;
        *object = nullptr;
        if (iid == wh::MP_IID_UI_HOST2 || iid == wh::MP_IID_UNKNOWN) {
            *object = static_cast<wh::IMpUserInterfaceHost2*>(this);
            return wh::MP_OK;
        }
        if (graphics && iid == wh_gui::WH_IID_GRAPHICS_HOST)
            return graphics->queryInterface(iid, object);
        return wh::MP_NOSUPPORT;
    }
    wh::int32 addRef() override { return 1; }
    wh::int32 release() override { return 1; }
    wh::int32 pinTransmit(wh::int32, wh::int32, const void*, wh::int32) override { return 0; }

    wh::int32 resolveResourcePath(const char* name, const char* type, wh::IString* path) override {
        if (!name || !type || !path) return wh::MP_FAIL;
        resolved.push_back(std::string(name) + "|" + type);
        std::filesystem::path file = folder_ / name;
        if (std::string(type) == "ImageMeta" && !file.has_extension()) file += ".txt";
        if (!std::filesystem::is_regular_file(file)) return wh::MP_FAIL;
        const std::string text = file.string();
        return path->setData(text.data(), static_cast<wh::int32>(text.size()));
    }
    wh::int32 openResourceFile(const char* path, wh::IMpUnknown** file) override {
        if (!file) return wh::MP_FAIL;
        *file = nullptr;
        if (!path) return wh::MP_FAIL;
        ++opens[path];
        std::ifstream in(path, std::ios::binary);
        if (!in) return wh::MP_FAIL;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        *file = static_cast<wh::IProtectedFile2*>(new OpenedFile(std::move(bytes), &liveFiles));
        return wh::MP_OK;
    }
    wh::int32 resolveFilePath(const char*, const char*, wh::IString*) override {
        return wh::MP_FAIL;
    }

    int resolvedCount(const std::string& request) const {
        int n = 0;
        for (const std::string& r : resolved) n += r == request;
        return n;
    }

private:
    std::filesystem::path folder_;
};

// One drawing factory (the Cairo one behind a recorder, so its loads and
// format creations are listed) and the graphics host that hands it out.
struct Drawing {
    std::shared_ptr<wh_host::CallList> calls = std::make_shared<wh_host::CallList>();
    wh_host::CairoFactory* cairo = new wh_host::CairoFactory();
    wh_host::RecordingFactory* factory = new wh_host::RecordingFactory(cairo, calls, "");
    wh_host::GraphicsHost graphicsHost{factory};
    const wh_host::Ref<wh_host::GraphicsSeat> seat = graphicsHost.seat();
    wh_host::GraphicsSeat& graphics = *seat; // one module's

    Drawing() = default;
    ~Drawing() {
        factory->release();
        cairo->release();
    }
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    int count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& c : *calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
};

inline std::filesystem::path skinFolder() { return WH_SKIN_DIR; }

// A skin folder of its own for a test, removed afterwards.
struct TempSkin {
    std::filesystem::path dir;
    // Other builds may run the same test at the same time: a random suffix.
    explicit TempSkin(const std::string& name)
        : dir(std::filesystem::path(testing::TempDir()) /
              ("wh_skin_" + name + "_" + std::to_string(std::random_device()()))) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~TempSkin() { std::filesystem::remove_all(dir); }
    void write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    void copy(const std::string& from, const std::string& to) const {
        std::filesystem::copy_file(skinFolder() / from, dir / to);
    }
};

} // namespace skin_test
